// ewpconv: converts "Enable Word Processor 3.x" documents to text, HTML,
// Markdown or a raw trace of the filter's calls, loading the filter library
// exactly as a host viewer does. README.md ("Converting documents") is the
// user's guide; --help the summary.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

#include "host/convert/batch_run.h"
#include "host/convert/convert_document.h"
#include "host/convert/digest_sink.h"
#include "host/convert/formats.h"
#include "host/convert/listener.h"
#include "host/convert/ordered_runner.h"
#include "host/convert/progress_line.h"
#include "host/convert/writer.h"
#include "host/core/atomic_output.h"
#include "host/core/charset.h"
#include "host/core/drive.h"
#include "host/core/file_identity.h"
#include "host/core/file_list.h"
#include "host/core/filter_api.h"
#include "host/core/host_file.h"
#include "host/core/interrupt_cleanup.h"
#include "host/core/output_target.h"
#include "host/core/routine_sink.h"
#include "host/core/sha256.h"
#include "host/core/stream_position.h"
#include "host/core/system_error.h"
#include "host/core/tree_walk.h"
#include "host/core/utf8_path.h"
#include "host/document/document_check.h"
#include "host/document/record_walk.h"
#include "tools/ewpconv_help.h"

#ifndef EWPCONV_VERSION
#define EWPCONV_VERSION "unknown"
#endif
#ifndef EWPCONV_INSTALL_LIBDIR
#define EWPCONV_INSTALL_LIBDIR "lib"
#endif

namespace {

using namespace ewphost;

// Exit statuses.
constexpr int kExitOk = 0;
constexpr int kExitFile = 1;    // a file (input, output or the filter) cannot be used
constexpr int kExitRefused = 2; // not a document, or one refused (--strict: damaged)
constexpr int kExitDamaged = 3; // converted, but the document is damaged
constexpr int kExitUsage = 64;

// With several inputs the status is that of the worst file: a refusal, then a
// file that cannot be used, then damage.
constexpr int kExitSeverity[] = {kExitOk, kExitDamaged, kExitFile, kExitRefused};

int Worse(int a, int b) {
  for (int s : kExitSeverity)
    if (a == s || b == s)
      return a == s ? b : a;
  return a > b ? a : b;
}

constexpr const char *kProgram = "ewpconv";
constexpr const char *kStdinName = "-";
constexpr const char *kStdinTitle = "stdin";
constexpr const char *kStdinDescription = "standard input";
constexpr const char *kStdoutDescription = "standard output";
constexpr const char *kLibraryEnv = "EWPFILTER_LIBRARY";
constexpr size_t kCopyChunk = 64 * 1024;
constexpr std::string_view kDefaultMatch = "*.ewp";
constexpr unsigned kMaxJobs = 256;
// Why the filter refuses a file: its open looks at nothing but the header.
constexpr const char *kRefusedWhy = "its header is not one of the format's";

#if defined(_WIN32)
constexpr const char *kLibraryNames[] = {"ewpfilter.dll"};
#else
constexpr const char *kLibraryNames[] = {"libewpfilter.so", "libewpfilter.so.1"};
#endif

// The --help text, from tools/ewpconv.help (which the man page is made from).
constexpr std::string_view kUsage = kEwpconvHelp;

// Where the messages about the input being converted on this thread go:
// standard error, or in a batch the input's own messages, told in input
// order once it is done.
thread_local std::string *tMessages = nullptr;

void Complain(const std::string &subject, const std::string &reason) {
  const std::string line =
      std::string(kProgram) + ": " + subject + (subject.empty() ? "" : ": ") + reason;
  if (tMessages) {
    *tMessages += (tMessages->empty() ? "" : "\n") + line;
    return;
  }
  std::fprintf(stderr, "%s\n", line.c_str());
}

// Gathers the messages of one input while it lives.
class MessagesOf {
public:
  explicit MessagesOf(std::string *into) : before_(tMessages) { tMessages = into; }
  ~MessagesOf() { tMessages = before_; }
  MessagesOf(const MessagesOf &) = delete;
  MessagesOf &operator=(const MessagesOf &) = delete;

private:
  std::string *before_;
};

std::filesystem::path PathOf(const std::string &utf8) { return PathFromUtf8(utf8); }
std::string Utf8Of(const std::filesystem::path &path) { return Utf8FromPath(path); }

// ---- Options ------------------------------------------------------------------

struct Options {
  Format format = Format::Text;
  Charset charset = kDefaultCharset;
  int32_t width = kDefaultTextWidth;
  std::optional<std::string> output;
  std::optional<std::string> filter;
  bool info = false;
  bool strict = false;
  bool help = false;
  bool version = false;
  std::vector<std::string> inputs;
  // Batches.
  bool recursive = false;
  std::string match = std::string(kDefaultMatch);
  std::optional<std::string> filesFrom;
  bool nulSeparated = false;
  std::optional<unsigned> jobs;
  bool quiet = false;
  std::optional<std::string> report;

  // Whether the inputs are converted as a batch (in parallel, reported).
  bool batch() const { return recursive || filesFrom || jobs || report || inputs.size() > 1; }
};

std::optional<unsigned> ParseJobs(const std::string &text) {
  if (text.empty() || text.size() > std::to_string(kMaxJobs).size())
    return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value == 0 || value > kMaxJobs)
    return std::nullopt;
  return value;
}

const FormatInfo *FormatByName(std::string_view name) {
  for (const FormatInfo &f : kFormats)
    if (f.name == name)
      return &f;
  return nullptr;
}

const FormatInfo &InfoOf(Format format) {
  for (const FormatInfo &f : kFormats)
    if (f.format == format)
      return f;
  return kFormats[0];
}

