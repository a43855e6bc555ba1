// Fault injection in SQLite's manner. For each example document and each seed
// document: fail the Nth allocation, the Nth lock, the Nth host Read, Seek and
// Tell, once only and from then on, for N from 1 until the fault no longer
// fires; and read with every short-read schedule of 1 to 7 bytes. Every run
// must end in a defined state (the rules of fuzz/stream_life.h: each read
// returns, its calls are bounded, the end arrives, nothing is called after it
// or during teardown, no block is left), a fault that never fired must change
// nothing, and a short-read schedule must give exactly the calls and places of
// whole reads.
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
#include "host/testing/faulty_file.h"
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
