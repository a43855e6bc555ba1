/*
 * Gathers and prints what --info and --version report. For a document the answer is pieced
 * together from one open file: a check of its bytes, a drive of the filter into a listener whose
 * writer renders nothing, and a walk of the records from where the filter found the first one. The
 * check and the drive can disagree, so the closing line and the exit status weigh both. Reports go
 * to standard output, and problems are told through Complain.
 */
#include "tools/ewpconv/info.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "host/convert/listener.h"
#include "host/convert/writer.h"
#include "host/core/drive.h"
#include "host/core/host_file.h"
#include "host/document/document_check.h"
#include "host/document/record_walk.h"
#include "tools/ewpconv/common.h"
#include "tools/ewpconv/filter_path.h"
#include "tools/ewpconv/inputs.h"

#ifndef EWPCONV_VERSION
// A build that defines no version still compiles and prints this word in its place.
#define EWPCONV_VERSION "unknown"
#endif

namespace ewpconv {

using namespace ewphost;

namespace {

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

// The buffer is one byte longer than `size` and starts as zeros, so a text that fills all `size`
// bytes still ends in a NUL. Any result but 1 from getInfo gives "?".
std::string InfoText(const FilterApi &api, uint32_t id, size_t size) {
  std::vector<char> buffer(size + 1, '\0');
  if (api.getInfo(buffer.data(), id) != 1)
    return "?";
  return std::string(buffer.data());
}

// An empty result keeps a failed call apart from an item whose value is 0.
std::optional<uint16_t> InfoWord(const FilterApi &api, uint32_t id) {
  uint16_t value = 0;
  if (api.getInfo(&value, id) != 1)
    return std::nullopt;
  return value;
}

} // namespace

void PrintFilterInfo(const FilterApi &api, const std::string &path) {
  // The open fills in the format's name even for a document it refuses, so
  // an empty one tells it without a document at hand.
  FilterInfo info{};
  {
    // The stream reads through the file's host, so it is declared second and destroyed first.
    MemoryFile empty({});
    Stream probe(api, empty.host());
    if (probe.ok())
      probe.open(&info);
  }
  // Ends the name inside its array even if the filter filled every byte, as printf needs.
  info.name[EWP_FILTER_NAME_SIZE - 1] = '\0';
  std::printf("filter: %s\n", path.c_str());
  std::printf("  format: %s\n", info.name[0] ? info.name : "?");
  std::printf("  kind: %u\n", static_cast<unsigned>(info.kind));
  const std::optional<uint16_t> kinds = InfoWord(api, EWP_INFO_FILE_KIND_COUNT);
  std::string ids = "?";
  // A failed call or a count of 0 leaves "?". With a count of 2, ids 5 and 7 would print as "5 7".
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
  // The check has moved the position of the same stdio stream, so it is put back to the start
  // before the filter is driven.
  std::fseek(file->stream(), 0, SEEK_SET);
  NullWriter writer;
  Listener listener(writer, DocumentInfo{});
  const DriveResult result = DriveStream(api, file->host(), listener);
  listener.Finish();
  std::printf("%s:\n", input.c_str());
  // NoStream and Refused return from here, so the counts below are printed only for a drive that
  // got under way. Stalled and ReadLimit go on and report what was read.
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
  const ListenerStats s = listener.stats();
  const RecordWalk walk = WalkRecords(file->stream(), result.firstRecord);
  // All three must agree. If the check says Whole but the drive stopped at ReadLimit, this is
  // false: the end line then names the byte where reading ended, and the status is kExitDamaged.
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
  // Tested ahead of the completeness result, so a stall gives kExitRefused rather than
  // kExitDamaged.
  if (result.outcome == DriveResult::Outcome::Stalled) {
    Complain(input, "the filter stopped moving through the document");
    return kExitRefused;
  }
  // The filter may accept a file that the check does not; its counts are printed, but the status
  // is still a refusal.
  if (check.verdict == DocumentVerdict::NotADocument)
    return kExitRefused;
  return complete ? kExitOk : kExitDamaged;
}

// The version line comes before the library is looked for, so it is printed even when loading
// fails and the status is kExitFile.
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

} // namespace ewpconv