std::optional<int32_t> ParseWidth(const std::string &text) {
  if (text.empty() || text.size() > std::to_string(kMaxTextWidth).size())
    return std::nullopt;
  int32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > kMaxTextWidth)
    return std::nullopt;
  return value;
}

// How the documents of one run follow one another on standard output.
struct StreamJoin {
  Format format;
  bool joinable;              // an HTML page or a JSON value holds one document
  std::string_view separator; // written between two documents
};
constexpr StreamJoin kStreamJoins[] = {
    {Format::Text, true, "\f\n"},          // a form feed line, as a page break
    {Format::Html, false, ""},             // a page holds one document
    {Format::Json, false, ""},             // so does a document model
    {Format::Markdown, true, "\n---\n\n"}, // a thematic break
    {Format::Raw, true, ""},               // each trace ends with its summary line
};

static_assert(std::size(kStreamJoins) == std::size(kFormats), "a way to join every format");

const StreamJoin &JoinOf(Format format) {
  for (const StreamJoin &join : kStreamJoins)
    if (join.format == format)
      return join;
  return kStreamJoins[0];
}

// Parses the arguments; false with the reason in *error.
bool ParseArguments(const std::vector<std::string> &args, Options *o, std::string *error) {
  bool optionsEnd = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string &arg = args[i];
    if (optionsEnd || arg == kStdinName || arg.empty() || arg[0] != '-') {
      o->inputs.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnd = true;
      continue;
    }
    // --name=value, --name value, -x value, -xvalue
    std::string name = arg;
    std::optional<std::string> value;
    if (arg.rfind("--", 0) == 0) {
      const size_t eq = arg.find('=');
      if (eq != std::string::npos) {
        name = arg.substr(0, eq);
        value = arg.substr(eq + 1);
      }
    } else if (arg.size() > 2) {
      name = arg.substr(0, 2);
      value = arg.substr(2);
    }
    auto needValue = [&](std::string *into) {
      if (!value) {
        if (i + 1 == args.size()) {
          *error = "option " + name + " needs a value";
          return false;
        }
        value = args[++i];
      }
      *into = *value;
      return true;
    };
    auto noValue = [&]() {
      if (value) {
        *error = "option " + name + " takes no value";
        return false;
      }
      return true;
    };
    std::string text;
    if (name == "-t" || name == "--to") {
      if (!needValue(&text))
        return false;
      const FormatInfo *f = FormatByName(text);
      if (!f) {
        *error = "unknown format '" + text + "' (text, html, markdown, json or raw)";
        return false;
      }
      o->format = f->format;
    } else if (name == "-w" || name == "--width") {
      if (!needValue(&text))
        return false;
      const std::optional<int32_t> width = ParseWidth(text);
      if (!width) {
        *error = "width '" + text + "' is not a number from 0 to " + std::to_string(kMaxTextWidth);
        return false;
      }
      o->width = *width;
    } else if (name == "-o" || name == "--output") {
      if (!needValue(&text))
        return false;
      if (text.empty()) {
        *error = "option " + name + " needs a path";
        return false;
      }
      o->output = text;
    } else if (name == "--charset") {
      if (!needValue(&text))
        return false;
      const std::optional<Charset> set = ParseCharset(text);
      if (!set) {
        *error = "unknown character set '" + text + "' (" + CharsetNames() + ")";
        return false;
      }
      o->charset = *set;
    } else if (name == "--filter") {
      if (!needValue(&text))
        return false;
      o->filter = text;
    } else if (name == "--info") {
      if (!noValue())
        return false;
      o->info = true;
    } else if (name == "-r" || name == "--recursive") {
      if (!noValue())
        return false;
      o->recursive = true;
    } else if (name == "--match") {
      if (!needValue(&text))
        return false;
      if (text.empty()) {
        *error = "option --match needs a pattern";
        return false;
      }
      o->match = text;
    } else if (name == "--files-from") {
      if (!needValue(&text))
        return false;
      if (text.empty()) {
        *error = "option --files-from needs a path";
        return false;
      }
      o->filesFrom = text;
    } else if (name == "-0" || name == "--null") {
      if (!noValue())
        return false;
      o->nulSeparated = true;
    } else if (name == "-j" || name == "--jobs") {
      if (!needValue(&text))
        return false;
      o->jobs = ParseJobs(text);
      if (!o->jobs) {
        *error = "jobs '" + text + "' is not a number from 1 to " + std::to_string(kMaxJobs);
        return false;
      }
    } else if (name == "-q" || name == "--quiet") {
      if (!noValue())
        return false;
      o->quiet = true;
    } else if (name == "--report") {
      if (!needValue(&text))
        return false;
      if (text.empty()) {
        *error = "option --report needs a path";
        return false;
      }
      o->report = text;
    } else if (name == "--strict") {
      if (!noValue())
        return false;
      o->strict = true;
    } else if (name == "-h" || name == "--help") {
      if (!noValue())
        return false;
      o->help = true;
    } else if (name == "--version") {
      if (!noValue())
        return false;
      o->version = true;
    } else {
      *error = "unknown option " + name;
      return false;
    }
  }
  if (!o->help && !o->version && o->inputs.empty() && !o->filesFrom) {
    *error = "no input file";
    return false;
  }
  if (o->recursive && !o->output) {
    *error = "-r needs -o DIR: the outputs mirror the folder tree there";
    return false;
  }
  if (o->match != kDefaultMatch && !o->recursive) {
    *error = "--match chooses the files of folders, with -r";
    return false;
  }
  if (o->nulSeparated && !o->filesFrom) {
    *error = "-0 reads the list of --files-from";
    return false;
  }
  if (o->filesFrom == std::string(kStdinName) &&
      std::find(o->inputs.begin(), o->inputs.end(), kStdinName) != o->inputs.end()) {
    *error = "standard input cannot be both the list of --files-from and an input";
    return false;
  }
  if (o->info && (o->recursive || o->filesFrom || o->report)) {
    *error = "--info cannot be used with -r, --files-from or --report";
    return false;
  }
  // Most often a shell variable that was never set.
  if (std::find(o->inputs.begin(), o->inputs.end(), std::string()) != o->inputs.end()) {
    *error = "an empty file name is given as an input";
    return false;
  }
  if (std::count(o->inputs.begin(), o->inputs.end(), kStdinName) > 1) {
    *error = "standard input can be read only once ('-' is given more than once)";
    return false;
  }
  if (!o->output && !o->info && (o->inputs.size() > 1 || o->filesFrom) &&
      !JoinOf(o->format).joinable) {
    *error = "several documents cannot share standard output in " +
             std::string(InfoOf(o->format).name) + " (one document a file); use -o FOLDER";
    return false;
  }
  if (o->info && o->output) {
    *error = "--info writes to standard output; -o cannot be used with it";
    return false;
  }
  return true;
}

