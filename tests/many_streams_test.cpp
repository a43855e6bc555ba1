// Several streams at once: each must give exactly the calls it gives alone,
// whether their read calls are interleaved on one thread or each stream runs
// on a thread of its own (as hosts do). Nothing of one stream may leak into
// another: the filter keeps no state outside a stream's two blocks. The tsan
// preset runs this file under ThreadSanitizer.
#include "fuzz/seed_documents.h"
#include "fuzz/stream_life.h"

#include "host/core/filter_api.h"
#include "host/core/host_file.h"
#include "host/core/stream_records.h"
#include "host/testing/faulty_file.h"
#include "host/testing/recording_host.h"
#include "support/linked_filter.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using ewpcheck::Life;
using ewpcheck::LifeOptions;
using ewpcheck::NamedDocument;
using ewpcheck::ReadCall;

// Each stream stops at its own pattern of breaks, so that the streams' read
// calls fall at different places of their documents.
ewpcheck::BreakAnswer AnswersFor(size_t stream) {
  return
      [stream](uint64_t i) { return ((i + stream) % (1 + stream % 3)) == 0 ? EWP_BREAK_STOP : 0; };
}

Life Alone(const ewphost::FilterApi &api, const NamedDocument &doc, size_t stream) {
  ewphost::FaultyFile file(doc.bytes);
  LifeOptions o;
  o.answer = AnswersFor(stream);
  return ewpcheck::LiveStream(api, file.host(), static_cast<uint32_t>(doc.bytes.size()), o);
}

void ExpectSameReads(const std::vector<ReadCall> &alone, const std::vector<ReadCall> &together,
                     const std::string &label) {
  ASSERT_EQ(together.size(), alone.size()) << label;
  for (size_t i = 0; i < alone.size(); ++i) {
    EXPECT_EQ(ewpcheck::DescribeDifference(alone[i].events, together[i].events), "")
        << label << ", read " << i + 1;
    EXPECT_EQ(together[i].after, alone[i].after) << label << ", read " << i + 1;
  }
}

// The documents the streams read, every one different.
std::vector<NamedDocument> Documents() {
  std::vector<NamedDocument> docs;
  for (NamedDocument &d : ewpcheck::SeedDocuments())
    if (d.bytes.size() > 64)
      docs.push_back(std::move(d));
  return docs;
}

class ManyStreams : public ::testing::TestWithParam<bool> {
protected:
  void SetUp() override {
    if (GetParam()) {
      std::string error;
      library_ = ewphost::FilterLibrary::Load(EWPFILTER_LIBRARY_FILE, &error);
      ASSERT_TRUE(library_) << error;
      api_ = library_->api();
    } else {
      api_ = ewptest::LinkedApi();
    }
    documents_ = Documents();
    ASSERT_GE(documents_.size(), 4u);
    for (size_t i = 0; i < documents_.size(); ++i)
      alone_.push_back(Alone(api_, documents_[i], i));
  }

  std::unique_ptr<ewphost::FilterLibrary> library_;
  ewphost::FilterApi api_;
  std::vector<NamedDocument> documents_;
  std::vector<Life> alone_;
};

// One stream of the interleaved run, driven one read call at a time.
struct Interleaved {
  Interleaved(const ewphost::FilterApi &api, const NamedDocument &doc, size_t index,
              ewphost::StreamRecords *records = nullptr)
      : file(doc.bytes), stream(api, file.host(), records) {
    host.SetBreakScript(AnswersFor(index));
    host.Install(api.setSoRtn, api.setUser, stream.proc());
    open = stream.open(nullptr);
    stream.section();
    host.Clear();
  }

  void ReadOnce() {
    ReadCall r;
    r.before = stream.tell();
    const uint64_t ends = host.endBreaks();
    r.status = stream.read();
    r.after = stream.tell();
    r.ended = host.endBreaks() != ends;
    r.events = host.events();
    host.Clear();
    ended = r.ended;
    reads.push_back(std::move(r));
  }

  ewphost::FaultyFile file;
  ewphost::RecordingHost host;
  ewphost::Stream stream;
  int16_t open = 0;
  bool ended = false;
  std::vector<ReadCall> reads;
};

