// A stream's memory is its two blocks, made by VwAllocProc and VwLocalUp;
// nothing inside a read may take more. The test build's heap layer counts
// every global-heap call the filter makes. Documents with every kind of
// record and text item are read at every host read size, stopping at every
// paragraph break, reading on past the end, and returning to places with
// VwStreamSeek; no read, tell, seek, open or save-area copy makes a single
// heap call.
#include "host/document/composer.h"
#include "platform/heap_faults.h"

#include "support/decode_harness.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using ewphost::Bytes;
using ewptest::StreamBench;
namespace compose = ewphost::compose;
namespace faults = ewp::platform::faults;

std::uint32_t HeapCalls() {
  const faults::HeapCounts c = faults::Counts();
  return c.allocs + c.locks + c.unlocks + c.frees;
}

// Runs `call` and expects it to make no heap call.
void ExpectNoHeapCall(const std::string &what, const std::function<void()> &call) {
  const std::uint32_t before = HeapCalls();
  call();
  EXPECT_EQ(HeapCalls(), before) << what << " made a global-heap call";
}

// A composed document with rulers, tabs of every kind, runs, indents, every
// attribute, both kinds of mark and page breaks, in continuation headers.
std::vector<std::uint8_t> ComposedDocument() {
  using compose::Inline;
  compose::Document doc;
  doc.options.continuationHeaders = true;
  compose::RulerSpec ruler;
  ruler.left = 2;
  ruler.right = 70;
  ruler.justify = true;
  ruler.tabs = {{10, compose::TabKind::Left},
                {30, compose::TabKind::Centre},
                {50, compose::TabKind::Decimal}};
  doc.blocks.push_back(ruler);
  for (int i = 0; i < 40; ++i) {
    compose::Paragraph p;
    p.indent = i % 3;
    p.items = {Inline::Chars("Sample text with words enough to wrap over lines "),
               Inline::TabItem(),
               Inline::On(ewphost::Attribute::Bold),
               Inline::Chars("bold"),
               Inline::On(ewphost::Attribute::Highlight),
               Inline::Chars(" lit"),
               Inline::Off(ewphost::Attribute::Bold),
               Inline::Off(ewphost::Attribute::Highlight),
               Inline::RunOf(12, '='),
               Inline::Mark(i % 2 == 0 ? compose::kMarkKind1 : compose::kMarkKind2),
               Inline::Chars(" marked"),
               Inline::EndMark(),
               Inline::IndentBy(4),
               Inline::Chars(" and the rest of the paragraph, long enough for a second line.")};
    doc.blocks.push_back(std::move(p));
    if (i % 10 == 9) {
      doc.blocks.push_back(compose::PageBreak{});
      ruler.right = ruler.right == 70 ? 64 : 70;
      ruler.justify = !ruler.justify;
      doc.blocks.push_back(ruler);
    }
  }
  compose::Composed out;
  std::string error;
  if (!compose::Compose(doc, &out, &error))
    ADD_FAILURE() << error;
  return out.bytes;
}

// Records the composer does not write: plain headers, skip records of one-
// and two-byte length, a record passed over, a ruler that is not applied,
// special records that are consumed or turn out not to be, long text records.
std::vector<std::uint8_t> RecordDocument() {
  Bytes records;
  records.PlainHeader(5).Chars("plain").PlainHeader(3).Chars("abc");
  records.Ruler("L...T....N....^^^....R");
  for (int i = 0; i < 30; ++i) {
    records.Line(ewphost::kLineContinues, Bytes().Chars("one line").Tab().Run(3, 'x'));
    records.SkipRecord(40).SkipRecord(600);
    records.Line(ewphost::kPassOverFlags, Bytes().Chars("passed over"));
    records.Ruler("L..T..R", 1);
    records.Special(ewphost::kSpecialNothing, Bytes().Chars("never sent"), 5);
    records.Special(14, Bytes().Chars("not special"));
    records.Line(ewphost::kEndsParagraph,
                 Bytes().Attr(0x84).Chars(std::string(200, 'w')).Attr(0xF1).U16(0).Attr(0x00));
  }
  records.EndOfText();
  return ewptest::Document(records);
}

// The same records without their end: the reads run into the end of the data.
std::vector<std::uint8_t> TruncatedDocument() {
  std::vector<std::uint8_t> doc = RecordDocument();
  doc.resize(doc.size() * 2 / 3);
  return doc;
}

struct Case {
  const char *name;
  std::vector<std::uint8_t> (*make)();
};

const Case kCases[] = {
    {"composed", &ComposedDocument},
    {"records", &RecordDocument},
    {"truncated", &TruncatedDocument},
};

struct Place {
  std::uint32_t position = 0;
  ewphost::SaveArea save{};
};

TEST(ReadAlloc, NoHeapCallInsideAnyStreamEntry) {
  const ewphost::FilterApi &api = ewptest::LinkedApi();
  for (const Case &c : kCases) {
    const std::vector<std::uint8_t> document = c.make();
    ASSERT_FALSE(document.empty()) << c.name;
    for (std::uint32_t size : ewphost::kReadSizes) {
      SCOPED_TRACE(std::string(c.name) + " " + ewphost::ReadSizeName(size));
      const faults::HeapCounts start = faults::Counts();
      {
        StreamBench bench(document, size);
        // The counter sees the stream's own two blocks being made.
        ASSERT_EQ(faults::Counts().allocs - start.allocs, 2u);
        FilterProc *proc = bench.proc();
        LocalInput *in = bench.input();
        bench.host().SetKeepEvents(false);
        bench.host().SetBreakAnswers({1});

        ExpectNoHeapCall("VwStreamOpen", [&] { ASSERT_EQ(bench.Open(), 0); });
        std::vector<Place> places;
        std::uint32_t reads = 0;
        while (bench.host().endBreaks() == 0) {
          ASSERT_LT(++reads, 10000u) << "the document does not end";
          Place here;
          ExpectNoHeapCall("VwStreamTell", [&] {
            api.streamTell(in, reinterpret_cast<std::uint32_t *>(proc));
            api.streamTell(in, &here.position);
          });
          ExpectNoHeapCall("VwGetData", [&] { api.getData(here.save.data(), proc); });
          places.push_back(here);
          ExpectNoHeapCall("VwStreamRead", [&] { api.streamRead(in, proc); });
        }
        ASSERT_GT(places.size(), 3u);
        // Past the end, and back to places from the last to the first.
        ExpectNoHeapCall("VwStreamRead after the end", [&] { api.streamRead(in, proc); });
        for (auto p = places.rbegin(); p != places.rend(); ++p) {
          ExpectNoHeapCall("returning to " + std::to_string(p->position), [&] {
            api.setData(p->save.data(), proc);
            api.streamSeek(in, proc);
            api.streamRead(in, proc);
          });
        }
      }
      // The two blocks, and nothing else, are released with the stream.
      const faults::HeapCounts end = faults::Counts();
      EXPECT_EQ(end.frees - start.frees, 2u);
      EXPECT_EQ(end.live, start.live);
    }
  }
}

} // namespace