// ---- Finding and loading the filter ----------------------------------------------

std::optional<std::filesystem::path> ProgramDirectory() {
#if defined(_WIN32)
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0)
      return std::nullopt;
    if (n < buffer.size()) {
      buffer.resize(n);
      break;
    }
    buffer.resize(buffer.size() * 2);
  }
  return std::filesystem::path(buffer).parent_path();
#else
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec)
    return std::nullopt;
  return self.parent_path();
#endif
}

// The library to load: --filter, $EWPFILTER_LIBRARY, or the first of the
// library names found beside the program (in a build tree, and on Windows,
// where the DLL is installed beside the executable), then in the library
// directory of an installed tree (bin/../lib).
std::string FilterPath(const Options &o) {
  if (o.filter)
    return *o.filter;
  if (const char *env = std::getenv(kLibraryEnv); env && *env)
    return env;
  const std::optional<std::filesystem::path> dir = ProgramDirectory();
  if (!dir)
    return kLibraryNames[0];
  for (const std::filesystem::path &place : {*dir, *dir / ".." / EWPCONV_INSTALL_LIBDIR}) {
    for (const char *name : kLibraryNames) {
      std::error_code ec;
      const std::filesystem::path candidate = place / name;
      if (std::filesystem::exists(candidate, ec))
        return Utf8Of(candidate);
    }
  }
  return Utf8Of(*dir / kLibraryNames[0]);
}

// ---- Inputs -------------------------------------------------------------------------

#if defined(_WIN32)
// A scratch file in the temporary directory, deleted when closed.
std::FILE *OpenScratchFile() {
  wchar_t dir[MAX_PATH + 1];
  wchar_t name[MAX_PATH + 1];
  if (GetTempPathW(MAX_PATH + 1, dir) == 0 || GetTempFileNameW(dir, L"ewp", 0, name) == 0)
    return nullptr;
  return _wfopen(name, L"w+bTD");
}
#else
std::FILE *OpenScratchFile() { return std::tmpfile(); }
#endif

// The filter seeks in its input, which a pipe cannot do: standard input is
// copied, chunk by chunk, into a scratch file first.
std::unique_ptr<StdioFile> SpoolStandardInput(std::string *error) {
#if defined(_WIN32)
  _setmode(_fileno(stdin), _O_BINARY);
#endif
  std::FILE *scratch = OpenScratchFile();
  if (!scratch) {
    *error = std::string("cannot make a scratch file: ") + std::strerror(errno);
    return nullptr;
  }
  auto file = std::make_unique<StdioFile>(scratch, true);
  std::vector<char> chunk(kCopyChunk);
  for (;;) {
    const size_t n = std::fread(chunk.data(), 1, chunk.size(), stdin);
    if (n > 0 && std::fwrite(chunk.data(), 1, n, scratch) != n) {
      *error = std::string("cannot write a scratch file: ") + std::strerror(errno);
      return nullptr;
    }
    if (n < chunk.size())
      break;
  }
  if (std::ferror(stdin)) {
    *error = "cannot read standard input";
    return nullptr;
  }
  if (std::fflush(scratch) != 0 || std::fseek(scratch, 0, SEEK_SET) != 0) {
    *error = std::string("cannot rewind a scratch file: ") + std::strerror(errno);
    return nullptr;
  }
  return file;
}

std::unique_ptr<StdioFile> OpenInput(const std::string &input, std::string *error) {
  if (input == kStdinName)
    return SpoolStandardInput(error);
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(PathOf(input), ec);
  if (std::filesystem::is_directory(status)) {
    *error = "is a directory";
    return nullptr;
  }
  // Opening a FIFO waits for a writer, and what comes through it cannot be
  // read again from its start as the filter does: standard input can.
  if (std::filesystem::is_fifo(status) || std::filesystem::is_socket(status)) {
    *error = "is a pipe or socket, which cannot be read again from its start; give it as - "
             "(standard input)";
    return nullptr;
  }
  std::string reason;
  std::unique_ptr<StdioFile> file = StdioFile::Open(input, &reason);
  if (!file)
    *error = reason.empty() ? "cannot open" : reason;
  return file;
}

std::string TitleOf(const std::string &input) {
  if (input == kStdinName)
    return kStdinTitle;
  return Utf8Of(PathOf(input).filename());
}

// ---- Outputs ------------------------------------------------------------------------

