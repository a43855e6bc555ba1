// ewpcompose: writes an "Enable Word Processor 3.x" document from a text
// description (host/document/composer.md), and optionally the calls a host
// must get when it reads the document back. The description is read, and
// the outputs written, as it goes: memory stays the same for any size.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include "host/core/atomic_output.h"
#include "host/core/event.h"
#include "host/core/file_identity.h"
#include "host/core/interrupt_cleanup.h"
#include "host/core/output_target.h"
#include "host/core/system_error.h"
#include "host/core/utf8_path.h"
#include "host/document/composer.h"
#include "host/document/description.h"
#include "host/document/expected_calls.h"

namespace {

// Pushes the composition through a sink instead of collecting it: ComposeStream reads the
// description and hands bytes and records to ToolSink, which passes bytes to the document file and
// turns records into trace lines. Paths are checked against the description and against each other
// first, then every output is opened, and only then does composing begin. Outputs are committed
// after composing has succeeded, so a description error found late still replaces no file. Write
// errors do not interrupt the stream; they wait in each OutputFile until its Commit.
constexpr const char *kProgram = "ewpcompose";
constexpr int kExitOk = 0;
constexpr int kExitCannotRead = 1;
constexpr int kExitBadDescription = 65;
constexpr int kExitCannotWrite = 73;
constexpr int kExitUsage = 64;

constexpr const char *kUsage =
    "usage: ewpcompose DESCRIPTION -o OUTPUT.ewp [--trace TRACE] [--trace-stopping TRACE]\n"
    "\n"
    "Writes the document DESCRIPTION describes (see host/document/composer.md) to OUTPUT.\n"
    "  -o PATH                 the document to write\n"
    "  --trace PATH            also write the calls a host reading on gets\n"
    "  --trace-stopping PATH   ... and those of a host that stops at every paragraph\n"
    "(the traces describe the whole document, before any truncate)\n"
    "A description of '-' is read from standard input.\n"
    "\n"
    "Outputs are written as ewpconv writes them: a file is replaced only when it is\n"
    "complete, keeping its mode, its hard links and a link to it; a device or a FIFO\n"
    "is written straight through; INT, TERM and HUP remove the unfinished file.\n"
    "\n"
    "Exit status: 0 written; 1 the description cannot be read; 64 bad usage; 65 a\n"
    "description error (the message names the line); 73 an output cannot be written;\n"
    "130, 143 or 129 when interrupted by INT, TERM or HUP.\n";

int Usage(const char *why) {
  if (why != nullptr)
    std::fprintf(stderr, "ewpcompose: %s\n", why);
  std::fputs(kUsage, stderr);
  return kExitUsage;
}

// One output, written through the converter's atomic output as the
// composition goes: a failure never leaves a partial file under its name,
// nor loses the old one. The first write error is kept for the end.
class OutputFile {
public:
  // path_ must stay declared before out_: members are initialised in declaration order, so the
  // copy is taken before the parameter is moved from.
  explicit OutputFile(std::string path) : path_(path), out_(std::move(path), kProgram) {}

  const std::string &path() const { return path_; }
  bool Open(std::string *error) { return out_.Open(error); }

  // After the first error nothing more is written, so the kept message is that of the original
  // failure and not of a later one. The size test also covers the empty pieces that a cut document
  // produces.
  void Write(const void *data, size_t size) {
    if (size > 0 && error_.empty() && std::fwrite(data, 1, size, out_.stream()) != size)
      error_ = ewphost::LastSystemError();
  }

  // A kept write error ends this before the atomic output is committed, so a file with a gap in it
  // never takes the output's name.
  bool Commit(std::string *error) {
    if (!error_.empty()) {
      *error = error_;
      return false;
    }
    return out_.Commit(error);
  }

private:
  std::string path_;
  ewphost::AtomicOutput out_;
  std::string error_;
};

namespace compose = ewphost::compose;

// Where the composed document goes: its bytes to the output (cut at the
// description's truncate), its records to the traces asked for.
class ToolSink : public compose::ComposeSink {
public:
  // Keeps a reference, as the trace callbacks do, so each OutputFile must outlive the sink and
  // stay at its address.
  explicit ToolSink(OutputFile &document) : document_(document) {}

  // Has to be called before the first bytes arrive, since those already written are not taken
  // back. No value means no cut; zero keeps nothing.
  void CutAt(std::optional<size_t> size) { cut_ = size; }

  void AddTrace(OutputFile &file, bool stopAtEveryBreak) {
    traces_.push_back(std::make_unique<compose::ExpectedCalls>(
        stopAtEveryBreak, [&file](const ewphost::Event &e) {
          const std::string line = ewphost::FormatEvent(e) + "\n";
          file.Write(line.data(), line.size());
        }));
  }

  // written_ counts the bytes kept, not those offered. With a cut at 10 and three pieces of 6, the
  // first passes whole, the second is shortened to min(6, 10 - 6) = 4, and the third gives 0.
  // Testing written_ against the cut first keeps the unsigned subtraction from wrapping.
  void Bytes(std::span<const uint8_t> bytes) override {
    size_t n = bytes.size();
    if (cut_)
      n = written_ >= *cut_ ? 0 : std::min(n, *cut_ - written_);
    document_.Write(bytes.data(), n);
    written_ += n;
  }

