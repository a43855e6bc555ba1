// The shipped library as a host meets it: loaded from its file
// (libewpfilter.so with dlopen, ewpfilter.dll with LoadLibrary), reached only
// through its exported names and the entry table that VwGetRtns fills. This
// executable does not link the filter's code, so every call below goes into
// the built artifact.
//
// The library file is the one the build made, or the one named by the
// environment variable EWPFILTER_LIBRARY.
#include "host/core/filter_api.h"
#include "host/core/host_file.h"
#include "host/document/composer.h"
#include "host/document/description.h"
#include "host/document/expected_calls.h"
#include "host/testing/faulty_file.h"
#include "host/testing/recording_host.h"
#include "host/testing/stream_driver.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using ewphost::FaultyFile;
using ewphost::FaultyFileOptions;
using ewphost::FilterApi;
using ewphost::FilterLibrary;
using ewphost::RecordingHost;
using ewphost::SaveArea;
using ewphost::Stream;
namespace compose = ewphost::compose;

// An empty EWPFILTER_LIBRARY counts as unset, so the path built into the test is used then too.
std::string LibraryFile() {
  const char *chosen = std::getenv("EWPFILTER_LIBRARY");
  return chosen != nullptr && *chosen != '\0' ? std::string(chosen)
                                              : std::string(EWPFILTER_LIBRARY_FILE);
}

// The library is loaded once for the whole suite. A failed load leaves library_ null, and SetUp
// then fails each test with the loader's message before its body can dereference the pointer
// through Library().
class Artifact : public ::testing::Test {
protected:
  static void SetUpTestSuite() { library_ = FilterLibrary::Load(LibraryFile(), &loadError_); }
  static void TearDownTestSuite() { library_.reset(); }
  void SetUp() override { ASSERT_NE(library_, nullptr) << loadError_; }

  static const FilterLibrary &Library() { return *library_; }
  // A null name gives a null address, so the empty places of kTableEntries can be compared like
  // the named ones.
  static void *Address(const char *name) { return name ? library_->Symbol(name) : nullptr; }

private:
  static inline std::unique_ptr<FilterLibrary> library_;
  static inline std::string loadError_;
};

// The entries have different function types; as plain pointers they can sit in one array and be
// compared and printed by the assertions.
template <class Fn> void *Raw(Fn fn) { return reinterpret_cast<void *>(fn); }

// ---- the names and the entry table --------------------------------------

TEST_F(Artifact, ExportsEveryEntryByName) {
  ASSERT_EQ(ewphost::kExportNames.size(), 20u);
  for (const char *name : ewphost::kExportNames)
    EXPECT_NE(Address(name), nullptr) << name;
  EXPECT_TRUE(Library().exports().CanRunStreams());
}

// What each index of the entry table holds: the entry of that name, or null.
constexpr std::array<const char *, EWP_RTNS_MAX> kTableEntries = {
    "VwStreamOpen", "VwStreamSection", "VwStreamRead",
    "VwStreamTell", "VwStreamSeek",    "VwGetInfo",
    "VwGetData",    "VwSetData",       "VwLocalUp",
    "VwLocalDown",  "VwAllocProc",     "VwFreeProc",
    "VwSetUser",    "VwSetSoRtn",      "VwStreamClose",
    nullptr,        nullptr,           "VwStreamReadRecord",
    "VwDoSpecial",  nullptr,           nullptr,
    nullptr};

// The table is filled with a guard address before each call, so afterwards every slot shows
// whether it was written: a written slot holds the exported address or null, an untouched one
// still holds the guard.
TEST_F(Artifact, EntryTableHandsBackTheExportedAddresses) {
  struct Case {
    std::uint32_t count;  // as the host passes it; only the low 16 bits count
    bool writesDoSpecial; // entry 18
    bool writesTail;      // entries 19 to 21
  };
  // 0x10012 has 18 in its low 16 bits and 0x10016 has 22, so they must write just what 18 and 22
  // write. A count of 21 is one short of the tail, which is written as a whole or not at all, and
  // 40 must write no more than 22 does.
  const Case cases[] = {
      {18, false, false}, {19, true, false},       {21, true, false},     {22, true, true},
      {40, true, true},   {0x10012, false, false}, {0x10016, true, true},
  };
  // The four spare slots past the largest table show whether a count of 40 makes the library write
  // beyond its last entry.
  constexpr std::size_t kRoom = EWP_RTNS_MAX + 4;
  // A function of this executable cannot be an entry of the library, and it is not null either, so
  // a slot left alone stays distinct from one that was set to null.
  const VwEntry guard = reinterpret_cast<VwEntry>(&Artifact::SetUpTestSuite);
  for (const Case &c : cases) {
    SCOPED_TRACE("count " + std::to_string(c.count));
    std::array<VwEntry, kRoom> table;
    table.fill(guard);
    Library().exports().getRtns(table.data(), c.count);
    for (std::size_t i = 0; i < kRoom; ++i) {
      const bool written = i < EWP_RTNS_MIN || (i == EWP_RTN_DO_SPECIAL && c.writesDoSpecial) ||
                           (i > EWP_RTN_DO_SPECIAL && i < EWP_RTNS_MAX && c.writesTail);
      void *expected = written ? Address(kTableEntries[i]) : Raw(guard);
      EXPECT_EQ(Raw(table[i]), expected) << "entry " << i;
    }
  }
}

