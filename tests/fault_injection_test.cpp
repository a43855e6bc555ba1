// Fault injection in SQLite's manner. For each example document and each seed
// document: fail the Nth allocation, the Nth lock, the Nth host Read, Seek and
// Tell, once only and from then on, for N from 1 until the fault no longer
// fires; and read with every short-read schedule of 1 to 7 bytes. Every run
// must end in a defined state (the rules of fuzz/stream_life.h: each read
// returns, its calls are bounded, the end arrives, nothing is called after it
// or during teardown, no block is left), a fault that never fired must change
// nothing, and a short-read schedule must give exactly the calls and places of
// whole reads. A Seek failing from the Nth on, at every host read size, may
// cost text but must never deliver a byte from another place than the one the
// input stands at.
//
// The host-file faults go through the library as a host loads it (the DLL
// under Wine), the heap faults through the linked test build, whose heap
// layer can fail. Under Wine the sweep is smaller: fewer documents and call
// numbers.
#include "fuzz/seed_documents.h"
#include "fuzz/stream_life.h"
#include "platform/heap_faults.h"

#include "host/core/filter_api.h"
#include "host/core/host_file.h"
#include "host/document/doc_bytes.h"
#include "host/testing/faulty_file.h"
#include "host/testing/stream_driver.h"
#include "support/linked_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace faults = ewp::platform::faults;
using ewpcheck::Life;
using ewpcheck::LifeOptions;
using ewpcheck::NamedDocument;
using ewphost::CallFault;
using ewphost::FaultyFile;
using ewphost::FaultyFileOptions;

#if defined(_WIN32)
constexpr size_t kMaxSeedDocuments = 4;
constexpr uint32_t kMaxCallNumber = 6;
#else
constexpr size_t kMaxSeedDocuments = SIZE_MAX;
constexpr uint32_t kMaxCallNumber = UINT32_MAX;
#endif
constexpr uint32_t kLongestShortRead = 7;

std::vector<NamedDocument> Documents() {
  const std::string examples =
      (std::filesystem::path(EWP_FUZZ_DIR).parent_path() / "examples").string();
  std::vector<NamedDocument> docs = ewpcheck::ExampleDocuments(examples);
  std::vector<NamedDocument> seeds = ewpcheck::SeedDocuments();
  seeds.resize(std::min(seeds.size(), kMaxSeedDocuments));
  docs.insert(docs.end(), seeds.begin(), seeds.end());
  return docs;
}

// A host that stops at every paragraph break, so that a document is read in
// many calls and every fault point lies between some of them.
LifeOptions StopAtEveryBreak() {
  LifeOptions o;
  o.answer = [](uint64_t) { return EWP_BREAK_STOP; };
  o.rememberPlaces = true;
  return o;
}

struct FileCounts {
  uint32_t reads = 0, seeks = 0, tells = 0;
};

class FaultSweep : public ::testing::Test {
protected:
  void SetUp() override {
    std::string error;
    library_ = ewphost::FilterLibrary::Load(EWPFILTER_LIBRARY_FILE, &error);
    ASSERT_TRUE(library_) << error;
    documents_ = Documents();
    ASSERT_FALSE(documents_.empty());
  }

  // One life of `doc` over a faulty file; *counts gets the file's calls.
  Life Live(const ewphost::FilterApi &api, const NamedDocument &doc, FaultyFileOptions fileOptions,
            const LifeOptions &options, FileCounts *counts = nullptr) {
    FaultyFile file(doc.bytes, std::move(fileOptions));
    Life life =
        ewpcheck::LiveStream(api, file.host(), static_cast<uint32_t>(doc.bytes.size()), options);
    if (counts)
      *counts = {file.reads(), file.seeks(), file.tells()};
    return life;
  }

  static void ExpectDefined(const Life &life, const std::string &label) {
    std::vector<std::string> failures;
    ewpcheck::CheckLife(life, label, &failures);
    for (const std::string &f : failures)
      ADD_FAILURE() << f;
  }

  static void ExpectSameReads(const Life &expected, const Life &actual, const std::string &label) {
    ASSERT_EQ(actual.reads.size(), expected.reads.size()) << label;
    for (size_t i = 0; i < expected.reads.size(); ++i) {
      EXPECT_EQ(ewpcheck::DescribeDifference(expected.reads[i].events, actual.reads[i].events), "")
          << label << ", read " << i + 1;
      EXPECT_EQ(actual.reads[i].after, expected.reads[i].after) << label << ", read " << i + 1;
    }
    ASSERT_EQ(actual.places.size(), expected.places.size()) << label;
    for (size_t i = 0; i < expected.places.size(); ++i) {
      EXPECT_EQ(actual.places[i].position, expected.places[i].position) << label;
      EXPECT_TRUE(actual.places[i].save == expected.places[i].save) << label << ", place " << i + 1;
    }
  }