// Where the output of `input` goes inside directory `dir`.
std::string OutputPathIn(const std::string &dir, const std::string &input, Format format) {
  std::filesystem::path name =
      input == kStdinName ? std::filesystem::path(kStdinTitle) : PathOf(input).filename();
  name.replace_extension(PathOf(std::string(InfoOf(format).extension)));
  return Utf8Of(PathOf(dir) / name);
}

// ---- Converting -----------------------------------------------------------------------

// The converter's own look at the file before the filter reads it: a file
// that is not a document is refused, and so, with --strict, is a damaged one.
// False when the file is refused (the reason told).
bool Admit(const Options &o, const std::string &input, StdioFile &file, DocumentCheck *check) {
  *check = CheckDocument(file.stream());
  if (std::fseek(file.stream(), 0, SEEK_SET) != 0) {
    Complain(input, "cannot read it again from its start");
    return false;
  }
  if (check->verdict == DocumentVerdict::NotADocument) {
    Complain(input,
             "does not look like a document: " + WhyNotADocument(*check) + "; nothing written");
    return false;
  }
  if (check->verdict == DocumentVerdict::BrokenOff && o.strict) {
    Complain(input, "damaged: the document " + WhereItBreaksOff(*check) +
                        "; refused (--strict), nothing written");
    return false;
  }
  return true;
}

// Whether a document converted in full: the records reach their end-of-text
// mark and the filter's reading ended there too. Says so when not: a warning,
// or with --strict the refusal (the output is then not kept).
bool ConvertedWhole(const Options &o, const std::string &input, StdioFile &file,
                    const DocumentCheck &check, const DriveResult &result) {
  std::string what;
  std::string converted;
  if (check.verdict == DocumentVerdict::BrokenOff) {
    what = "the document " + WhereItBreaksOff(check) + " (damaged or cut short)";
    converted = "converted up to there";
  } else if (!EndsAtEndOfText(file.stream(), result.endPosition)) {
    what = "the filter did not stop at the end-of-text mark but read on to the end of the data";
    converted = "converted as the filter read it";
  } else {
    return true;
  }
  Complain(input, o.strict ? "damaged: " + what + "; refused (--strict), nothing written"
                           : "warning: " + what + "; " + converted);
  return false;
}

// A writer that renders nothing, for --info.
class NullWriter : public Writer {
public:
  void BeginDocument(const DocumentInfo &) override {}
  void BeginParagraph(const ParagraphStyle &) override {}
  void Text(std::string_view, const InlineStyle &) override {}
  void Tab(std::span<const TabStop>, const InlineStyle &) override {}
  void PageBreak(bool) override {}
  void EndParagraph() override {}
  void EndDocument() override {}
};

// What a batch report tells of one conversion, where it is known.
struct ConvertStats {
  // Only a report shows the sizes and digests of input and output; hashing
  // them costs more than the rest of the conversion.
  bool measure = false;
  std::optional<uint64_t> bytesIn, bytesOut, characters, paragraphs;
  std::optional<std::string> sha256In, sha256Out;
};

// The size and digest of the input, read again from its start.
void MeasureInput(StdioFile &file, ConvertStats *stats) {
  std::string hex, error;
  uint64_t size = 0;
  if (std::fseek(file.stream(), 0, SEEK_SET) == 0 &&
      HashStream(file.stream(), &hex, &size, &error)) {
    stats->bytesIn = size;
    stats->sha256In = hex;
  }
}

// Drives the document in `file` into `out` in the chosen format.
int Convert(const FilterApi &api, const Options &o, const std::string &input, StdioFile &file,
            OutputSink &out, ConvertStats *stats = nullptr) {
  DocumentCheck check;
  if (!Admit(o, input, file, &check))
    return kExitRefused;
  DocumentInfo info;
  info.title = TitleOf(input);
  info.charset = o.charset;
  const ConvertResult converted = ConvertDocument(api, file.host(), {o.format, o.width}, info, out);
  const DriveResult &result = converted.drive;
  if (stats && o.format != Format::Raw) {
    stats->characters = converted.stats.characters;
    stats->paragraphs = converted.stats.paragraphs;
  }
  switch (result.outcome) {
  case DriveResult::Outcome::Ended:
    if (ConvertedWhole(o, input, file, check, result))
      return kExitOk;
    return o.strict ? kExitRefused : kExitDamaged;
  case DriveResult::Outcome::NoStream:
    Complain(input, "the filter could not start a stream" +
                        (result.error.empty() ? std::string() : ": " + result.error));
    return kExitFile;
  case DriveResult::Outcome::Refused:
    Complain(input, std::string("not a document the filter reads (") + kRefusedWhy + ")");
    return kExitRefused;
  case DriveResult::Outcome::Stalled:
  case DriveResult::Outcome::ReadLimit:
    Complain(input, "the filter stopped moving through the document; output incomplete");
    return kExitRefused;
  }
  return kExitFile;
}

// Standard output for several documents: the separator goes before each
// document's first byte but the first document's, so that a document that
// writes nothing (one the filter refuses) leaves no empty page.
class JoinedOutput : public OutputSink {
public:
  JoinedOutput(OutputSink &out, std::string_view separator) : out_(out), separator_(separator) {}
  void NextDocument() { pending_ = wrote_; }
  void Write(std::string_view bytes) override {
    if (bytes.empty())
      return;
    if (pending_)
      out_.Write(separator_);
    pending_ = false;
    wrote_ = true;
    out_.Write(bytes);
  }

private:
  OutputSink &out_;
  std::string_view separator_;
  bool wrote_ = false;
  bool pending_ = false;
};

std::string WriteError(const FileSink &sink) {
  return sink.failure() != 0 ? std::strerror(sink.failure()) : "write error";
}