// Two nulls would compare equal, so each entry is first checked to be there and only then compared
// with its export.
TEST_F(Artifact, TheHostsTableIsTheExportedEntries) {
  const FilterApi &table = Library().api();
  const FilterApi &named = Library().exports();
  const std::pair<void *, void *> entries[] = {
      {Raw(table.streamOpen), Raw(named.streamOpen)},
      {Raw(table.streamSection), Raw(named.streamSection)},
      {Raw(table.streamRead), Raw(named.streamRead)},
      {Raw(table.streamTell), Raw(named.streamTell)},
      {Raw(table.streamSeek), Raw(named.streamSeek)},
      {Raw(table.getInfo), Raw(named.getInfo)},
      {Raw(table.getData), Raw(named.getData)},
      {Raw(table.setData), Raw(named.setData)},
      {Raw(table.localUp), Raw(named.localUp)},
      {Raw(table.localDown), Raw(named.localDown)},
      {Raw(table.allocProc), Raw(named.allocProc)},
      {Raw(table.freeProc), Raw(named.freeProc)},
      {Raw(table.setUser), Raw(named.setUser)},
      {Raw(table.setSoRtn), Raw(named.setSoRtn)},
      {Raw(table.streamClose), Raw(named.streamClose)},
      {Raw(table.streamReadRecord), Raw(named.streamReadRecord)},
      {Raw(table.doSpecial), Raw(named.doSpecial)},
  };
  for (std::size_t i = 0; i < std::size(entries); ++i) {
    EXPECT_NE(entries[i].first, nullptr) << i;
    EXPECT_EQ(entries[i].first, entries[i].second) << i;
  }
}

// ---- a whole stream through the table -----------------------------------

const char *const kDescription = "ruler left=2 right=60 tabs=10,24:centre,40:decimal\n"
                                 "para Name\tQty\tPrice\n"
                                 "para {b}Apples{/b}\t12\t3.50\n"
                                 "para Pears\t7\t12.25\n"
                                 "ruler left=0 right=40 justify=yes tabs=8\n"
                                 "para A justified paragraph that runs on long enough to "
                                 "be folded into several lines of the ruler's width.\n"
                                 "mark begin\n"
                                 "para {i}Marked{/i} text\n"
                                 "mark end\n"
                                 "para Last\tline\n";

// A function that returns a value cannot use the ASSERT macros, so a bad description is recorded
// as a failure here and the caller goes on with whatever was composed.
compose::Composed Document() {
  compose::Description d;
  compose::Composed c;
  std::string error;
  EXPECT_TRUE(compose::ParseDescription(kDescription, &d, &error)) << error;
  EXPECT_TRUE(compose::Compose(d.document, &c, &error)) << error;
  return c;
}

