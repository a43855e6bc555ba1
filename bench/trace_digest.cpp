// What a host can see of a filter library, as digests, so that two builds
// can be compared: every host routine call with its arguments and the input
// position VwStreamTell gives from inside that routine, every HostFile call,
// the position and save area after every read call, and returns to some of
// the places where reads stopped, each with the reads that follow.
//
//   ewpbench_trace LIBRARY DOCUMENT...
//
// For each document, host read size and stop pattern it prints one line:
// the document, the read size, the pattern, the digest and the number of
// routine calls. scripts/compare-decoders runs it over two builds: a change
// meant to be invisible to hosts must leave every line as it was.
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "host/core/event.h"
#include "host/core/filter_api.h"
#include "host/core/host_file.h"
#include "host/testing/faulty_file.h"
#include "host/testing/stream_driver.h"

namespace {

using ewphost::Event;
using ewphost::FaultyFile;
using ewphost::FaultyFileOptions;
using ewphost::SaveArea;
using ewphost::Stream;

// FNV-1a over everything seen, 64 bits.
class Digest {
public:
  void Add(const std::string &s) {
    for (unsigned char c : s) {
      hash_ ^= c;
      hash_ *= 1099511628211ull;
    }
  }
  uint64_t value() const { return hash_; }

private:
  uint64_t hash_ = 14695981039346656037ull;
};

std::string Hex(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s;
  for (uint8_t b : bytes) {
    s += kDigits[b >> 4];
    s += kDigits[b & 15];
  }
  return s;
}

// Answers the paragraph break with this index: 0 never stops, N stops at
// every Nth.
struct Watcher {
  Stream *stream = nullptr;
  Digest *digest = nullptr;
  uint32_t stopEvery = 0;
  uint64_t breaks = 0;
  uint64_t calls = 0;
  bool ended = false;