TEST_P(ManyStreams, InterleavedOnOneThreadEachGivesWhatItGivesAlone) {
  std::vector<std::unique_ptr<Interleaved>> streams;
  for (size_t i = 0; i < documents_.size(); ++i) {
    streams.push_back(std::make_unique<Interleaved>(api_, documents_[i], i));
    ASSERT_TRUE(streams.back()->stream.ok());
    ASSERT_EQ(streams.back()->open, alone_[i].openStatus);
    streams.back()->ended = streams.back()->open != 0;
  }
  // Round after round, one read of every stream not yet at its end.
  constexpr size_t kMaxRounds = 100000;
  for (size_t round = 0, running = streams.size(); running > 0; ++round) {
    ASSERT_LT(round, kMaxRounds);
    running = 0;
    for (auto &s : streams) {
      if (s->ended)
        continue;
      s->ReadOnce();
      running += s->ended ? 0 : 1;
    }
  }
  for (size_t i = 0; i < streams.size(); ++i)
    ExpectSameReads(alone_[i].reads, streams[i]->reads, documents_[i].name);
}

TEST_P(ManyStreams, OneStreamPerThreadEachGivesWhatItGivesAlone) {
  constexpr int kRounds = 3;
  std::vector<std::vector<Life>> lives(documents_.size());
  std::vector<std::thread> threads;
  for (size_t i = 0; i < documents_.size(); ++i) {
    threads.emplace_back([this, i, &lives] {
      for (int round = 0; round < kRounds; ++round)
        lives[i].push_back(Alone(api_, documents_[i], i));
    });
  }
  for (std::thread &t : threads)
    t.join();
  for (size_t i = 0; i < documents_.size(); ++i) {
    for (const Life &life : lives[i]) {
      std::vector<std::string> failures;
      ewpcheck::CheckLife(life, documents_[i].name, &failures);
      for (const std::string &f : failures)
        ADD_FAILURE() << f;
      ExpectSameReads(alone_[i].reads, life.reads, documents_[i].name + " on its thread");
    }
  }
}

// The save areas of a stream over `doc`, after the open and at the end.
std::array<ewphost::SaveArea, 2> SaveAreas(Interleaved &s, size_t limit) {
  std::array<ewphost::SaveArea, 2> areas;
  s.stream.getData(areas[0]);
  for (size_t reads = 0; s.open == 0 && !s.ended && reads < limit; ++reads)
    s.ReadOnce();
  s.stream.getData(areas[1]);
  return areas;
}

// A batch lends each stream a record that earlier streams used: whatever
// they left in it (tab stops, a mark, a record length) must not reach the
// next, neither its reads nor its save areas. Every document follows every
// other, and the record is reused.
TEST_P(ManyStreams, ARecordUsedBeforeGivesWhatAFreshOneGives) {
  std::vector<std::array<ewphost::SaveArea, 2>> fresh;
  for (size_t i = 0; i < documents_.size(); ++i) {
    Interleaved s(api_, documents_[i], i);
    fresh.push_back(SaveAreas(s, alone_[i].reads.size()));
  }
  ewphost::StreamRecords records(api_);
  const FilterProc *first = nullptr;
  for (size_t before = 0; before < documents_.size(); ++before) {
    for (size_t i = 0; i < documents_.size(); ++i) {
      if (i == before)
        continue;
      for (size_t doc : {before, i}) {
        const std::string label = documents_[doc].name + " after " + documents_[before].name;
        Interleaved s(api_, documents_[doc], doc, &records);
        ASSERT_TRUE(s.stream.ok());
        if (first == nullptr)
          first = s.stream.proc();
        ASSERT_EQ(s.stream.proc(), first) << "the record is not reused";
        ASSERT_EQ(s.open, alone_[doc].openStatus) << label;
        const auto areas = SaveAreas(s, alone_[doc].reads.size());
        EXPECT_EQ(areas[0], fresh[doc][0]) << label << ": after the open";
        EXPECT_EQ(areas[1], fresh[doc][1]) << label << ": at the end";
        ExpectSameReads(alone_[doc].reads, s.reads, label);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Filter, ManyStreams, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Shipped" : "Linked"; });

} // namespace