// For each read size, one stream is read to its end, with its place saved after the third read.
// The same stream then goes back to that place and is read to the end again, and the second run
// must repeat exactly the events that followed the save.
TEST_F(Artifact, ReadsAWholeDocumentThroughTheTableAlone) {
  const compose::Composed doc = Document();
  const std::string expected = compose::ExpectedTrace(doc, /*stopAtEveryBreak=*/true);
  const FilterApi &api = Library().api();
  ASSERT_TRUE(api.CanRunStreams());

  std::uint16_t saveSize = 0;
  EXPECT_EQ(api.getInfo(&saveSize, EWP_INFO_SAVE_SIZE), 1);
  EXPECT_EQ(saveSize, EWP_SAVE_DATA_SIZE);

  for (std::uint32_t size : ewphost::kReadSizes) {
    SCOPED_TRACE(ewphost::ReadSizeName(size));
    FaultyFile file(doc.bytes, FaultyFileOptions::ReadingBy(size));
    Stream stream(api, file.host());
    ASSERT_TRUE(stream.ok()) << stream.error();
    RecordingHost host;
    host.Install(api.setSoRtn, api.setUser, stream.proc());
    // The answer has to agree with stopAtEveryBreak in the expected trace, or the two would not
    // describe the same run. Stopping at breaks also spreads the document over several reads,
    // which gives a place in the middle to return to.
    host.SetBreakAnswers({EWP_BREAK_STOP});

    FilterInfo info{};
    ASSERT_EQ(stream.open(&info), 0);
    EXPECT_EQ(info.kind, EWP_FILE_KIND);
    EXPECT_EQ(info.infoWord, EWP_INFO_WORD);
    EXPECT_STREQ(info.name, EWP_FORMAT_NAME);
    EXPECT_EQ(stream.section(), 0);

    // Read in chunks; remember the third stop.
    constexpr int kRemembered = 3;
    std::uint32_t place = 0;
    SaveArea save{};
    std::size_t eventsThere = 0;
    // The limit on reads turns a stream that never reports its end into a failure instead of a
    // hang.
    for (int reads = 1; host.endBreaks() == 0; ++reads) {
      ASSERT_LT(reads, 1000) << "the document does not end";
      ASSERT_EQ(stream.read(), 0);
      if (reads == kRemembered) {
        // The place, the saved data and the number of events are all taken between the same two
        // reads, so together they describe one point of the stream. The number from tell is kept
        // only to check the later seek, which is given no position of its own.
        place = stream.tell();
        ASSERT_EQ(stream.tellIntoProc(), 0);
        stream.getData(save);
        eventsThere = host.events().size();
      }
    }
    // Zero would mean that the document ended before the third read or that no event had come by
    // then, and the return below would prove nothing.
    ASSERT_NE(eventsThere, 0u);
    EXPECT_EQ(host.Trace(), expected);
    // Copied out now, because the recording is cleared before the second run.
    const std::vector<ewphost::Event> fromThere(
        host.events().begin() + static_cast<std::ptrdiff_t>(eventsThere), host.events().end());

    // Back to the remembered place on the same stream, and on to the end.
    host.Clear();
    // The saved data goes back in before the seek, so the stream already has it when it moves.
    stream.setData(save);
    ASSERT_EQ(stream.seek(), 0);
    EXPECT_EQ(stream.tell(), place);
    // The end break of the first run is still counted after Clear, so this loop goes on until a
    // second one arrives.
    for (int reads = 1; host.endBreaks() == 1; ++reads) {
      ASSERT_LT(reads, 1000) << "the document does not end after the return";
      ASSERT_EQ(stream.read(), 0);
    }
    EXPECT_EQ(host.events(), fromThere);
    EXPECT_EQ(host.userWordErrors(), 0u);

    stream.Close();
    // The file that comes back from closing must be the very one the host passed in.
    EXPECT_EQ(stream.returnedFile(), file.host());
  }
}

// Each pattern of break answers is first read on its own. Then two streams with the same patterns
// are read by turns, and each must give the trace it gave alone; state shared between them would
// show up as a difference.
TEST_F(Artifact, StreamsOfOneLibraryDoNotShareState) {
  const compose::Composed doc = Document();
  const FilterApi &api = Library().api();
  // Two hosts that stop at different breaks, reading by turns.
  const std::vector<std::int32_t> answersA = {EWP_BREAK_STOP};
  const std::vector<std::int32_t> answersB = {EWP_BREAK_STOP, 0, 0};
  ewphost::RunOptions alone;
  alone.breakAnswers = answersA;
  const std::string aloneA = ewphost::ReadAll(api, doc.bytes, 0, alone);
  alone.breakAnswers = answersB;
  const std::string aloneB = ewphost::ReadAll(api, doc.bytes, 0, alone);
  // If both patterns gave the same trace, a mix-up between the two streams could go unnoticed.
  ASSERT_NE(aloneA, aloneB);

  // The two files are read by different sizes, 7 and 2047, so the streams do not move through the
  // same bytes in step.
  FaultyFile fileA(doc.bytes, FaultyFileOptions::ReadingBy(7));
  FaultyFile fileB(doc.bytes, FaultyFileOptions::ReadingBy(2047));
  Stream a(api, fileA.host());
  Stream b(api, fileB.host());
  ASSERT_TRUE(a.ok() && b.ok());
  RecordingHost hostA, hostB;
  hostA.Install(api.setSoRtn, api.setUser, a.proc());
  hostB.Install(api.setSoRtn, api.setUser, b.proc());
  hostA.SetBreakAnswers(answersA);
  hostB.SetBreakAnswers(answersB);
  ASSERT_EQ(a.open(nullptr), 0);
  ASSERT_EQ(b.open(nullptr), 0);
  EXPECT_EQ(a.section(), 0);
  EXPECT_EQ(b.section(), 0);
  // One stream may end some turns before the other. It is not read past its end break, while the
  // other goes on alone.
  for (int turn = 0; hostA.endBreaks() == 0 || hostB.endBreaks() == 0; ++turn) {
    ASSERT_LT(turn, 1000) << "the documents do not end";
    if (hostA.endBreaks() == 0) {
      EXPECT_EQ(a.read(), 0);
    }
    if (hostB.endBreaks() == 0) {
      EXPECT_EQ(b.read(), 0);
    }
  }
  EXPECT_EQ(hostA.Trace(), aloneA);
  EXPECT_EQ(hostB.Trace(), aloneB);
  EXPECT_EQ(hostA.userWordErrors() + hostB.userWordErrors(), 0u);
}

} // namespace
