// ewpcompose: writes an "Enable Word Processor 3.x" document from a text
// description (host/composer.md), and optionally the calls a host must get
// when it reads the document back.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/core/host_file.h"
#include "host/core/utf8_path.h"
#include "host/document/composer.h"
#include "host/document/description.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitCannotRead = 1;
constexpr int kExitBadDescription = 65;
constexpr int kExitCannotWrite = 73;
constexpr int kExitUsage = 64;

constexpr const char *kUsage =
    "usage: ewpcompose DESCRIPTION -o OUTPUT.ewp [--trace TRACE] [--trace-stopping TRACE]\n"
    "\n"
    "Writes the document DESCRIPTION describes (see host/composer.md) to OUTPUT.\n"
    "  -o PATH                 the document to write\n"
    "  --trace PATH            also write the calls a host reading on gets\n"
    "  --trace-stopping PATH   ... and those of a host that stops at every paragraph\n"
    "(the traces describe the whole document, before any truncate)\n"
    "A description of '-' is read from standard input.\n";

int Usage(const char *why) {
  if (why != nullptr)
    std::fprintf(stderr, "ewpcompose: %s\n", why);
  std::fputs(kUsage, stderr);
  return kExitUsage;
}

// Writes through a temporary file and a rename, so that a failure never
// leaves a partial file under the output's name.
bool WriteFile(const std::string &path, const void *data, size_t size, std::string *error) {
  const std::string temp = path + ".tmp";
  std::FILE *f = ewphost::OpenUtf8(temp, "wb");
  if (f == nullptr) {
    *error = std::strerror(errno);
    return false;
  }
  const bool written = std::fwrite(data, 1, size, f) == size;
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed) {
    *error = "write error";
    std::remove(temp.c_str());
    return false;
  }
  std::remove(path.c_str()); // Windows renames only onto no file
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    *error = std::strerror(errno);
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

bool ReadInput(const std::string &path, std::string *text, std::string *error) {
  std::vector<uint8_t> bytes;
  if (path == "-") {
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, stdin)) > 0)
      bytes.insert(bytes.end(), chunk, chunk + n);
    if (std::ferror(stdin)) {
      *error = "read error";
      return false;
    }
  } else if (!ewphost::ReadFileBytes(path, &bytes, error)) {
    return false;
  }
  text->assign(bytes.begin(), bytes.end());
  return true;
}

} // namespace

int main(int argc, char **argv) {
  std::string input, output, trace, traceStopping;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](std::string *into) {
      if (i + 1 >= argc)
        return false;
      *into = argv[++i];
      return true;
    };
    if (arg == "-h" || arg == "--help") {
      std::fputs(kUsage, stdout);
      return kExitOk;
    } else if (arg == "-o") {
      if (!value(&output))
        return Usage("-o needs a path");
    } else if (arg == "--trace") {
      if (!value(&trace))
        return Usage("--trace needs a path");
    } else if (arg == "--trace-stopping") {
      if (!value(&traceStopping))
        return Usage("--trace-stopping needs a path");
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Usage(("unknown option " + arg).c_str());
    } else if (input.empty()) {
      input = arg;
    } else {
      return Usage("one description at a time");
    }
  }
  if (input.empty() || output.empty())
    return Usage(input.empty() ? "no description given" : "no output given (-o)");

  std::string text, error;
  if (!ReadInput(input, &text, &error)) {
    std::fprintf(stderr, "ewpcompose: %s: %s\n", input.c_str(), error.c_str());
    return kExitCannotRead;
  }
  namespace compose = ewphost::compose;
  compose::Description description;
  compose::Composed composed;
  if (!compose::ParseDescription(text, &description, &error) ||
      !compose::Compose(description.document, &composed, &error)) {
    std::fprintf(stderr, "ewpcompose: %s: %s\n", input.c_str(), error.c_str());
    return kExitBadDescription;
  }
  std::vector<uint8_t> bytes = composed.bytes;
  if (description.truncate && *description.truncate < bytes.size())
    bytes.resize(*description.truncate);

  struct Output {
    const std::string &path;
    std::string data;
  };
  std::vector<Output> outputs;
  outputs.push_back({output, std::string(bytes.begin(), bytes.end())});
  if (!trace.empty())
    outputs.push_back({trace, compose::ExpectedTrace(composed, false)});
  if (!traceStopping.empty())
    outputs.push_back({traceStopping, compose::ExpectedTrace(composed, true)});
  for (const Output &o : outputs)
    if (!WriteFile(o.path, o.data.data(), o.data.size(), &error)) {
      std::fprintf(stderr, "ewpcompose: %s: %s\n", o.path.c_str(), error.c_str());
      return kExitCannotWrite;
    }
  return kExitOk;
}