  // Fails the Nth call for N = 1 .. calls + 1 (at most kMaxCallNumber), once
  // and from then on; `arm` sets the fault up for one life.
  void Sweep(const ewphost::FilterApi &api, const NamedDocument &doc, const Life &clean,
             const char *what, uint32_t calls,
             const std::function<void(CallFault, FaultyFileOptions *, LifeOptions *)> &arm) {
    const uint32_t last = std::min(calls + 1, kMaxCallNumber);
    for (bool persists : {false, true}) {
      for (uint32_t n = 1; n <= last; ++n) {
        const CallFault fault = persists ? CallFault::From(n) : CallFault::Once(n);
        FaultyFileOptions f;
        LifeOptions o = StopAtEveryBreak();
        arm(fault, &f, &o);
        const std::string label = doc.name + ": failing " + what + " " + std::to_string(n) +
                                  (persists ? " and on" : " once");
        const Life life = Live(api, doc, f, o);
        ExpectDefined(life, label);
        if (n > calls)
          ExpectSameReads(clean, life, label + " (never fired)");
      }
    }
  }

  std::unique_ptr<ewphost::FilterLibrary> library_;
  std::vector<NamedDocument> documents_;
};

TEST_F(FaultSweep, FailingHostCallsEndInADefinedState) {
  const ewphost::FilterApi &api = library_->api();
  for (const NamedDocument &doc : documents_) {
    FileCounts counts;
    const Life clean = Live(api, doc, {}, StopAtEveryBreak(), &counts);
    ExpectDefined(clean, doc.name + ": no fault");
    Sweep(api, doc, clean, "Read", counts.reads,
          [](CallFault c, FaultyFileOptions *f, LifeOptions *) { f->readFault = c; });
    Sweep(api, doc, clean, "Seek", counts.seeks,
          [](CallFault c, FaultyFileOptions *f, LifeOptions *) { f->seekFault = c; });
    Sweep(api, doc, clean, "Tell", counts.tells,
          [](CallFault c, FaultyFileOptions *f, LifeOptions *) { f->tellFault = c; });
  }
}

// A host that notes, with every character, tab and special character it
// receives, the input position at that moment: just past the byte that stands
// for it. Every read stops at the first paragraph break.
struct Delivery {
  int32_t slot;
  uint32_t code;
  uint32_t after; // the input position when it arrived
};

class PlaceWatcher {
public:
  PlaceWatcher(const ewphost::FilterApi &api, HostFile *file) : stream_(api, file) {}

  // Reads the whole document; false when the stream could not run or did not
  // end within `maxReads` read calls. A refused document delivers nothing.
  bool Run(uint32_t maxReads) {
    if (!stream_.ok())
      return false;
    const ewphost::FilterApi &api = stream_.api();
    FilterProc *proc = stream_.proc();
    api.setSoRtn(EWP_SLOT_CHAR_OUT, reinterpret_cast<SoRoutine>(&OnChar), proc);
    api.setSoRtn(EWP_SLOT_SPECIAL_OUT, reinterpret_cast<SoRoutine>(&OnSpecial), proc);
    api.setSoRtn(EWP_SLOT_BREAK_OUT, reinterpret_cast<SoRoutine>(&OnBreak), proc);
    api.setUser(reinterpret_cast<uintptr_t>(this), 0, proc);
    if (stream_.open(nullptr) != 0)
      return true;
    stream_.section();
    for (uint32_t i = 0; i < maxReads && !ended_; ++i)
      stream_.read();
    return ended_;
  }

  const std::vector<Delivery> &delivered() const { return delivered_; }

private:
  static PlaceWatcher *From(uintptr_t user1) { return reinterpret_cast<PlaceWatcher *>(user1); }
  void Note(int32_t slot, uint32_t code) { delivered_.push_back({slot, code, stream_.tell()}); }

  static int32_t EWP_CALL OnChar(uint32_t ch, uintptr_t user1, uintptr_t) {
    From(user1)->Note(EWP_SLOT_CHAR_OUT, ch);
    return 0;
  }
  static int32_t EWP_CALL OnSpecial(uint32_t code, uintptr_t user1, uintptr_t) {
    From(user1)->Note(EWP_SLOT_SPECIAL_OUT, code);
    return 0;
  }
  static int32_t EWP_CALL OnBreak(uint32_t type, uint32_t, uintptr_t user1, uintptr_t) {
    if (type == EWP_BREAK_END)
      From(user1)->ended_ = true;
    return EWP_BREAK_STOP;
  }

  ewphost::Stream stream_;
  std::vector<Delivery> delivered_;
  bool ended_ = false;
};

