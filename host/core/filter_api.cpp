/*
 * Finds the filter's entries and wraps the two blocks of a stream. FilterLibrary::Load resolves
 * each exported name into one FilterApi, then builds a second from the table that the library's
 * getRtns fills. Stream copies a FilterApi, obtains a state record and then an input, and hands
 * them to the entries; while either is lacking, its methods do not call the filter. The entries
 * are plain pointers, so a loaded library must outlive every FilterApi copy and Stream made from
 * it.
 */
#include "host/core/filter_api.h"

#include <vector>

#include "host/core/stream_records.h"
#include "host/core/system_error.h"

#if defined(_WIN32)
#include <windows.h>

#include "host/core/utf8_path.h"
#else
#include <dlfcn.h>
#endif

namespace ewphost {

namespace {

// Nothing checks the cast: Fn must be the entry's real signature, or calling through it is
// undefined.
template <class Fn> Fn As(VwEntry entry) { return reinterpret_cast<Fn>(entry); }

// The entry of each exported name, and where it goes in a FilterApi.
struct ExportSlot {
  const char *name;
  // A plain function pointer per row lets one table fill fields of different types.
  void (*store)(FilterApi &api, VwEntry entry);
};

// Ties a name to its field in one place: EWP_EXPORT(VwGetInfo, getInfo) gives the text "VwGetInfo"
// and a function that casts an entry to the type of api.getInfo and stores it there.
#define EWP_EXPORT(name, field)                                                                    \
  {                                                                                                \
#name, [](FilterApi & api, VwEntry e) { api.field = As<decltype(api.field)>(e); }              \
  }
const ExportSlot kExports[] = {
    EWP_EXPORT(VwAllocProc, allocProc),
    EWP_EXPORT(VwDoSpecial, doSpecial),
    EWP_EXPORT(VwFreeProc, freeProc),
    EWP_EXPORT(VwGetData, getData),
    EWP_EXPORT(VwGetInfo, getInfo),
    EWP_EXPORT(VwGetRtns, getRtns),
    EWP_EXPORT(VwGetSectionData, getSectionData),
    EWP_EXPORT(VwLocalDown, localDown),
    EWP_EXPORT(VwLocalUp, localUp),
    EWP_EXPORT(VwSetData, setData),
    EWP_EXPORT(VwSetSectionData, setSectionData),
    EWP_EXPORT(VwSetSoRtn, setSoRtn),
    EWP_EXPORT(VwSetUser, setUser),
    EWP_EXPORT(VwStreamClose, streamClose),
    EWP_EXPORT(VwStreamOpen, streamOpen),
    EWP_EXPORT(VwStreamRead, streamRead),
    EWP_EXPORT(VwStreamReadRecord, streamReadRecord),
    EWP_EXPORT(VwStreamSection, streamSection),
    EWP_EXPORT(VwStreamSeek, streamSeek),
    EWP_EXPORT(VwStreamTell, streamTell),
};
#undef EWP_EXPORT
// kExportNames below copies 20 names by index, so the table must not be shorter.
static_assert(std::size(kExports) == 20);

void *OpenLibrary(const std::string &path, std::string *error) {
#if defined(_WIN32)
  HMODULE h = LoadLibraryW(Widen(path).c_str());
  if (h == nullptr && error != nullptr)
    *error = "cannot load " + path + ": " + LastSystemError();
  return reinterpret_cast<void *>(h);
#else
  // RTLD_NOW makes an unresolved function fail here instead of at some later call, and RTLD_LOCAL
  // keeps the library's symbols out of the lookups of libraries loaded afterwards.
  void *h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (h == nullptr && error != nullptr) {
    // Reading dlerror clears it, so the message is fetched once and kept.
    const char *reason = dlerror();
    *error =
        std::string("cannot load ") + path + ": " + (reason != nullptr ? reason : "unknown error");
  }
  return h;
#endif
}

void CloseLibrary(void *handle) {
#if defined(_WIN32)
  FreeLibrary(reinterpret_cast<HMODULE>(handle));
#else
  dlclose(handle);
#endif
}

VwEntry LookUp(void *handle, const char *name) {
#if defined(_WIN32)
  return reinterpret_cast<VwEntry>(GetProcAddress(reinterpret_cast<HMODULE>(handle), name));
#else
  return reinterpret_cast<VwEntry>(dlsym(handle, name));
#endif
}

} // namespace

// kExports stands earlier in the same source file, so it is initialised before this lambda reads
// it.
const std::array<const char *, 20> kExportNames = [] {
  std::array<const char *, 20> names{};
  for (size_t i = 0; i < names.size(); ++i)
    names[i] = kExports[i].name;
  return names;
}();

// The entries left out, such as getInfo and streamClose, are ones that Stream does not call.
bool FilterApi::CanRunStreams() const {
  return streamOpen && streamSection && streamRead && streamTell && streamSeek && getData &&
         setData && localUp && localDown && allocProc && freeProc && setUser && setSoRtn;
}

FilterApi FromEntryTable(VwGetRtnsFn getRtns) {
  FilterApi api;
  api.getRtns = getRtns;
  // Without getRtns all entries stay null, and CanRunStreams then answers false.
  if (getRtns == nullptr)
    return api;
  // The table starts out null, so an entry that getRtns does not fill stays null and CanRunStreams
  // can notice it.
  std::array<VwEntry, EWP_RTNS_MAX> table{};
  getRtns(table.data(), EWP_RTNS_MAX);
  api.streamOpen = As<VwStreamOpenFn>(table[EWP_RTN_STREAM_OPEN]);
  api.streamSection = As<VwStreamSectionFn>(table[EWP_RTN_STREAM_SECTION]);
  api.streamRead = As<VwStreamReadFn>(table[EWP_RTN_STREAM_READ]);
  api.streamTell = As<VwStreamTellFn>(table[EWP_RTN_STREAM_TELL]);
  api.streamSeek = As<VwStreamSeekFn>(table[EWP_RTN_STREAM_SEEK]);
  api.getInfo = As<VwGetInfoFn>(table[EWP_RTN_GET_INFO]);
  api.getData = As<VwGetDataFn>(table[EWP_RTN_GET_DATA]);
  api.setData = As<VwSetDataFn>(table[EWP_RTN_SET_DATA]);
  api.localUp = As<VwLocalUpFn>(table[EWP_RTN_LOCAL_UP]);
  api.localDown = As<VwLocalDownFn>(table[EWP_RTN_LOCAL_DOWN]);
  api.allocProc = As<VwAllocProcFn>(table[EWP_RTN_ALLOC_PROC]);
  api.freeProc = As<VwFreeProcFn>(table[EWP_RTN_FREE_PROC]);
  api.setUser = As<VwSetUserFn>(table[EWP_RTN_SET_USER]);
  api.setSoRtn = As<VwSetSoRtnFn>(table[EWP_RTN_SET_SO_RTN]);
  api.streamClose = As<VwNothingFn>(table[EWP_RTN_STREAM_CLOSE]);
  api.streamReadRecord = As<VwNothingFn>(table[EWP_RTN_STREAM_READ_RECORD]);
  api.doSpecial = As<VwNothingFn>(table[EWP_RTN_DO_SPECIAL]);
  return api;
}

// ---- FilterLibrary -----------------------------------------------------------

std::unique_ptr<FilterLibrary> FilterLibrary::Load(const std::string &path, std::string *error) {
  void *handle = OpenLibrary(path, error);
  if (handle == nullptr)
    return nullptr;
  // The private constructor rules out make_unique. Once handle_ is set, each return below that
  // drops lib also unloads the library.
  std::unique_ptr<FilterLibrary> lib(new FilterLibrary);
  lib->handle_ = handle;
  lib->path_ = path;
  std::string missing;
  // A missing name does not end the loop, so the error lists them all, separated by commas.
  for (const ExportSlot &slot : kExports) {
    VwEntry entry = LookUp(handle, slot.name);
    if (entry == nullptr)
      missing += (missing.empty() ? "" : ", ") + std::string(slot.name);
    slot.store(lib->exports_, entry);
  }
  if (!missing.empty()) {
    if (error != nullptr)
      *error = path + " lacks the entries " + missing;
    return nullptr; // the destructor unloads it
  }
  lib->api_ = FromEntryTable(lib->exports_.getRtns);
  // FromEntryTable does not fill these two, so they are taken from the exports.
  lib->api_.getSectionData = lib->exports_.getSectionData;
  lib->api_.setSectionData = lib->exports_.setSectionData;
  return lib;
}

FilterLibrary::~FilterLibrary() {
  if (handle_ != nullptr)
    CloseLibrary(handle_);
}

// Asks the library itself, so names outside kExports can be found too.
void *FilterLibrary::Symbol(const char *name) const {
  return reinterpret_cast<void *>(LookUp(handle_, name));
}

// ---- Stream ------------------------------------------------------------------

Stream::Stream(const FilterApi &api, HostFile *file, StreamRecords *records)
    : api_(api), file_(file), records_(records) {
  // Comes first because the constructor and Close call the entries without testing them for null.
  if (!api_.CanRunStreams()) {
    error_ = "the filter lacks entries a stream needs";
    return;
  }
  // The record has to exist before the input, since localUp is given it.
  proc_ = records_ != nullptr ? records_->Take() : api_.allocProc();
  if (proc_ == nullptr) {
    error_ = "VwAllocProc could not allocate a stream";
    return;
  }
  api_.localUp(file_, &input_, proc_);
  // The record is still held in this case; ok() is false, and Close gives the record back.
  if (input_ == nullptr)
    error_ = "VwLocalUp could not allocate the input";
}

Stream::~Stream() { Close(); }

// Releases in the reverse order of the constructor, the input before the record. Clearing each
// pointer makes a second call harmless. The record returns to where it came from, so a
// StreamRecords must outlive the streams that use it.
void Stream::Close() {
  if (input_ != nullptr) {
    api_.localDown(input_, &returned_);
    input_ = nullptr;
  }
  if (proc_ != nullptr) {
    if (records_ != nullptr)
      records_->Give(proc_);
    else
      api_.freeProc(proc_);
    proc_ = nullptr;
  }
}

int16_t Stream::open(FilterInfo *info) {
  return ok() ? api_.streamOpen(input_, 0, 0, info, proc_) : kNoStream;
}

int16_t Stream::section() { return ok() ? api_.streamSection(input_, proc_) : kNoStream; }

int16_t Stream::read() { return ok() ? api_.streamRead(input_, proc_) : kNoStream; }

uint32_t Stream::tell() {
  uint32_t pos = 0;
  if (ok())
    api_.streamTell(input_, &pos);
  return pos;
}

int16_t Stream::tellIntoProc() {
  // The resume position is the first word of the state record.
  return ok() ? api_.streamTell(input_, reinterpret_cast<uint32_t *>(proc_)) : kNoStream;
}

// Without a stream the area is zeroed, so the caller does not go on with bytes left from before.
void Stream::getData(SaveArea &out) {
  if (ok())
    api_.getData(out.data(), proc_);
  else
    out.fill(0);
}

void Stream::setData(const SaveArea &in) {
  if (ok())
    api_.setData(in.data(), proc_);
}

// There is no position to pass: the entry gets just the input and the state record, whose first
// word is the resume position.
int16_t Stream::seek() { return ok() ? api_.streamSeek(input_, proc_) : kNoStream; }

} // namespace ewphost
