// The filter as a host reaches it: a table of typed entries (from VwGetRtns
// of the linked library or of a loaded one), a loader for the shared library,
// and one stream with RAII over its two blocks.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "ewpfilter/ewpfilter.h"

namespace ewphost {

// Every entry of the filter. The table entries come from VwGetRtns; getRtns,
// getSectionData and setSectionData only from a library's exports (null when
// the table was the only source).
struct FilterApi {
  VwStreamOpenFn streamOpen = nullptr;
  VwStreamSectionFn streamSection = nullptr;
  VwStreamReadFn streamRead = nullptr;
  VwStreamTellFn streamTell = nullptr;
  VwStreamSeekFn streamSeek = nullptr;
  VwGetInfoFn getInfo = nullptr;
  VwGetDataFn getData = nullptr;
  VwSetDataFn setData = nullptr;
  VwLocalUpFn localUp = nullptr;
  VwLocalDownFn localDown = nullptr;
  VwAllocProcFn allocProc = nullptr;
  VwFreeProcFn freeProc = nullptr;
  VwSetUserFn setUser = nullptr;
  VwSetSoRtnFn setSoRtn = nullptr;
  VwNothingFn streamClose = nullptr;
  VwNothingFn streamReadRecord = nullptr;
  VwNothingFn doSpecial = nullptr;
  VwGetRtnsFn getRtns = nullptr;
  VwNothingFn getSectionData = nullptr;
  VwNothingFn setSectionData = nullptr;

  // True when every entry a stream needs is there.
  bool CanRunStreams() const;
};

// Fills the stream entries through VwGetRtns with a table of EWP_RTNS_MAX
// entries; keeps getRtns itself.
FilterApi FromEntryTable(VwGetRtnsFn getRtns);

// The 20 exported names, in export (alphabetical) order.
extern const std::array<const char *, 20> kExportNames;

// A loaded filter library: dlopen/dlsym, or LoadLibraryW/GetProcAddress.
class FilterLibrary {
public:
  // Loads `path` (UTF-8) and resolves every export. Null, with the reason in
  // *error, when the library cannot be loaded or lacks an export.
  static std::unique_ptr<FilterLibrary> Load(const std::string &path, std::string *error);
  ~FilterLibrary();
  FilterLibrary(const FilterLibrary &) = delete;
  FilterLibrary &operator=(const FilterLibrary &) = delete;

  // The entries as a host uses them: from the entry table, plus the exports
  // that stand in no table entry.
  const FilterApi &api() const { return api_; }
  // Every entry resolved by its exported name.
  const FilterApi &exports() const { return exports_; }
  // An exported symbol by name, or null.
  void *Symbol(const char *name) const;
  const std::string &path() const { return path_; }

private:
  FilterLibrary() = default;

  void *handle_ = nullptr;
  std::string path_;
  FilterApi api_;
  FilterApi exports_;
};

using SaveArea = std::array<uint8_t, EWP_SAVE_DATA_SIZE>;

// What a Stream method returns when the stream could not be set up.
inline constexpr int16_t kNoStream = INT16_MIN;

class StreamRecords;

// One stream: VwAllocProc and VwLocalUp on construction, VwLocalDown and
// VwFreeProc on destruction; with `records`, the state record is taken from
// there and given back instead (stream_records.h). A failed allocation
// leaves ok() false and every method harmless.
class Stream {
public:
  Stream(const FilterApi &api, HostFile *file, StreamRecords *records = nullptr);
  ~Stream();
  Stream(const Stream &) = delete;
  Stream &operator=(const Stream &) = delete;

  bool ok() const { return proc_ != nullptr && input_ != nullptr; }
  const std::string &error() const { return error_; }
  FilterProc *proc() const { return proc_; }
  LocalInput *input() const { return input_; }
  const FilterApi &api() const { return api_; }

  int16_t open(FilterInfo *info);
  int16_t section();
  int16_t read();
  // The input position (0 when there is no stream).
  uint32_t tell();
  // VwStreamTell into the state record: the resume position of the save area.
  int16_t tellIntoProc();
  void getData(SaveArea &out);
  void setData(const SaveArea &in);
  int16_t seek();

  // The HostFile that VwLocalDown gave back, once the stream has ended.
  HostFile *returnedFile() const { return returned_; }
  // Ends the stream now (the destructor then does nothing).
  void Close();

private:
  FilterApi api_;
  HostFile *file_;
  StreamRecords *records_;
  FilterProc *proc_ = nullptr;
  LocalInput *input_ = nullptr;
  HostFile *returned_ = nullptr;
  std::string error_;
};

} // namespace ewphost