// "" when the byte before each delivery's position is the byte that stands
// for it in `document`, else the first delivery that came from elsewhere.
std::string FirstMisplaced(const std::vector<uint8_t> &document,
                           const std::vector<Delivery> &delivered) {
  for (size_t i = 0; i < delivered.size(); ++i) {
    const Delivery &d = delivered[i];
    int byte = -1; // no byte stands for an unknown special
    if (d.slot == EWP_SLOT_CHAR_OUT)
      byte = static_cast<int>(d.code);
    else if (d.code == EWP_SPECIAL_TAB)
      byte = ewphost::kTabByte;
    else if (d.code == EWP_SPECIAL_CHAR)
      byte = ewphost::kSpecialPageBreak; // the type byte of its record
    const bool inside = d.after >= 1 && d.after <= document.size();
    if (!inside || document[d.after - 1] != byte) {
      return "delivery " + std::to_string(i + 1) + " (" + ewphost::SlotName(d.slot) + " " +
             std::to_string(d.code) + ") before position " + std::to_string(d.after);
    }
  }
  return "";
}

// A host whose Seek fails from some call on may lose part of the document,
// but every character it does receive is the document's own byte, read from
// where the input says it stands.
TEST_F(FaultSweep, FailingSeeksNeverDeliverBytesFromElsewhere) {
  const ewphost::FilterApi &api = library_->api();
  for (const NamedDocument &doc : documents_) {
    const uint32_t maxReads = ewpcheck::DefaultMaxReads(static_cast<uint32_t>(doc.bytes.size()));
    for (uint32_t size : ewphost::kReadSizes) {
      const std::string name = doc.name + ", " + ewphost::ReadSizeName(size);
      FaultyFile cleanFile(doc.bytes, FaultyFileOptions::ReadingBy(size));
      PlaceWatcher clean(api, cleanFile.host());
      ASSERT_TRUE(clean.Run(maxReads)) << name;
      ASSERT_EQ(FirstMisplaced(doc.bytes, clean.delivered()), "") << name << ", no fault";

      const uint32_t last = std::min(cleanFile.seeks(), kMaxCallNumber);
      for (uint32_t n = 1; n <= last; ++n) {
        const std::string label = name + ": Seek " + std::to_string(n) + " and on fail";
        FaultyFileOptions f = FaultyFileOptions::ReadingBy(size);
        f.seekFault = CallFault::From(n);
        ExpectDefined(Live(api, doc, f, StopAtEveryBreak()), label);

        FaultyFile file(doc.bytes, f);
        PlaceWatcher watcher(api, file.host());
        EXPECT_TRUE(watcher.Run(maxReads)) << label;
        EXPECT_EQ(FirstMisplaced(doc.bytes, watcher.delivered()), "") << label;
      }
    }
  }
}

TEST_F(FaultSweep, FailingAllocationsAndLocksEndInADefinedState) {
  const ewphost::FilterApi &api = ewptest::LinkedApi();
  for (const NamedDocument &doc : documents_) {
    LifeOptions countOnly = StopAtEveryBreak();
    countOnly.countHeap = true;
    faults::ResetCounts();
    const Life clean = Live(api, doc, {}, countOnly);
    const faults::HeapCounts counts = faults::Counts();
    ExpectDefined(clean, doc.name + ": no fault");
    ASSERT_EQ(counts.allocs, 2u) << "a stream takes its two blocks and no more";

    auto heapFault = [](bool alloc) {
      return [alloc](CallFault c, FaultyFileOptions *, LifeOptions *o) {
        o->countHeap = true;
        o->beforeAlloc = [alloc, c] {
          if (alloc)
            faults::FailAlloc(c.atCall, c.fromThenOn);
          else
            faults::FailLock(c.atCall, c.fromThenOn);
        };
        o->afterTeardown = [] { faults::Clear(); };
      };
    };
    Sweep(api, doc, clean, "allocation", counts.allocs, heapFault(true));
    Sweep(api, doc, clean, "lock", counts.locks, heapFault(false));
  }
}

TEST_F(FaultSweep, EveryShortReadScheduleGivesTheCallsOfWholeReads) {
  const ewphost::FilterApi &api = library_->api();
  for (const NamedDocument &doc : documents_) {
    for (bool stopping : {false, true}) {
      LifeOptions o = stopping ? StopAtEveryBreak() : LifeOptions{};
      o.rememberPlaces = stopping;
      const Life whole = Live(api, doc, {}, o);
      ExpectDefined(whole, doc.name + ": whole reads");
      for (uint32_t size = 1; size <= kLongestShortRead; ++size) {
        FaultyFileOptions f;
        f.readSizes = {size};
        const std::string label = doc.name + ": reads of " + std::to_string(size) + " bytes" +
                                  (stopping ? ", stopping at every break" : "");
        const Life life = Live(api, doc, f, o);
        ExpectDefined(life, label);
        ExpectSameReads(whole, life, label);
      }
    }
  }
}

} // namespace
