// The record walk of ewpconv --info: as many records as the composer wrote,
// ending at the end-of-text mark, and a cut-short file seen as one.
#include <cstdio>

#include <gtest/gtest.h>

#include "host/document/composer.h"
#include "host/document/record_walk.h"
#include "support/convert_harness.h"
#include "support/scratch_file.h"

namespace {

using namespace ewphost;

// Owns the scratch stream and closes it when the scope ends, also when a failed ASSERT returns
// early from the test. A failed open leaves f null, which the destructor tolerates.
struct TempFile {
  std::FILE *f;
  explicit TempFile(const std::vector<uint8_t> &bytes) : f(ewptest::OpenScratchFile(bytes)) {}
  ~TempFile() {
    if (f)
      std::fclose(f);
  }
};

// Leaves out the End entry because the walk reports that mark through endOfText and not in its
// record count: two lines and an End give 2.
size_t RecordsWritten(const compose::Composed &c) {
  size_t n = 0;
  for (const compose::ComposedRecord &r : c.records)
    n += r.kind == compose::ComposedRecord::Kind::End ? 0 : 1;
  return n;
}

TEST(RecordWalk, CountsTheRecordsTheComposerWrote) {
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    // Each seed is composed twice, so the count must hold with continuation headers off and on.
    for (const char *headers : {"document continuation=no\n", "document continuation=yes\n"}) {
      const std::string description = headers + ewptest::RandomDescription(seed);
      SCOPED_TRACE(description);
      const compose::Composed c = ewptest::ComposeModel(description);
      TempFile file(c.bytes);
      ASSERT_NE(file.f, nullptr);
      const RecordWalk walk = WalkRecords(file.f, 262);
      EXPECT_EQ(walk.records, RecordsWritten(c));
      EXPECT_TRUE(walk.endOfText);
      EXPECT_FALSE(walk.brokeOff);
    }
  }
}

TEST(RecordWalk, SeesWhereTheDataRunOut) {
  const compose::Composed c = ewptest::ComposeModel("para one\npara two\npara three\n");
  // Guards the index 2 used below; a shorter document stops the test here.
  ASSERT_GE(c.records.size(), 3u);
  // Cut inside the third record's body, and before the first record.
  const size_t cut = c.records[2].offset + 4;
  TempFile inside(std::vector<uint8_t>(c.bytes.begin(), c.bytes.begin() + cut));
  const RecordWalk partial = WalkRecords(inside.f, 262);
  // The record that was cut still counts: two whole ones and the one begun make 3.
  EXPECT_EQ(partial.records, 3u);
  EXPECT_TRUE(partial.brokeOff);
  EXPECT_FALSE(partial.endOfText);
  // lastRecord is where the cut record starts and end is the file's size; with a start of 300 they
  // would be 300 and 304.
  EXPECT_EQ(partial.lastRecord, c.records[2].offset);
  EXPECT_EQ(partial.end, cut);
  TempFile header(std::vector<uint8_t>(c.bytes.begin(), c.bytes.begin() + 100));
  const RecordWalk none = WalkRecords(header.f, 262);
  // The 100 bytes stop short of the 262 given to the walk, so nothing is counted, yet brokeOff is
  // still set.
  EXPECT_EQ(none.records, 0u);
  EXPECT_TRUE(none.brokeOff);
}

} // namespace