// Converts into `out`, which goes to standard output; the caller finishes it.
int ConvertToStream(const FilterApi &api, const Options &o, const std::string &input,
                    const InputFiles &inputs, OutputSink &out, ConvertStats *stats = nullptr) {
  if (const std::string *read = inputs.Find(RegularFileIdentity(StandardStream::Output))) {
    Complain(input, "not converted: standard output is the same file as the input " + *read);
    return kExitFile;
  }
  std::string error;
  std::unique_ptr<StdioFile> file = OpenInput(input, &error);
  if (!file) {
    Complain(input, error);
    return kExitFile;
  }
  const bool measure = stats && stats->measure;
  DigestSink digest(out);
  OutputSink &sink = measure ? static_cast<OutputSink &>(digest) : out;
  int status = kExitOk;
  if (o.strict) {
    // Held back until the conversion is known to be whole: --strict writes
    // nothing for a damaged document.
    StringSink held;
    status = Convert(api, o, input, *file, held, stats);
    if (status == kExitOk)
      out.Write(held.text());
  } else {
    status = Convert(api, o, input, *file, sink, stats);
  }
  if (measure) {
    MeasureInput(*file, stats);
    stats->bytesOut = digest.bytes();
    stats->sha256Out = digest.FinishHex();
  }
  return status;
}

int ConvertToStdout(const FilterApi &api, const Options &o, const std::string &input,
                    const InputFiles &inputs) {
  FileSink sink(stdout);
  const int status = ConvertToStream(api, o, input, inputs, sink);
  if (!sink.Finish()) {
    Complain(kStdoutDescription, "cannot write: " + WriteError(sink));
    return Worse(status, kExitFile);
  }
  return status;
}

int ConvertToFile(const FilterApi &api, const Options &o, const std::string &input,
                  const InputFiles &inputs, const std::string &target,
                  ConvertStats *stats = nullptr) {
  if (const std::string *read = inputs.FindPath(target)) {
    Complain(input,
             "not converted: its output " + target + " is the same file as the input " + *read);
    return kExitFile;
  }
  // The output first: an interruption while standard input is still being
  // read finds the temporary file registered, and an output that cannot be
  // written is told before a long input is read.
  std::string error;
  AtomicOutput output(target, kProgram);
  if (!output.Open(&error)) {
    Complain(target, "cannot write: " + error);
    return kExitFile;
  }
  std::unique_ptr<StdioFile> file = OpenInput(input, &error);
  if (!file) {
    Complain(input, error);
    return kExitFile;
  }
  FileSink sink(output.stream());
  const bool measure = stats && stats->measure;
  DigestSink digest(sink);
  OutputSink &into = measure ? static_cast<OutputSink &>(digest) : sink;
  const int status = Convert(api, o, input, *file, into, stats);
  if (measure)
    MeasureInput(*file, stats);
  if (status != kExitOk && status != kExitDamaged)
    return status; // the output file is abandoned
  if (!sink.Finish()) {
    Complain(target, "cannot write: " + WriteError(sink));
    return kExitFile;
  }
  if (!output.Commit(&error)) {
    Complain(target, "cannot write: " + error);
    return kExitFile;
  }
  if (measure) {
    stats->bytesOut = digest.bytes();
    stats->sha256Out = digest.FinishHex();
  }
  return status;
}

// ---- --info ------------------------------------------------------------------------------

std::string InfoText(const FilterApi &api, uint32_t id, size_t size) {
  std::vector<char> buffer(size + 1, '\0');
  if (api.getInfo(buffer.data(), id) != 1)
    return "?";
  return std::string(buffer.data());
}

std::optional<uint16_t> InfoWord(const FilterApi &api, uint32_t id) {
  uint16_t value = 0;
  if (api.getInfo(&value, id) != 1)
    return std::nullopt;
  return value;
}

void PrintFilterInfo(const FilterApi &api, const std::string &path) {
  // The open fills in the format's name even for a document it refuses, so
  // an empty one tells it without a document at hand.
  FilterInfo info{};
  {
    MemoryFile empty({});
    Stream probe(api, empty.host());
    if (probe.ok())
      probe.open(&info);
  }
  info.name[EWP_FILTER_NAME_SIZE - 1] = '\0';
  std::printf("filter: %s\n", path.c_str());
  std::printf("  format: %s\n", info.name[0] ? info.name : "?");
  std::printf("  kind: %u\n", static_cast<unsigned>(info.kind));
  const std::optional<uint16_t> kinds = InfoWord(api, EWP_INFO_FILE_KIND_COUNT);
  std::string ids = "?";
  if (kinds && *kinds > 0) {
    std::vector<uint16_t> buffer(*kinds);
    if (api.getInfo(buffer.data(), EWP_INFO_FILE_IDS) == 1) {
      ids.clear();
      for (uint16_t id : buffer)
        ids += (ids.empty() ? "" : " ") + std::to_string(id);
    }
  }
  std::printf("  file kind id: %s\n", ids.c_str());
  std::printf("  built: %s %s\n", InfoText(api, EWP_INFO_BUILD_DATE, EWP_BUILD_DATE_SIZE).c_str(),
              InfoText(api, EWP_INFO_BUILD_TIME, EWP_BUILD_TIME_SIZE).c_str());
}

