// ewpcompose: writes an "Enable Word Processor 3.x" document from a text
// description (host/composer.md), and optionally the calls a host must get
// when it reads the document back.
#include <cstdio>
#include <string>
#include <vector>

#include "host/core/atomic_output.h"
#include "host/core/file_identity.h"
#include "host/core/host_file.h"
#include "host/core/interrupt_cleanup.h"
#include "host/core/utf8_path.h"
#include "host/document/composer.h"
#include "host/document/description.h"

namespace {

// Holds everything in memory: the description is read whole into a string, parsed, composed into
// one byte vector, and only then turned into a list of path and data pairs to write. The document
// comes first in that list, then the traces asked for, which are derived from the same composed
// result. Nothing is opened for writing until the description has been accepted and every output
// path compared with it. Each step reports through a shared error string, and main turns the step
// that failed into the exit status.
constexpr const char *kProgram = "ewpcompose";
constexpr int kExitOk = 0;
constexpr int kExitCannotRead = 1;
// The same status serves a description that does not parse and one that parses but cannot be
// composed. The values 64, 65 and 73 agree with the usage, data and cannot-create codes of
// sysexits.h.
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

// Returns the usage status so that main can leave with one statement. A null reason prints the
// usage text alone.
int Usage(const char *why) {
  if (why != nullptr)
    std::fprintf(stderr, "ewpcompose: %s\n", why);
  std::fputs(kUsage, stderr);
  return kExitUsage;
}

// Through the converter's atomic output: a failure never leaves a partial
// file under the output's name, nor loses the old one.
bool WriteFile(const std::string &path, const std::string &data, std::string *error) {
  ewphost::AtomicOutput output(path, kProgram);
  if (!output.Open(error))
    return false;
  // A short count is the only sign of a failed write here, and the system error is fetched at
  // once, before another call can change it. Returning before Commit leaves the file under the
  // output's name as it was.
  if (std::fwrite(data.data(), 1, data.size(), output.stream()) != data.size()) {
    *error = ewphost::LastSystemError();
    return false;
  }
  return output.Commit(error);
}

bool ReadInput(const std::string &path, std::string *text, std::string *error) {
  std::vector<uint8_t> bytes;
  if (path == "-") {
    char chunk[4096];
    size_t n;
    // fread returns 0 both at the end of the input and on an error, so the loop cannot tell them
    // apart and ferror has to be asked afterwards. Without that, a broken pipe read would pass for
    // a short description.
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
  const std::vector<std::string> args = ewphost::Utf8Arguments(argc, argv);
  std::string input, output, trace, traceStopping;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string &arg = args[i];
    // Takes the argument after the option and moves i past it, so the loop does not see it again.
    // It is taken whatever it looks like: "-o --trace" names an output called "--trace". False
    // means that the option was the last argument.
    auto value = [&](std::string *into) {
      if (i + 1 >= args.size())
        return false;
      *into = args[++i];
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
  // An empty path counts as none given, so -o "" ends here too.
  if (input.empty() || output.empty())
    return Usage(input.empty() ? "no description given" : "no output given (-o)");

  ewphost::InstallInterruptCleanup();
  std::string text, error;
  if (!ReadInput(input, &text, &error)) {
    std::fprintf(stderr, "ewpcompose: %s: %s\n", input.c_str(), error.c_str());
    return kExitCannotRead;
  }
  namespace compose = ewphost::compose;
  compose::Description description;
  compose::Composed composed;
  // Compose runs only when parsing succeeded, so error holds the message of whichever step failed.
  if (!compose::ParseDescription(text, &description, &error) ||
      !compose::Compose(description.document, &composed, &error)) {
    std::fprintf(stderr, "ewpcompose: %s: %s\n", input.c_str(), error.c_str());
    return kExitBadDescription;
  }
  // Cut a copy, because the traces below are made from composed and must still cover the whole
  // document. The size test lets truncate only shorten: with 80 bytes, a truncate of 10 keeps 10,
  // while one of 100 keeps all 80 where a bare resize would pad with zeros.
  std::vector<uint8_t> bytes = composed.bytes;
  if (description.truncate && *description.truncate < bytes.size())
    bytes.resize(*description.truncate);

  // path refers to main's own strings, which outlive the list; do not fill it from a temporary.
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
  ewphost::InputFiles inputs;
  inputs.Add(input == "-" ? "standard input" : input, input == "-" ? ewphost::RegularFileIdentity(ewphost::StandardStream::Input)
                                 : ewphost::RegularFileIdentity(input));
  // Every output is checked before the first is written, so a trace path that names the
  // description stops the document too.
  for (const Output &o : outputs)
    if (const std::string *read = inputs.FindPath(o.path)) {
      std::fprintf(stderr, "ewpcompose: %s: is the same file as the description %s; not written\n",
                   o.path.c_str(), read->c_str());
      return kExitCannotWrite;
    }
  // Each file is committed on its own, in list order. If a trace fails, the document before it has
  // already been replaced and stays so.
  for (const Output &o : outputs)
    if (!WriteFile(o.path, o.data, &error)) {
      std::fprintf(stderr, "ewpcompose: %s: %s\n", o.path.c_str(), error.c_str());
      return kExitCannotWrite;
    }
  return kExitOk;
}
