#include "tools/ewpconv/convert.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "host/convert/convert_document.h"
#include "host/convert/digest_sink.h"
#include "host/core/atomic_output.h"
#include "host/core/drive.h"
#include "host/core/host_file.h"
#include "host/core/sha256.h"
#include "host/core/utf8_path.h"
#include "host/document/document_check.h"
#include "host/document/record_walk.h"
#include "tools/ewpconv/common.h"
#include "tools/ewpconv/inputs.h"

namespace ewpconv {

using namespace ewphost;

namespace {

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
            OutputSink &out, ConvertStats *stats, StreamRecords *records) {
  DocumentCheck check;
  if (!Admit(o, input, file, &check))
    return kExitRefused;
  DocumentInfo info;
  info.title = TitleOf(input);
  info.charset = o.charset;
  const ConvertResult converted =
      ConvertDocument(api, file.host(), {o.format, o.width, records}, info, out);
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

} // namespace

std::string OutputPathIn(const std::string &dir, const std::string &input, Format format) {
  std::filesystem::path name =
      input == kStdinName ? std::filesystem::path(kStdinTitle) : PathOf(input).filename();
  name.replace_extension(PathOf(std::string(InfoOf(format).extension)));
  return Utf8Of(PathOf(dir) / name);
}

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

std::string WriteError(const FileSink &sink) {
  return sink.failure() != 0 ? std::strerror(sink.failure()) : "write error";
}

int ConvertToStream(const FilterApi &api, const Options &o, const std::string &input,
                    const InputFiles &inputs, OutputSink &out, ConvertStats *stats,
                    StreamRecords *records) {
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
    status = Convert(api, o, input, *file, held, stats, records);
    if (status == kExitOk)
      out.Write(held.text());
  } else {
    status = Convert(api, o, input, *file, sink, stats, records);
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
                  const InputFiles &inputs, const std::string &target, ConvertStats *stats,
                  StreamRecords *records) {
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
  const int status = Convert(api, o, input, *file, into, stats, records);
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

} // namespace ewpconv