int PrintDocumentInfo(const FilterApi &api, const std::string &input) {
  std::string error;
  std::unique_ptr<StdioFile> file = OpenInput(input, &error);
  if (!file) {
    Complain(input, error);
    return kExitFile;
  }
  const DocumentCheck check = CheckDocument(file->stream());
  std::fseek(file->stream(), 0, SEEK_SET);
  NullWriter writer;
  Listener listener(writer, DocumentInfo{});
  const DriveResult result = DriveStream(api, file->host(), listener);
  listener.Finish();
  std::printf("%s:\n", input.c_str());
  switch (result.outcome) {
  case DriveResult::Outcome::NoStream:
    std::printf("  accepted by the filter: unknown (no stream)\n");
    Complain(input, "the filter could not start a stream");
    return kExitFile;
  case DriveResult::Outcome::Refused:
    std::printf("  accepted by the filter: no (%s)\n", kRefusedWhy);
    std::printf("  looks like a document: no (%s)\n", WhyNotADocument(check).c_str());
    return kExitRefused;
  case DriveResult::Outcome::Stalled:
  case DriveResult::Outcome::ReadLimit:
  case DriveResult::Outcome::Ended:
    break;
  }
  const ListenerStats &s = listener.stats();
  const RecordWalk walk = WalkRecords(file->stream(), result.firstRecord);
  const bool complete = check.verdict == DocumentVerdict::Whole &&
                        result.outcome == DriveResult::Outcome::Ended &&
                        EndsAtEndOfText(file->stream(), result.endPosition);
  std::printf("  accepted by the filter: yes\n");
  if (check.verdict == DocumentVerdict::NotADocument)
    std::printf("  looks like a document: no (%s)\n", WhyNotADocument(check).c_str());
  else
    std::printf("  looks like a document: yes\n");
  std::printf("  first record at: %u\n", static_cast<unsigned>(result.firstRecord));
  std::printf("  records: %llu\n", static_cast<unsigned long long>(walk.records));
  std::printf("  paragraphs: %llu\n", static_cast<unsigned long long>(s.paragraphs));
  std::printf("  characters: %llu\n", static_cast<unsigned long long>(s.characters));
  std::printf("  read calls: %llu (stopping at every paragraph break)\n",
              static_cast<unsigned long long>(result.reads));
  const std::string end = complete ? "at the end-of-text mark"
                          : check.verdict == DocumentVerdict::BrokenOff
                              ? WhereItBreaksOff(check)
                              : "the filter's reading ended at byte " +
                                    std::to_string(result.endPosition) +
                                    ", not at the end-of-text mark";
  std::printf("  end: %s\n", end.c_str());
  if (result.outcome == DriveResult::Outcome::Stalled) {
    Complain(input, "the filter stopped moving through the document");
    return kExitRefused;
  }
  if (check.verdict == DocumentVerdict::NotADocument)
    return kExitRefused;
  return complete ? kExitOk : kExitDamaged;
}

// ---- Batches ---------------------------------------------------------------------------

// One input of a batch.
struct Job {
  std::string input;
  // Where its output goes below the output folder, '/'-separated; empty:
  // the folder itself, under the input's own name.
  std::string relative;
  std::string failure; // known before converting: told, and nothing converted
};

// Where a listed input goes below the output folder: its folders kept when
// it is a relative path that stays inside the current folder (what `find .`
// lists), else its name alone.
std::string ListedRelative(const std::string &entry) {
  const std::filesystem::path p = PathOf(entry).lexically_normal();
  if (p.empty() || p.has_root_name() || p.has_root_directory() || *p.begin() == "..")
    return {};
  const std::u8string g = p.generic_u8string();
  return std::string(g.begin(), g.end());
}

std::string JoinRelative(const std::string &folder, const std::string &below) {
  return folder.empty() || folder == "." ? below : folder + "/" + below;
}

bool ReadList(const std::string &from, std::string *text, std::string *error) {
  std::vector<uint8_t> bytes;
  if (from == kStdinName) {
#if defined(_WIN32)
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    std::vector<char> chunk(kCopyChunk);
    size_t n;
    while ((n = std::fread(chunk.data(), 1, chunk.size(), stdin)) > 0)
      text->append(chunk.data(), n);
    if (std::ferror(stdin)) {
      *error = "cannot read standard input";
      return false;
    }
    return true;
  }
  if (!ReadFileBytes(from, &bytes, error))
    return false;
  text->assign(bytes.begin(), bytes.end());
  return true;
}

// Adds `input`: a file, or with -r a folder whose chosen files are added
// with their places below `relative`.
void AddInput(const Options &o, const std::string &input, const std::string &relative,
              const std::optional<std::filesystem::path> &outDir, std::vector<Job> *jobs) {
  std::error_code ec;
  if (!o.recursive || input == kStdinName || !std::filesystem::is_directory(PathOf(input), ec)) {
    jobs->push_back({input, relative, {}});
    return;
  }
  const WalkResult walked = WalkTree(input, o.match, outDir);
  for (const WalkNote &note : walked.notes) {
    if (note.failure)
      jobs->push_back({note.path, {}, note.reason});
    else
      Complain(note.path, "warning: " + note.reason);
  }
  for (const WalkedFile &f : walked.files)
    jobs->push_back({f.path, JoinRelative(relative, f.relative), {}});
}

// Whether `input` looks like a document, as its conversion will judge it;
// standard input cannot be looked at twice and is taken to be one.
bool LooksLikeDocument(const std::string &input) {
  if (input == kStdinName)
    return true;
  std::string error;
  const std::unique_ptr<StdioFile> file = OpenInput(input, &error);
  return file && CheckDocument(file->stream()).verdict != DocumentVerdict::NotADocument;
}

BatchStatus StatusOf(int exitStatus) {
  switch (exitStatus) {
  case kExitOk:
    return BatchStatus::Converted;
  case kExitDamaged:
    return BatchStatus::Damaged;
  case kExitRefused:
    return BatchStatus::Refused;
  default:
    return BatchStatus::Failed;
  }
}

