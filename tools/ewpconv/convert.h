// Converting one input of ewpconv, to standard output or into a file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/convert/output_sink.h"
#include "host/core/file_identity.h"
#include "host/core/filter_api.h"
#include "tools/ewpconv/options.h"

namespace ewpconv {

using ewphost::FileSink;
using ewphost::FilterApi;
using ewphost::InputFiles;
using ewphost::OutputSink;

// What a batch report tells of one conversion, where it is known.
struct ConvertStats {
  // Only a report shows the sizes and digests of input and output; hashing
  // them costs more than the rest of the conversion.
  bool measure = false;
  std::optional<uint64_t> bytesIn, bytesOut, characters, paragraphs;
  std::optional<std::string> sha256In, sha256Out;
};

// Where the output of `input` goes inside directory `dir`.
std::string OutputPathIn(const std::string &dir, const std::string &input, Format format);

// Two inputs that would write the same output file (names that differ only
// in case are one file on Windows): what to tell of them.
std::optional<std::string> CollidingOutput(const Options &o);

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

// What went wrong with a sink's writes.
std::string WriteError(const FileSink &sink);

// Converts into `out`, which goes to standard output; the caller finishes it.
// `records`, when given, lends the stream its state record (a batch's).
int ConvertToStream(const FilterApi &api, const Options &o, const std::string &input,
                    const InputFiles &inputs, OutputSink &out, ConvertStats *stats = nullptr,
                    ewphost::StreamRecords *records = nullptr);

int ConvertToStdout(const FilterApi &api, const Options &o, const std::string &input,
                    const InputFiles &inputs);

// Converts into the file `target`, which appears only when all went well.
int ConvertToFile(const FilterApi &api, const Options &o, const std::string &input,
                  const InputFiles &inputs, const std::string &target,
                  ConvertStats *stats = nullptr, ewphost::StreamRecords *records = nullptr);

} // namespace ewpconv