  void Note(const Event &e) {
    ++calls;
    digest->Add(ewphost::FormatEvent(e) + " @" + std::to_string(stream->tell()) + "\n");
  }
};

Watcher &Of(uintptr_t user1) { return *reinterpret_cast<Watcher *>(user1); }

int32_t EWP_CALL OnChar(uint32_t ch, uintptr_t u1, uintptr_t) {
  Of(u1).Note(ewphost::ev::CharOut(ch));
  return 0;
}
int32_t EWP_CALL OnSpecial(uint32_t code, uintptr_t u1, uintptr_t) {
  Of(u1).Note(ewphost::ev::SpecialOut(code));
  return 0;
}
int32_t EWP_CALL OnHeight(uint32_t height, uintptr_t u1, uintptr_t) {
  Of(u1).Note(ewphost::ev::CharHeightOut(height));
  return 0;
}
int32_t EWP_CALL OnTabStop(const TabStopRecord *t, uintptr_t u1, uintptr_t) {
  Of(u1).Note(ewphost::ev::TabStopOut(t->type, t->alignChar, t->reserved, t->position));
  return 0;
}
int32_t EWP_CALL OnBreak(uint32_t type, uint32_t second, uintptr_t u1, uintptr_t) {
  Watcher &w = Of(u1);
  w.Note(ewphost::ev::BreakOut(type, second));
  if (type == EWP_BREAK_END) {
    w.ended = true;
    return 0;
  }
  const uint64_t index = w.breaks++;
  return w.stopEvery != 0 && index % w.stopEvery == 0 ? EWP_BREAK_STOP : 0;
}
int32_t EWP_CALL OnSection(uint32_t a, uint32_t b, uint32_t c, uintptr_t u1, uintptr_t) {
  Of(u1).Note(ewphost::ev::SectionOut(a, b, c));
  return 0;
}
int32_t EWP_CALL OnMarkBegin(uint32_t id, uint32_t position, uint32_t third, uintptr_t u1,
                             uintptr_t) {
  Of(u1).Note(ewphost::ev::MarkBegin(position, id, third));
  return 0;
}
int32_t EWP_CALL OnMarkEnd(uint32_t id, int32_t second, uintptr_t u1, uintptr_t) {
  Of(u1).Note(ewphost::ev::MarkEnd(id, second));
  return 0;
}
int32_t EWP_CALL OnFormat(uint32_t code, int32_t a, int32_t b, int32_t c, uintptr_t u1, uintptr_t) {
  Of(u1).Note(ewphost::ev::FormatOut(code, a, b, c));
  return 0;
}

void Install(const ewphost::FilterApi &api, Stream &stream, Watcher *w) {
  FilterProc *p = stream.proc();
  const std::pair<int32_t, SoRoutine> routines[] = {
      {EWP_SLOT_CHAR_OUT, reinterpret_cast<SoRoutine>(&OnChar)},
      {EWP_SLOT_SPECIAL_OUT, reinterpret_cast<SoRoutine>(&OnSpecial)},
      {EWP_SLOT_CHAR_HEIGHT_OUT, reinterpret_cast<SoRoutine>(&OnHeight)},
      {EWP_SLOT_TAB_STOP_OUT, reinterpret_cast<SoRoutine>(&OnTabStop)},
      {EWP_SLOT_BREAK_OUT, reinterpret_cast<SoRoutine>(&OnBreak)},
      {EWP_SLOT_SECTION_OUT, reinterpret_cast<SoRoutine>(&OnSection)},
      {EWP_SLOT_MARK_BEGIN, reinterpret_cast<SoRoutine>(&OnMarkBegin)},
      {EWP_SLOT_MARK_END, reinterpret_cast<SoRoutine>(&OnMarkEnd)},
      {EWP_SLOT_FORMAT_OUT, reinterpret_cast<SoRoutine>(&OnFormat)},
  };
  for (const auto &[slot, routine] : routines)
    api.setSoRtn(slot, routine, p);
  api.setUser(reinterpret_cast<uintptr_t>(w), 0, p);
}

void AddFileCalls(FaultyFile &file, Digest *d) {
  for (const ewphost::FileCall &c : file.log())
    d->Add("file " + std::to_string(c.kind) + " " + std::to_string(c.position) + " " +
           std::to_string(c.a) + " " + std::to_string(c.b) + " " + std::to_string(c.failed) + "\n");
  file.ClearLog();
}

// After a read: its status, the position, the save area, the file's calls.
void AddRead(int16_t status, Stream &stream, FaultyFile &file, Digest *d) {
  SaveArea save;
  stream.getData(save);
  d->Add("read " + std::to_string(status) + " at " + std::to_string(stream.tell()) + " save " +
         Hex(save) + "\n");
  AddFileCalls(file, d);
}

inline constexpr size_t kMaxPlaces = 6; // returned to per life
inline constexpr uint32_t kReadsAfterReturn = 3;
inline constexpr size_t kLargeDocument = 200000; // fewer read sizes above this

// One life: open, section, reads to the end (remembering some places),
// then a return to each place on a fresh stream.
uint64_t Life(const ewphost::FilterApi &api, const std::vector<uint8_t> &doc, uint32_t size,
              uint32_t stopEvery, Digest *d) {
  std::vector<SaveArea> places;
  uint64_t calls = 0;
  {
    FaultyFile file(doc, FaultyFileOptions::ReadingBy(size));
    Stream stream(api, file.host());
    if (!stream.ok())
      return 0;
    Watcher w{&stream, d, stopEvery};
    Install(api, stream, &w);
    d->Add("open " + std::to_string(stream.open(nullptr)) + "\n");
    d->Add("section " + std::to_string(stream.section()) + "\n");
    AddFileCalls(file, d);
    const uint64_t maxReads = doc.size() * 2 + 100;
    for (uint64_t reads = 0; !w.ended && reads < maxReads; ++reads) {
      AddRead(stream.read(), stream, file, d);
      if (stopEvery != 0 && places.size() < kMaxPlaces && reads % 5 == 0) {
        d->Add("tell " + std::to_string(stream.tellIntoProc()) + "\n");
        places.emplace_back();
        stream.getData(places.back());
        AddFileCalls(file, d);
      }
    }
    calls = w.calls;
  }
  for (const SaveArea &place : places) {
    FaultyFile file(doc, FaultyFileOptions::ReadingBy(size));
    Stream stream(api, file.host());
    Watcher w{&stream, d, 1};
    Install(api, stream, &w);
    stream.open(nullptr);
    stream.section();
    file.ClearLog();
    stream.setData(place);
    d->Add("seek " + std::to_string(stream.seek()) + "\n");
    AddFileCalls(file, d);
    for (uint32_t r = 0; r < kReadsAfterReturn && !w.ended; ++r)
      AddRead(stream.read(), stream, file, d);
    calls += w.calls;
  }
  return calls;
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: ewpbench_trace LIBRARY DOCUMENT...\n");
    return 2;
  }
  std::string error;
  const auto library = ewphost::FilterLibrary::Load(argv[1], &error);
  if (!library) {
    std::fprintf(stderr, "ewpbench_trace: %s\n", error.c_str());
    return 1;
  }
  for (int a = 2; a < argc; ++a) {
    std::vector<uint8_t> doc;
    if (!ewphost::ReadFileBytes(argv[a], &doc, &error)) {
      std::fprintf(stderr, "ewpbench_trace: %s\n", error.c_str());
      return 1;
    }
    std::vector<uint32_t> sizes(std::begin(ewphost::kReadSizes), std::end(ewphost::kReadSizes));
    if (doc.size() > kLargeDocument)
      sizes = {0, 7};
    for (uint32_t size : sizes) {
      for (uint32_t stopEvery : {0u, 1u, 3u}) {
        Digest d;
        const uint64_t calls = Life(library->api(), doc, size, stopEvery, &d);
        std::printf("%s size %u stop %u: %016llx %llu\n", argv[a], size, stopEvery,
                    static_cast<unsigned long long>(d.value()),
                    static_cast<unsigned long long>(calls));
      }
    }
  }
  return 0;
}