// Several inputs, folder trees or a list: converted on -j threads, each
// input's messages (and output to standard output) told in input order,
// a report line for each with --report.
int RunBatchOf(const FilterApi &api, const Options &o) {
  std::optional<std::string> outDir;
  std::error_code ec;
  // One input named alone goes where -o says, as without a batch: to the
  // file it names unless that is a folder.
  const bool oneFile = o.output && !o.recursive && !o.filesFrom && o.inputs.size() == 1 &&
                       !std::filesystem::is_directory(PathOf(*o.output), ec);
  if (o.output && !oneFile) {
    if ((o.recursive || o.filesFrom) && !std::filesystem::exists(PathOf(*o.output), ec))
      std::filesystem::create_directory(PathOf(*o.output), ec);
    if (!std::filesystem::is_directory(PathOf(*o.output), ec)) {
      Complain(*o.output, std::filesystem::exists(PathOf(*o.output), ec)
                              ? "not a folder (several inputs are written into one)"
                              : "no such folder (several inputs are written into one)");
      return kExitFile;
    }
    outDir = *o.output;
  }
  const std::optional<std::filesystem::path> exclude =
      outDir ? std::optional<std::filesystem::path>(PathOf(*outDir)) : std::nullopt;

  std::vector<Job> jobs;
  for (const std::string &input : o.inputs)
    AddInput(o, input, {}, exclude, &jobs);
  if (o.filesFrom) {
    std::string text, error;
    if (!ReadList(*o.filesFrom, &text, &error)) {
      Complain(*o.filesFrom == kStdinName ? kStdinDescription : *o.filesFrom, error);
      return kExitFile;
    }
    for (std::string entry :
         ParseFileList(text, o.nulSeparated ? ListSeparator::Nul : ListSeparator::Line)) {
      if (entry == kStdinName)
        entry = "./" + entry; // a file of that name, not standard input
      AddInput(o, entry, ListedRelative(entry), exclude, &jobs);
    }
  }

  InputFiles inputs;
  for (const Job &job : jobs)
    if (job.failure.empty())
      inputs.Add(job.input == kStdinName ? kStdinDescription : job.input,
                 job.input == kStdinName ? RegularFileIdentity(StandardStream::Input)
                                         : RegularFileIdentity(job.input));

  // Each output once: a later input that would write where an earlier one
  // does is not converted.
  std::vector<std::string> targets(jobs.size());
  if (oneFile)
    targets.front() = *o.output;
  if (outDir) {
    std::map<std::string, size_t> taken;
    const std::string_view extension = InfoOf(o.format).extension;
    for (size_t i = 0; i < jobs.size(); ++i) {
      Job &job = jobs[i];
      targets[i] = job.relative.empty() ? OutputPathIn(*outDir, job.input, o.format)
                                        : MirroredPath(*outDir, job.relative, extension);
      if (!job.failure.empty())
        continue; // it writes nothing
      const auto [at, added] = taken.emplace(FileNameKey(targets[i]), i);
      if (added)
        continue;
      // A file that is not a document writes nothing, so it leaves the
      // output to one that is: with --match '*' another program's LETTER.DOC
      // must not keep LETTER.EWP beside it from being converted.
      if (!LooksLikeDocument(jobs[at->second].input) && LooksLikeDocument(job.input)) {
        at->second = i;
        continue;
      }
      job.failure = "not converted: its output " + targets[i] + " is that of " +
                    jobs[at->second].input + " too";
    }
  }

  std::unique_ptr<AtomicOutput> report;
  if (o.report) {
    if (const std::string *read = inputs.FindPath(*o.report)) {
      Complain(*o.report, "not written: the report is the same file as the input " + *read);
      return kExitFile;
    }
    for (size_t i = 0; i < jobs.size(); ++i) {
      if (!targets[i].empty() && SameOutput(*o.report, targets[i])) {
        Complain(*o.report, "not written: the report would take the place of the output of " +
                                jobs[i].input + "; nothing written");
        return kExitUsage;
      }
    }
    std::string error;
    report = std::make_unique<AtomicOutput>(*o.report, kProgram);
    if (!report->Open(&error)) {
      Complain(*o.report, "cannot write: " + error);
      return kExitFile;
    }
  }

  std::vector<uint64_t> sizes(jobs.size(), 0);
  for (size_t i = 0; i < jobs.size(); ++i) {
    std::error_code ec;
    if (jobs[i].failure.empty() && jobs[i].input != kStdinName) {
      const uintmax_t size = std::filesystem::file_size(PathOf(jobs[i].input), ec);
      sizes[i] = ec ? 0 : size;
    }
  }

  BatchRunOptions run;
  run.threads = o.jobs.value_or(DefaultThreads());
  // Not over the documents' text when both go to the terminal.
  run.progress = !o.quiet && IsTerminal(stderr) && (outDir || !IsTerminal(stdout));
  run.report = report ? report->stream() : nullptr;
  run.worse = Worse;
  run.separator = JoinOf(o.format).separator;
  // One at a time, standard output is written as it is made, not gathered;
  // else each input's output is held until its turn, and no more of them
  // wait than there are threads.
  const bool toFiles = outDir || oneFile;
  const bool direct = !toFiles && run.threads == 1;
  if (!toFiles)
    run.window = run.threads;
  FileSink directSink(stdout);
  JoinedOutput directOut(directSink, run.separator);
  int status = RunBatch(sizes, kExitOk, run, [&](size_t i) {
    const Job &job = jobs[i];
    BatchResult r;
    r.entry.path = job.input;
    ConvertStats stats;
    stats.measure = report != nullptr;
    int exit = kExitOk;
    {
      MessagesOf gather(&r.entry.message);
      if (!job.failure.empty()) {
        Complain(job.input, job.failure);
        exit = kExitFile;
      } else if (!toFiles) {
        r.entry.output = kStdinName;
        if (direct) {
          directOut.NextDocument();
          exit = ConvertToStream(api, o, job.input, inputs, directOut, &stats);
          if (!directSink.Finish()) {
            Complain(kStdoutDescription, "cannot write: " + WriteError(directSink));
            exit = Worse(exit, kExitFile);
          }
        } else {
          StringSink held;
          exit = ConvertToStream(api, o, job.input, inputs, held, &stats);
          r.standardOutput = held.Take();
        }
      } else {
        std::string why;
        if (outDir && !MakeMirroredFolders(*outDir, targets[i], &why)) {
          Complain(targets[i], "cannot write: " + why);
          exit = kExitFile;
        } else {
          exit = ConvertToFile(api, o, job.input, inputs, targets[i], &stats);
          if (exit == kExitOk || exit == kExitDamaged)
            r.entry.output = targets[i];
        }
      }
    }
    r.entry.exitStatus = exit;
    r.entry.status = StatusOf(exit);
    r.entry.bytesIn = stats.bytesIn;
    r.entry.sha256In = stats.sha256In;
    r.entry.characters = stats.characters;
    r.entry.paragraphs = stats.paragraphs;
    if (r.entry.output) {
      r.entry.bytesOut = stats.bytesOut;
      r.entry.sha256Out = stats.sha256Out;
    }
    return r;
  });

  if (report) {
    std::string error;
    if (std::ferror(report->stream()) || !report->Commit(&error)) {
      Complain(*o.report, "cannot write: " + (error.empty() ? LastSystemError() : error));
      status = Worse(status, kExitFile);
    }
  }
  return status;
}

