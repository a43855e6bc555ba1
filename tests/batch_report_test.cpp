// The batch report's JSON lines and the progress line's text.
#include <gtest/gtest.h>

#include <string>

#include "host/convert/batch_report.h"
#include "host/convert/progress_line.h"

namespace {

using ewphost::JsonString;

TEST(BatchReport, EscapesWhatJsonMustAndReplacesBytesThatAreNotUtf8) {
  struct Case {
    std::string text;
    const char *json;
  };
  // The text with a NUL needs its length, 13, or it would end after "nul". Control characters
  // below 0x20 are escaped, while 0x7F passes as it is. Each bad byte gets a replacement character
  // of its own: the cut E2 82 gives two and the surrogate's ED A0 80 three.
  const Case cases[] = {
      {"plain/path.ewp", "\"plain/path.ewp\""},
      {"quote\" back\\slash", "\"quote\\\" back\\\\slash\""},
      {"tab\tnl\ncr\rff\fbs\b", "\"tab\\tnl\\ncr\\rff\\fbs\\b\""},
      {std::string("nul\0esc\x1b del\x7f", 13), "\"nul\\u0000esc\\u001b del\x7f\""},
      {"r\xC3\xA9sum\xC3\xA9 \xE2\x82\xAC", "\"r\xC3\xA9sum\xC3\xA9 \xE2\x82\xAC\""},
      {"bad \xFF byte, cut \xE2\x82", "\"bad \xEF\xBF\xBD byte, cut \xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""}, // a UTF-16 surrogate
  };
  for (const Case &c : cases)
    EXPECT_EQ(JsonString(c.text), c.json);
}

TEST(BatchReport, WritesEveryFieldOfALineAndNullForWhatIsMissing) {
  // exitStatus and message are not set here and come out as 0 and an empty string, not as null.
  ewphost::ReportEntry converted;
  converted.path = "in/a.ewp";
  converted.output = "out/a.txt";
  converted.status = ewphost::BatchStatus::Converted;
  converted.bytesIn = 1234;
  converted.bytesOut = 987;
  converted.characters = 864;
  converted.paragraphs = 29;
  converted.sha256In = "00ff";
  converted.sha256Out = "ff00";
  EXPECT_EQ(ewphost::ReportLine(converted),
            "{\"path\":\"in/a.ewp\",\"output\":\"out/a.txt\",\"status\":\"converted\",\"exit\":0,"
            "\"bytes_in\":1234,\"bytes_out\":987,\"characters\":864,\"paragraphs\":29,"
            "\"sha256_in\":\"00ff\",\"sha256_out\":\"ff00\",\"message\":\"\"}\n");

  // The output, the counts and the hashes are left unset and must become null, not zero or empty
  // text. The quotes in the path check that paths are escaped within a line.
  ewphost::ReportEntry failed;
  failed.path = "in/\"odd\".ewp";
  failed.status = ewphost::BatchStatus::Failed;
  failed.exitStatus = 1;
  failed.message = "cannot open: No such file";
  EXPECT_EQ(ewphost::ReportLine(failed),
            "{\"path\":\"in/\\\"odd\\\".ewp\",\"output\":null,\"status\":\"failed\",\"exit\":1,"
            "\"bytes_in\":null,\"bytes_out\":null,\"characters\":null,\"paragraphs\":null,"
            "\"sha256_in\":null,\"sha256_out\":null,\"message\":\"cannot open: No such file\"}\n");
}

TEST(BatchReport, NamesEveryStatus) {
  using ewphost::BatchStatus;
  EXPECT_EQ(ewphost::BatchStatusName(BatchStatus::Converted), "converted");
  EXPECT_EQ(ewphost::BatchStatusName(BatchStatus::Damaged), "damaged");
  EXPECT_EQ(ewphost::BatchStatusName(BatchStatus::Refused), "refused");
  EXPECT_EQ(ewphost::BatchStatusName(BatchStatus::Failed), "failed");
}

TEST(ProgressLine, ShowsCountsThenRateAndTimeLeftOnceThereIsProgress) {
  constexpr uint64_t kMiB = 1024 * 1024;
  ewphost::ProgressCounts c;
  c.filesTotal = 340;
  c.bytesTotal = 20 * kMiB;
  EXPECT_EQ(ewphost::ProgressText(c), "0/340 files, 0.0 of 20.0 MiB");
  c.filesDone = 12;
  c.bytesDone = 3 * kMiB / 2;
  c.seconds = 0.1; // too early for a rate
  EXPECT_EQ(ewphost::ProgressText(c), "12/340 files, 1.5 of 20.0 MiB");
  // 1.5 MiB in 1.5 seconds is 1.0 MiB/s, so the remaining 18.5 MiB need 18.5 seconds, shown as
  // 0:19.
  c.seconds = 1.5;
  EXPECT_EQ(ewphost::ProgressText(c), "12/340 files, 1.5 of 20.0 MiB, 1.0 MiB/s, 0:19 left");
  // Now 7198.5 MiB are left at the same rate, shown as 7199 seconds, which is 1:59:59; the hours
  // appear only when there are some.
  c.bytesTotal = 7200 * kMiB; // hours
  EXPECT_EQ(ewphost::ProgressText(c), "12/340 files, 1.5 of 7200.0 MiB, 1.0 MiB/s, 1:59:59 left");
  c.filesDone = c.filesTotal;
  c.bytesDone = c.bytesTotal;
  c.seconds = 7200;
  EXPECT_EQ(ewphost::ProgressText(c), "340/340 files, 7200.0 of 7200.0 MiB, 1.0 MiB/s, 0:00 left");
}

TEST(ProgressLine, DrawsOverItselfAndClearsOnlyWhenEnabled) {
  std::FILE *stream = std::tmpfile();
  ASSERT_NE(stream, nullptr);
  ewphost::ProgressCounts c;
  c.filesTotal = 10;
  {
    ewphost::ProgressLine off(stream, false);
    // Even a forced update must write nothing on a disabled line, and neither may its destructor,
    // so the stream is still at position 0 afterwards.
    off.Update(c, true);
  }
  EXPECT_EQ(std::ftell(stream), 0);
  {
    ewphost::ProgressLine on(stream, true);
    c.filesDone = 100; // a longer line first, then a shorter one over it
    on.Update(c, true);
    c.filesDone = 1;
    on.Update(c, true);
    on.Update(c); // too soon: not drawn again
  }
  std::rewind(stream);
  // The expected text is 113 bytes, so 256 leaves room for unwanted extra output to show.
  std::string text(256, '\0');
  text.resize(std::fread(text.data(), 1, text.size(), stream));
  std::fclose(stream);
  const std::string longer = "100/10 files, 0.0 of 0.0 MiB";
  const std::string shorter = "1/10 files, 0.0 of 0.0 MiB";
  // The longer line has 28 characters and the shorter 26, so two spaces wipe out the rest, and the
  // shorter line is drawn once more to leave the cursor at its end. The unforced update adds
  // nothing, and the destructor blanks the 26 characters and returns to the start of the line.
  EXPECT_EQ(text, "\r" + longer + "\r" + shorter + "  \r" + shorter + "\r" +
                      std::string(shorter.size(), ' ') + "\r");
}

} // namespace
