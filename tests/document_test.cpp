// A whole document end to end: a three-page letter with several rulers,
// wrapped and justified paragraphs, blank lines, tab stops of every kind,
// runs, indents, all five attributes, marks of both kinds (one open over
// several paragraph breaks) and page breaks, written with the composer and
// read the way a host pages through it: chunk by chunk, the host asking to
// stop at every paragraph break. The whole event stream is checked against
// a reviewed golden trace, at every host read size.
#include "host/document/composer.h"
#include "host/document/description.h"
#include "host/document/expected_calls.h"

#include "support/decode_harness.h"
#include "support/golden.h"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace compose = ewphost::compose;

// Continuation headers are on, so that lines after the first of their kind
// have the one-byte header; the records start past a 2048-byte boundary of
// the file so that both the filter's buffer and the host reads split them.
constexpr const char *kLetter = R"(document start=2040 continuation=yes
# Page 1: the letterhead, centred on a stop, then the letter in justified text.
ruler left=0 right=72 tabs=36:centre
para \t{b}THE HARBOUR BOOKSHOP{/b}
para \t14 Quay Street, Porthaven
blank
ruler left=6 right=66 justify=yes
para Dear {i}Mrs Penrose{/i},
blank
para Thank you for your letter of 2 May and for the order that came with it.
  Two of the three titles are on our shelves and go to you by post today; the
  third is out of print, but we have found a good second-hand copy.
mark begin
para {u}Please note{/u}: the shop is closed for stocktaking from 10 to 14 June.
para Orders that reach us in that week are sent on the 15th.
mark end
page
# Page 2: the invoice, with a decimal column, leaders and an indented note.
ruler left=2 right=70 tabs=8,44:decimal,60:decimal
para {b}Qty{/b}\t{b}Title{/b}\t{b}Price{/b}\t{b}Total{/b}
para {run 66 -}
para 2\tA History of the Coast.....\t£12.50\t£25.00
para 1\t{i}Wrecks and Rescues{/i} (used)\t£4.75\t£4.75
para \t\t\t{b}{u}£29.75{/u}{/b}
blank
indent 4
para {s}Postage{/s} is free on orders over £20. {h}Please pay within thirty
  days.{/h} {b}{i}Cheques{/i} to the shop{/b}, please.
indent 0
para {indent 2}Our account: {mark 2}Porthaven Savings Bank 40-11-07{/mark}.
page
# Page 3: the close, and a postscript after a break inside the paragraph.
ruler left=6 right=66
para Yours sincerely,
blank
blank
para J. Tremayne, for the shop{page}P.S. The second-hand copy has a
  {x22}foxed{x22} title page; you may send it back if it does not please.
)";

::testing::AssertionResult ComposeLetter(compose::Composed *composed) {
  compose::Description description;
  std::string error;
  if (!compose::ParseDescription(kLetter, &description, &error) ||
      !compose::Compose(description.document, composed, &error))
    return ::testing::AssertionFailure() << error;
  return ::testing::AssertionSuccess();
}

TEST(Document, ThreePageLetterReadChunkByChunk) {
  compose::Composed composed;
  ASSERT_TRUE(ComposeLetter(&composed));

  ewptest::ReadOptions options;
  options.breakAnswers = {1};
  const ewptest::Reading reading = ewptest::ReadAtAllSizes(composed.bytes, options);
  ASSERT_EQ(reading.openStatus, 0);
  ASSERT_NE(reading.endedAtCall, 0u);

  ewptest::ExpectGolden("document.trace", reading.Joined());

  // The composer's own account of the calls it promises, from an independent
  // model of the document, agrees with the stream as well.
  std::string stream = "SectionOut 0 0 0\n";
  for (const std::string &call : reading.calls)
    stream += call;
  EXPECT_EQ(stream, compose::ExpectedTrace(composed, true));
}

// A host may leave any slot empty, or empty it with null: the letter is still
// decoded to its end in one read, as far and to the same state as with every
// routine installed, and nothing reaches the routines a host nulled.
TEST(Document, ThreePageLetterDecodesToItsEndWithEverySlotEmpty) {
  compose::Composed composed;
  ASSERT_TRUE(ComposeLetter(&composed));
  const ewphost::FilterApi &api = ewptest::LinkedApi();

  for (std::uint32_t readSize : ewphost::kReadSizes) {
    SCOPED_TRACE(ewphost::ReadSizeName(readSize));
    ewptest::StreamBench full(composed.bytes, readSize);
    ASSERT_EQ(full.Open(), 0);
    const std::string trace = full.Read();
    ASSERT_TRUE(trace.ends_with("BreakOut 2\n")) << trace;
    for (std::int32_t slot : ewphost::kRecordedSlots)
      ASSERT_GT(full.host().Count(slot), 0u) << "the letter calls slot " << slot;
    ewphost::SaveArea fullEnd;
    full.stream().getData(fullEnd);

    for (bool nulled : {false, true}) {
      SCOPED_TRACE(nulled ? "every slot nulled" : "no slot filled");
      ewphost::FaultyFile file(composed.bytes, ewphost::FaultyFileOptions::ReadingBy(readSize));
      ewphost::Stream stream(api, file.host());
      ASSERT_TRUE(stream.ok()) << stream.error();
      ewphost::RecordingHost host;
      if (nulled) {
        host.Install(api, stream.proc());
        for (int slot = 1; slot <= EWP_ROUTINE_SLOTS; ++slot)
          api.setSoRtn(slot, nullptr, stream.proc());
      }
      ASSERT_EQ(stream.open(nullptr), 0);
      EXPECT_EQ(stream.section(), 0);
      EXPECT_EQ(stream.read(), 0);
      EXPECT_EQ(stream.tell(), full.Position());
      ewphost::SaveArea end;
      stream.getData(end);
      EXPECT_EQ(end, fullEnd);
      EXPECT_EQ(stream.read(), 0) << "a read after the end";
      EXPECT_EQ(stream.tell(), full.Position());
      if (nulled) {
        EXPECT_EQ(host.calls(), 0u);
      }
    }
  }
}

} // namespace