  // The cut is not applied here, which is why the traces describe the whole document.
  void Record(const compose::ComposedRecord &record) override {
    for (auto &trace : traces_)
      trace->Record(record);
  }

private:
  OutputFile &document_;
  std::optional<size_t> cut_;
  std::vector<std::unique_ptr<compose::ExpectedCalls>> traces_;
  size_t written_ = 0;
};

} // namespace

int main(int argc, char **argv) {
  const std::vector<std::string> args = ewphost::Utf8Arguments(argc, argv);
  std::string input, output, trace, traceStopping;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string &arg = args[i];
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
  if (input.empty() || output.empty())
    return Usage(input.empty() ? "no description given" : "no output given (-o)");

  ewphost::InstallInterruptCleanup();
  const bool fromStdin = input == "-";
  std::ifstream file;
  if (!fromStdin) {
    file.open(ewphost::PathFromUtf8(input), std::ios::binary);
    if (!file) {
      std::fprintf(stderr, "ewpcompose: %s: %s\n", input.c_str(),
                   ewphost::LastSystemError().c_str());
      return kExitCannotRead;
    }
  } else {
#if defined(_WIN32)
    // In text mode Windows would turn CR LF into LF and take a Ctrl-Z for the end of the input.
    // The mode must be set before the first read.
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    std::ios::sync_with_stdio(false); // whole buffers, not a character at a time
  }
  std::istream &in = fromStdin ? std::cin : file;

  // Every output named, the document first; none may be the description.
  struct Wanted {
    const std::string &path;
    std::optional<bool> traceStopping; // none: the document itself
  };
  // The document is always entry 0, and the sink below relies on that when it takes the front
  // file.
  std::vector<Wanted> wanted{{output, std::nullopt}};
  if (!trace.empty())
    wanted.push_back({trace, false});
  if (!traceStopping.empty())
    wanted.push_back({traceStopping, true});
  ewphost::InputFiles inputs;
  inputs.Add(fromStdin ? "standard input" : input,
             fromStdin ? ewphost::RegularFileIdentity(ewphost::StandardStream::Input)
                       : ewphost::RegularFileIdentity(input));
  // This must come before any output is opened, because the description is still being read while
  // the outputs are written.
  for (const Wanted &w : wanted)
    if (const std::string *read = inputs.FindPath(w.path)) {
      std::fprintf(stderr, "ewpcompose: %s: is the same file as the description %s; not written\n",
                   w.path.c_str(), read->c_str());
      return kExitCannotWrite;
    }
  // Two outputs on one file would leave only the one committed last.
  for (size_t i = 0; i < wanted.size(); ++i)
    for (size_t j = 0; j < i; ++j)
      if (ewphost::SameOutput(wanted[i].path, wanted[j].path)) {
        // With j below i each pair is met once: three outputs give (1,0), (2,0) and (2,1). The
        // earlier one is named first. Clashing names count as a usage error, not as an output that
        // cannot be written.
        std::fprintf(stderr, "ewpcompose: %s and %s are one file; nothing written\n",
                     wanted[j].path.c_str(), wanted[i].path.c_str());
        return kExitUsage;
      }

  // Held by pointer so that the addresses the sink and its callbacks keep stay valid while the
  // vector grows. Declared before the sink, the files are also destroyed after it. Their order is
  // that of wanted, which lets one index serve both.
  std::vector<std::unique_ptr<OutputFile>> files;
  for (const Wanted &w : wanted)
    files.push_back(std::make_unique<OutputFile>(w.path));
  ToolSink sink(*files.front());
  std::string error;
  for (size_t i = 0; i < wanted.size(); ++i) {
    if (!files[i]->Open(&error)) {
      std::fprintf(stderr, "ewpcompose: %s: %s\n", files[i]->path().c_str(), error.c_str());
      return kExitCannotWrite;
    }
    // Asks whether there is a value, not what it is: false still adds a trace, that of a host
    // reading on.
    if (wanted[i].traceStopping)
      sink.AddTrace(*files[i], *wanted[i].traceStopping);
  }

  const auto settings = [&sink](const compose::Description &d) { sink.CutAt(d.truncate); };
  if (!compose::ComposeStream(in, sink, settings, &error)) {
    std::fprintf(stderr, "ewpcompose: %s: %s\n", input.c_str(), error.c_str());
    // A failed read and a faulty description come back through the same false, so the message
    // itself is compared to choose between status 1 and 65.
    return error == compose::kReadError ? kExitCannotRead : kExitBadDescription;
  }
  // A write that failed during composing, on a full disk for instance, is first reported here.
  // Files are committed in order, the document first, and a failure leaves those already committed
  // in place and the rest uncommitted.
  for (const auto &f : files)
    if (!f->Commit(&error)) {
      std::fprintf(stderr, "ewpcompose: %s: %s\n", f->path().c_str(), error.c_str());
      return kExitCannotWrite;
    }
  return kExitOk;
}