// ---- main ------------------------------------------------------------------------------------

int Run(const Options &o) {
  const std::string path = FilterPath(o);
  std::string error;
  std::unique_ptr<FilterLibrary> library = FilterLibrary::Load(path, &error);
  if (!library || !library->api().CanRunStreams()) {
    Complain("", library ? path + ": not a complete filter library" : error);
    return kExitFile;
  }
  const FilterApi &api = library->api();

  int status = kExitOk;
  auto note = [&status](int s) { status = Worse(status, s); };

  if (o.info) {
    PrintFilterInfo(api, path);
    for (const std::string &input : o.inputs)
      note(PrintDocumentInfo(api, input));
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
      Complain(kStdoutDescription, std::string("cannot write: ") + std::strerror(errno));
      return kExitFile;
    }
    return status;
  }

  if (o.batch())
    return RunBatchOf(api, o);

  InputFiles inputs;
  for (const std::string &input : o.inputs)
    inputs.Add(input == kStdinName ? kStdinDescription : input,
               input == kStdinName ? RegularFileIdentity(StandardStream::Input)
                                   : RegularFileIdentity(input));

  const std::string &input = o.inputs.front();
  if (!o.output)
    return ConvertToStdout(api, o, input, inputs);
  std::error_code ec;
  if (std::filesystem::is_directory(PathOf(*o.output), ec))
    return ConvertToFile(api, o, input, inputs, OutputPathIn(*o.output, input, o.format));
  return ConvertToFile(api, o, input, inputs, *o.output);
}

// The converter's version, and the filter library it loads with its build.
int PrintVersion(const Options &o) {
  std::printf("%s %s\n", kProgram, EWPCONV_VERSION);
  const std::string path = FilterPath(o);
  std::string error;
  std::unique_ptr<FilterLibrary> library = FilterLibrary::Load(path, &error);
  if (!library) {
    std::printf("filter: none loaded\n");
    Complain("", error);
    return kExitFile;
  }
  std::printf("filter: %s, built %s %s\n", path.c_str(),
              InfoText(library->api(), EWP_INFO_BUILD_DATE, EWP_BUILD_DATE_SIZE).c_str(),
              InfoText(library->api(), EWP_INFO_BUILD_TIME, EWP_BUILD_TIME_SIZE).c_str());
  return kExitOk;
}

// Two inputs that would write the same output file (names that differ only
// in case are one file on Windows).
std::optional<std::string> CollidingOutput(const Options &o) {
  std::map<std::string, const std::string *> seen;
  for (const std::string &input : o.inputs) {
    const std::string out = Utf8Of(PathOf(OutputPathIn(".", input, o.format)).filename());
    const auto [at, added] = seen.emplace(FileNameKey(out), &input);
    if (!added)
      return *at->second + " and " + input + " would both be written to " + out;
  }
  return std::nullopt;
}

} // namespace

int main(int argc, char **argv) {
#if defined(_WIN32)
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  Options options;
  std::string error;
  if (!ParseArguments(Utf8Arguments(argc, argv), &options, &error)) {
    Complain("", error);
    std::fprintf(stderr, "Try '%s --help' for more information.\n", kProgram);
    return kExitUsage;
  }
  if (options.help) {
    std::fwrite(kUsage.data(), 1, kUsage.size(), stdout);
    return std::fflush(stdout) == 0 ? kExitOk : kExitFile;
  }
  if (options.version) {
    const int status = PrintVersion(options);
    return std::fflush(stdout) == 0 ? status : kExitFile;
  }
  if (options.output && options.inputs.size() > 1 && !options.recursive && !options.filesFrom) {
    if (const std::optional<std::string> twice = CollidingOutput(options)) {
      Complain("", *twice);
      return kExitUsage;
    }
  }
  InstallInterruptCleanup();
  return Run(options);
}
