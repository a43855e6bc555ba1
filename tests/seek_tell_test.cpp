// Returning to a place: VwStreamTell, and VwStreamSeek after the host has put
// a save area back. The tab stops are not saved with their count, so the seek
// reads the ruler in force again; what it rebuilds must be exactly what the
// ruler parse built, or a host that returns to a place would lay the text out
// differently from the first time. The last test checks the whole promise on
// generated documents: from every place where a read stopped, a fresh stream
// delivers what the straight read delivered from there on.
#include "boundary/filter_proc.h"
#include "input/local_input.h"

#include "fuzz/stream_life.h"
#include "host/core/drive.h"
#include "host/core/filter_api.h"
#include "host/core/host_file.h"
#include "host/document/composer.h"
#include "host/document/doc_bytes.h"
#include "host/testing/faulty_file.h"
#include "host/testing/recording_host.h"
#include "host/testing/stream_driver.h"
#include "support/decode_harness.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace {

using ewphost::Event;
using ewphost::FaultyFile;
using ewphost::FaultyFileOptions;
using ewphost::RecordingHost;
using ewphost::SaveArea;
using ewphost::Stream;
using Doc = ewphost::Bytes;
using Bytes = std::vector<std::uint8_t>;
using Events = std::vector<Event>;
namespace compose = ewphost::compose;

// A stream over a document as a host wires it (file, state, recording
// host), whose every open, read and seek must succeed.
struct Reader : ewptest::StreamBench {
  Reader(const Bytes &doc, std::uint32_t readSize) : StreamBench(doc, readSize) {
    EXPECT_TRUE(stream().ok());
  }
  // Opens and announces the section, then forgets those calls.
  void Open() {
    EXPECT_EQ(stream().open(nullptr), 0);
    EXPECT_EQ(stream().section(), 0);
    host().Clear();
  }
  // One read call's events.
  Events Read() {
    host().Clear();
    EXPECT_EQ(stream().read(), 0);
    return host().events();
  }
  // Puts a save area back and returns to its place, as a host does.
  void Restore(const SaveArea &save) {
    stream().setData(save);
    EXPECT_EQ(stream().seek(), 0);
  }
  SaveArea Save() {
    EXPECT_EQ(stream().tellIntoProc(), 0);
    SaveArea save;
    stream().getData(save);
    return save;
  }
};

// Every read begins by restating the formatting.
std::size_t RestateLength(const Events &e) {
  const std::size_t n = ewpcheck::RestatementLength(e);
  if (n == 0)
    ADD_FAILURE() << "a read without its restated formatting";
  return n;
}

Events Restate(const Events &e) { return Events(e.begin(), e.begin() + RestateLength(e)); }
Events Body(const Events &e) { return Events(e.begin() + RestateLength(e), e.end()); }

// The TabStopOut calls of the last tab-stop list sent before `end`.
Events TabsInForce(const Events &e, std::size_t end) {
  const Event begin = ewphost::ev::TabsBegin();
  std::size_t at = end;
  while (at > 0 && !(e[at - 1] == begin))
    --at;
  Events tabs;
  for (std::size_t i = at; i < end && e[i].slot == EWP_SLOT_TAB_STOP_OUT; ++i)
    tabs.push_back(e[i]);
  return tabs;
}

bool HasEnd(const Events &e) {
  return !e.empty() && e.back() == ewphost::ev::BreakOut(EWP_BREAK_END);
}

struct Stop {
  std::int16_t column, type;
  friend bool operator==(const Stop &, const Stop &) = default;
};

std::ostream &operator<<(std::ostream &os, const Stop &s) {
  return os << "{" << s.column << ", " << s.type << "}";
}

std::vector<Stop> StopsInForce(const FilterProc *p) {
  std::vector<Stop> stops;
  for (std::int16_t i = 0; i < p->tabCount; ++i)
    stops.push_back({p->tabs[i].column, p->tabs[i].type});
  return stops;
}

Events Trace(const std::vector<Stop> &stops) {
  constexpr std::uint32_t kHostType[] = {EWP_TAB_LEFT, EWP_TAB_TYPE1, EWP_TAB_CENTRE,
                                         EWP_TAB_DECIMAL};
  Events e;
  for (const Stop &s : stops) {
    const std::uint32_t type = kHostType[s.type];
    e.push_back(ewphost::ev::TabStopOut(type, type == EWP_TAB_DECIMAL ? '.' : 0, 0,
                                        s.column * EWP_UNITS_PER_COLUMN));
  }
  return e;
}

// ---- tell ---------------------------------------------------------------

// Two paragraphs of one line each, from `start` on; the offsets of the records.
struct TwoLines {
  Bytes bytes;
  std::uint32_t first, second, endOfText, end;
};

TwoLines TwoLineDocument(std::uint16_t start) {
  Doc d;
  d.FileHeader(start).PadTo(start);
  TwoLines t;
  t.first = static_cast<std::uint32_t>(d.size());
  d.Line(ewphost::kEndsParagraph, Doc().Chars("Hello"));
  t.second = static_cast<std::uint32_t>(d.size());
  d.Line(ewphost::kEndsParagraph, Doc().Chars("World"));
  t.endOfText = static_cast<std::uint32_t>(d.size());
  d.EndOfText();
  t.end = static_cast<std::uint32_t>(d.size());
  t.bytes = d.Take();
  return t;
}

TEST(Tell, ReportsTheNextRecordHeaderAfterOpenAndAfterAStop) {
  for (std::uint16_t start : {6, 262, 3000}) {
    for (std::uint32_t size : ewphost::kReadSizes) {
      SCOPED_TRACE("start " + std::to_string(start) + ", " + ewphost::ReadSizeName(size));
      const TwoLines doc = TwoLineDocument(start);
      Reader r(doc.bytes, size);
      r.Open();
      EXPECT_EQ(r.stream().tell(), doc.first);

      r.host().SetBreakAnswers({EWP_BREAK_STOP});
      r.Read();
      EXPECT_EQ(r.stream().tell(), doc.second);
      r.Read();
      EXPECT_EQ(r.stream().tell(), doc.endOfText);
      r.Read();
      EXPECT_EQ(r.stream().tell(), doc.end);
    }
  }
}

TEST(Tell, IntoTheStateRecordSetsTheResumePositionAndNothingElse) {
  const TwoLines doc = TwoLineDocument(262);
  Reader told(doc.bytes, 7);
  Reader untold(doc.bytes, 7);
  for (Reader *r : {&told, &untold}) {
    r->Open();
    r->host().SetBreakAnswers({EWP_BREAK_STOP});
    r->Read();
  }
  const auto *record = reinterpret_cast<const std::uint8_t *>(told.proc());
  constexpr std::size_t kAfterResumePos = sizeof(std::uint32_t);
  const Bytes before(record + kAfterResumePos, record + sizeof(FilterProc));
  const std::uint32_t calls = told.file().calls();

  EXPECT_EQ(told.stream().tellIntoProc(), 0);

  EXPECT_EQ(told.proc()->resumePos, doc.second);
  EXPECT_EQ(Bytes(record + kAfterResumePos, record + sizeof(FilterProc)), before);
  EXPECT_EQ(told.file().calls(), calls) << "a tell calls no host routine";
  // The input did not move: both streams go on alike.
  EXPECT_EQ(told.Read(), untold.Read());
}

// ---- seek without a ruler -----------------------------------------------

TEST(Seek, WithNoRulerInForceSetsTheInputAndClearsTheStops) {
  // A ruler gives the live stream stops; the save area put back comes from
  // before it, when no ruler had been applied.
  Doc d;
  d.FileHeader(6);
  const std::uint32_t firstLine = static_cast<std::uint32_t>(d.size());
  d.Line(ewphost::kEndsParagraph, Doc().Chars("plain"));
  d.Ruler("..T..T..T");
  d.Line(ewphost::kEndsParagraph, Doc().Chars("tabbed"));
  d.EndOfText();
  const Bytes doc = d.Take();

  for (std::uint32_t resumeAt : {firstLine, 0u}) {
    SCOPED_TRACE("resume at " + std::to_string(resumeAt));
    Reader r(doc, 0);
    r.Open();
    SaveArea save = r.Save();
    ASSERT_EQ(save[4], 0xFF) << "rulerPos -1 in the save area";
    std::memcpy(save.data(), &resumeAt, sizeof resumeAt);
    r.host().SetBreakAnswers({EWP_BREAK_STOP});
    r.Read();
    r.Read();
    ASSERT_EQ(r.proc()->tabCount, 3);
    const std::uint32_t reads = r.file().reads();

    r.Restore(save);

    EXPECT_EQ(r.proc()->tabCount, 0);
    EXPECT_EQ(r.stream().tell(), resumeAt);
    EXPECT_EQ(r.file().reads(), reads) << "no byte is read without a ruler to rescan";
    SaveArea after;
    r.stream().getData(after);
    EXPECT_EQ(after, save);
  }
}

TEST(Seek, ASaveAreaFromTheOpenReadsTheDocumentAgainAfterItsEnd) {
  const TwoLines doc = TwoLineDocument(262);
  Reader first(doc.bytes, 0);
  first.Open();
  const SaveArea save = first.Save();
  const Events straight = first.Read();
  ASSERT_TRUE(HasEnd(straight));

  Reader again(doc.bytes, 7);
  again.Open();
  again.Read();
  again.Restore(save);
  EXPECT_EQ(again.stream().tell(), doc.first);
  EXPECT_EQ(again.Read(), straight);
}

TEST(Seek, PutsTheLineEndBackAsTheStopLeftIt) {
  // Before the first marked header, a line under a plain header is not
  // classified: whether it ends a paragraph is what the line before it left.
  // After the blank line every plain line ends one, also after a return.
  Doc d;
  d.FileHeader(6).PlainHeader(0);
  const std::uint32_t afterBlank = static_cast<std::uint32_t>(d.size());
  d.PlainHeader(3).Chars("abc").PlainHeader(3).Chars("def");
  d.Line(ewphost::kEndsParagraph, Doc().Chars("ghi"));
  d.EndOfText();
  const Bytes doc = d.Take();

  Reader parsed(doc, 0);
  parsed.Open();
  parsed.host().SetBreakAnswers({EWP_BREAK_STOP});
  const Events blank = parsed.Read();
  ASSERT_EQ(Body(blank), Events{ewphost::ev::BreakOut(EWP_BREAK_PARAGRAPH)});
  ASSERT_EQ(parsed.stream().tell(), afterBlank);
  const SaveArea save = parsed.Save();
  const Events goesOn = parsed.Read();
  ASSERT_EQ(Body(goesOn),
            (Events{ewphost::ev::CharOut('a'), ewphost::ev::CharOut('b'), ewphost::ev::CharOut('c'),
                    ewphost::ev::BreakOut(EWP_BREAK_PARAGRAPH)}));

  Reader back(doc, 0);
  back.Open();
  back.Restore(save);
  back.host().SetBreakAnswers({EWP_BREAK_STOP});
  EXPECT_EQ(back.Read(), goesOn);
}

// ---- the rescan rebuilds what the parse built -----------------------------

struct RulerCase {
  const char *name;
  Bytes record; // the ruler record and whatever follows it up to the next record
  std::optional<std::vector<Stop>> stops; // as the parse must build them
  int leftMargin = 0, rightMargin = 80, justified = 0;
};

// From a literal, so that a 0x00 inside the line is kept.
template <std::size_t N> Bytes RulerRecord(const char (&line)[N]) {
  return Doc().Ruler(std::string_view(line, N - 1)).Take();
}

std::vector<Stop> LeftStops(int from, int count) {
  std::vector<Stop> s;
  for (int c = from; c < from + count; ++c)
    s.push_back({static_cast<std::int16_t>(c), 0});
  return s;
}

std::vector<RulerCase> RulerCases() {
  using S = std::vector<Stop>;
  std::vector<RulerCase> cases = {
      {"margins, a T, a centre run, an N, then R", RulerRecord("L.T\xF4\x03^NR"),
       S{{2, 0}, {4, 2}, {6, 3}}, 0, 7},
      {"a T run then a single A", RulerRecord("\xF4\x03TA"), LeftStops(0, 4)},
      {"R before a later stop", RulerRecord("LTRT"), S{{1, 0}, {3, 0}}, 0, 2},
      {"a T run shifts L, X and R", RulerRecord("\xF4\x02TLXXR"), S{{0, 0}, {1, 0}, {3, 0}, {4, 0}},
       2, 5},
      {"N, ^, X and A runs at column 10",
       RulerRecord("..........\xF4\x04N\xF4\x04^\xF4\x05^\xF4\x04X\xF4\x00"
                   "A"),
       S{{13, 3}, {15, 2}, {20, 2}, {23, 0}, {26, 0}}},
      {"J then R before later stops", RulerRecord("J..T.R.T"), S{{3, 0}, {7, 0}}, 0, 5, 0},
      {"J before a later stop justifies", RulerRecord("..T..J.T"), S{{2, 0}, {7, 0}}, 0, 5, 1},
      {"single ^ and the other left letters", RulerRecord("^AIXai"), LeftStops(0, 6)},
      {"runs of J, L and R only advance", RulerRecord("\xF4\x03J\xF4\x03L\xF4\x03RT"), S{{9, 0}}},
      {"255 stops keep the first 160", RulerRecord("\xF4\xFFT"), LeftStops(0, 160)},
      // 159 stops from the run, the A is the 160th, the N is dropped.
      {"stops past 160 after a long run",
       RulerRecord("\xF4\x9FT"
                   "AN"),
       LeftStops(0, 160)},
      {"columns past 255", RulerRecord("\xF4\xFF.\xF4\x03TL"), LeftStops(255, 3), 2, 80},
      {"an empty ruler line", RulerRecord(""), S{}},
      {"an ordinary ruler", RulerRecord("L....T....T....N....R"), S{{5, 0}, {10, 0}, {15, 3}}, 0,
       20},
  };
  // A run that starts at the ruler line's last byte takes its count and
  // letter from the bytes after the line, and the record ends two bytes late.
  Bytes overrun = Doc()
                      .Line(ewphost::kRulerFlags, Doc().Byte(0).Chars("T\xF4"),
                            Doc().Raw({3, 'T'}).Fill(8).Byte(ewphost::kRulerApplied))
                      .Raw({0x20, 0x20})
                      .Take();
  cases.push_back({"a run at the line's last byte", overrun, LeftStops(0, 4)});
  return cases;
}

// The ruler, a line that ends a paragraph, and a second one.
Bytes RulerDocument(const Bytes &ruler) {
  Doc d;
  d.FileHeader(6).Raw(ruler);
  d.Line(ewphost::kEndsParagraph, Doc().Chars("one").Tab().Chars("x"));
  d.Line(ewphost::kEndsParagraph, Doc().Tab().Chars("two").Tab().Tab().Chars("y"));
  d.EndOfText();
  return d.Take();
}

constexpr std::uint32_t kRulerCountByte = 9; // the ruler's header is 08 FF L C at 6

TEST(Rescan, RebuildsExactlyWhatTheParseBuilt) {
  for (const RulerCase &c : RulerCases()) {
    for (std::uint32_t size : ewphost::kReadSizes) {
      SCOPED_TRACE(std::string(c.name) + ", " + ewphost::ReadSizeName(size));
      const Bytes doc = RulerDocument(c.record);

      // The parse, in the first read; it stops after the first line.
      Reader parsed(doc, size);
      parsed.Open();
      parsed.host().SetBreakAnswers({EWP_BREAK_STOP});
      const Events first = parsed.Read();
      const FilterProc &p = *parsed.proc();
      EXPECT_EQ(p.rulerPos, static_cast<std::int32_t>(kRulerCountByte));
      if (c.stops) {
        EXPECT_EQ(StopsInForce(&p), *c.stops);
      }
      EXPECT_EQ(p.leftMargin, c.leftMargin);
      EXPECT_EQ(p.rightMargin, c.rightMargin);
      EXPECT_EQ(p.justified, c.justified);
      const SaveArea save = parsed.Save();
      const std::int16_t count = p.tabCount;
      const Events sentByParse = TabsInForce(first, first.size());
      EXPECT_EQ(sentByParse, Trace(StopsInForce(&p)));
      const Events goesOn = parsed.Read();

      // The return, on a fresh stream that has read elsewhere first.
      // The stream has read to the end and holds a wrong count.
      Reader back(doc, size == 1 ? 0 : 1);
      back.Open();
      back.Read();
      back.proc()->tabCount = 77;
      back.Restore(save);
      EXPECT_EQ(back.proc()->tabCount, count);
      SaveArea restored;
      back.stream().getData(restored);
      EXPECT_EQ(restored, save) << "the rescan changed the save area it was given";

      back.host().SetBreakAnswers({EWP_BREAK_STOP});
      const Events resumed = back.Read();
      EXPECT_EQ(resumed, goesOn);
      EXPECT_EQ(TabsInForce(resumed, RestateLength(resumed)), sentByParse);
    }
  }
}

TEST(Rescan, TakesTheColumnsFromTheRulerAndTheTypesFromTheSaveArea) {
  const Bytes doc = RulerDocument(RulerRecord("L.T\xF4\x03^NR"));
  Reader parsed(doc, 0);
  parsed.Open();
  parsed.host().SetBreakAnswers({EWP_BREAK_STOP});
  parsed.Read();
  SaveArea save = parsed.Save();
  ASSERT_EQ(parsed.proc()->tabCount, 3);

  // Columns spoiled, types changed, and the entries past the count marked.
  constexpr std::size_t kTabs = offsetof(FilterProc, tabs);
  constexpr std::int16_t kTypes[] = {3, 1, 0};
  for (std::size_t i = 0; i < ewp::kMaxTabs; ++i) {
    ewp::TabEntry e{0x5555, 0x5555};
    if (i < 3)
      e = {0x7FFF, kTypes[i]};
    std::memcpy(save.data() + kTabs + i * sizeof e, &e, sizeof e);
  }

  Reader back(doc, 0);
  back.Open();
  back.Restore(save);
  const std::vector<Stop> expected = {{2, 3}, {4, 1}, {6, 0}};
  EXPECT_EQ(StopsInForce(back.proc()), expected);
  for (std::size_t i = 3; i < ewp::kMaxTabs; ++i) {
    ASSERT_EQ(back.proc()->tabs[i].column, 0x5555) << i;
    ASSERT_EQ(back.proc()->tabs[i].type, 0x5555) << i;
  }
  const Events resumed = back.Read();
  EXPECT_EQ(TabsInForce(resumed, RestateLength(resumed)), Trace(expected));
}

TEST(Rescan, AfterARulerThatIsNotAppliedRebuildsTheOneInForce) {
  Doc d;
  d.FileHeader(6).Ruler("..T...N");
  d.Line(ewphost::kEndsParagraph, Doc().Chars("a"));
  d.Ruler("T.T.T.T.T", 1); // type 1: not applied
  d.Line(ewphost::kEndsParagraph, Doc().Chars("b"));
  d.Line(ewphost::kEndsParagraph, Doc().Chars("c"));
  d.EndOfText();
  const Bytes doc = d.Take();

  Reader parsed(doc, 0);
  parsed.Open();
  parsed.host().SetBreakAnswers({EWP_BREAK_STOP});
  parsed.Read();
  parsed.Read();
  const std::vector<Stop> inForce = StopsInForce(parsed.proc());
  ASSERT_EQ(inForce, (std::vector<Stop>{{2, 0}, {6, 3}}));
  const SaveArea save = parsed.Save();
  const Events goesOn = parsed.Read();

  Reader back(doc, 7);
  back.Open();
  back.Restore(save);
  EXPECT_EQ(StopsInForce(back.proc()), inForce);
  back.host().SetBreakAnswers({EWP_BREAK_STOP});
  EXPECT_EQ(back.Read(), goesOn);
}

// ---- the resume property on generated documents ---------------------------

// Random documents of every record kind the decoder knows: rulers with every
// kind of ruler line item (applied or not), text lines with all kinds of
// text items and flag bytes, special records (marks, special characters,
// consumed and non-special types), records skipped and passed over, blank
// lines, plain headers at the start; most end with the end-of-text pattern,
// some just stop.
class Generator {
public:
  explicit Generator(std::uint32_t seed) : rng_(seed) {}

  Bytes Document() {
    Doc d;
    const std::uint16_t starts[] = {6, 7, 262, 1500};
    const std::uint16_t start = starts[Below(4)];
    d.FileHeader(start, static_cast<std::uint8_t>(Below(64))).PadTo(start, 0x20);
    if (Chance(30)) {
      for (int i = Below(5); i >= 0; --i)
        PlainRecord(d);
    }
    const int blocks = 5 + Below(Chance(20) ? 200 : 60);
    for (int i = 0; i < blocks; ++i)
      Block(d);
    if (!Chance(10))
      d.EndOfText(Chance(20) ? 0x10 : 0x00);
    return d.Take();
  }

private:
  int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  bool Chance(int percent) { return Below(100) < percent; }
  template <class T> T Pick(std::initializer_list<T> from) {
    return *(from.begin() + Below(static_cast<int>(from.size())));
  }

  void PlainRecord(Doc &d) {
    const int n = Chance(40) ? 0 : 1 + Below(11);
    d.PlainHeader(static_cast<std::uint8_t>(n));
    for (int i = 0; i < n; ++i)
      d.Byte(static_cast<std::uint8_t>('a' + Below(26)));
  }

  std::string RulerLine() {
    std::string line;
    const int items = Below(30);
    for (int i = 0; i < items; ++i) {
      if (Chance(25)) {
        line += '\xF4';
        line += static_cast<char>(Chance(5) ? 150 + Below(106) : Below(13));
        line += Pick({'T', 'A', 'N', '^', 'X', 'I', 'a', 'i', 'J', 'L', 'R', '.'});
      } else {
        line += Pick({'.', '.', '.', 'L', 'J', 'R', 'T', 'N', 'A', 'X', '^', 'I', 'a', 'i'});
      }
    }
    return line;
  }

  Doc Text(bool withAttributes) {
    Doc t;
    const int items = Below(25);
    for (int i = 0; i < items; ++i) {
      switch (Below(withAttributes ? 7 : 5)) {
      case 0:
      case 1:
        t.Chars(std::string(1 + Below(6), static_cast<char>('A' + Below(26))));
        break;
      case 2:
        t.Tab();
        break;
      case 3:
        t.Run(static_cast<std::uint8_t>(Below(9)), Pick<std::uint8_t>({'-', ' ', 0x09, 0xB0}));
        break;
      case 4:
        t.Indent(static_cast<std::uint8_t>(Below(20)));
        break;
      default:
        if (Chance(15)) {
          t.Attr(0xF1).Raw({0x41, 0x42}); // a four-byte item that is dropped
        } else {
          t.Attr(Pick<std::uint8_t>({0x00, 0x04, 0x08, 0x40, 0x80, 0xCC, 0x4C, 0xD0, 0xCF, 0xE0}));
        }
        break;
      }
    }
    return t;
  }

  void Block(Doc &d) {
    const int what = Below(100);
    if (what < 12) {
      d.Ruler(RulerLine(), Chance(80) ? ewphost::kRulerApplied : Pick<std::uint8_t>({1, 0xFF}),
              static_cast<std::size_t>(Below(4)));
    } else if (what < 60) {
      const std::uint8_t flags =
          Pick<std::uint8_t>({ewphost::kLineContinues, ewphost::kEndsParagraph,
                              ewphost::kEndsParagraph, 0x00, 0x04, 0x20, 0x42, 0x10, 0x40, 0x80});
      Doc text = Text(true);
      const bool tail = ewphost::HasCountByte(flags, 1) && Chance(30);
      d.Line(flags, text, tail ? Doc().Fill(static_cast<std::size_t>(Below(5)), 0x33) : Doc());
    } else if (what < 66) {
      d.Line(0x00, Doc()); // a blank line
    } else if (what < 70) {
      Mark(d);
    } else if (what < 82) {
      const std::uint8_t type = Pick<std::uint8_t>({10, 10, 0, 7, 14, 30});
      d.Special(type, Text(false), static_cast<std::size_t>(Below(3)));
    } else if (what < 90) {
      d.SkipRecord(static_cast<std::uint16_t>(Chance(20) ? 256 + Below(600) : Below(200)));
    } else {
      d.Line(ewphost::kPassOverFlags, Text(true), Doc().Fill(static_cast<std::size_t>(Below(4))));
    }
  }

  // Opens a mark, or closes the one open (mostly), so that the reads do
  // not run on for long with a mark open, where the host cannot stop them.
  void Mark(Doc &d) {
    static constexpr std::uint8_t kTypes[2][2] = {{1, 2}, {3, 16}};
    int kind = openKind_ != 0 && Chance(80) ? openKind_ : 1 + Below(2);
    const std::uint8_t type = kTypes[kind - 1][Below(2)];
    openKind_ = openKind_ == kind ? 0 : kind;
    d.Special(type, Text(false), static_cast<std::size_t>(Below(3)));
  }

  std::mt19937 rng_;
  int openKind_ = 0;
};

// A place where a stopping read ended: the save area with its resume
// position, and how much of the straight read's content lay before it.
struct Place {
  SaveArea save;
  std::uint32_t tell;
  std::size_t consumed; // body events of the straight read before this place
  Events restateThere;  // what the stopping read's next call restated
};

struct ResumeTally {
  std::size_t places = 0;
  std::size_t plainZoneStops = 0; // places before the first marked header
};

// Reads `doc` straight through, then again stopping at every paragraph
// break, and returns to every place where a read stopped on a fresh stream
// (at a read size chosen by `variant`): what follows must be what the
// straight read delivered from there on, restated as the read that went on
// restated it, with the tab stops that were in force there.
void CheckResumeFromEveryStop(const Bytes &doc, std::uint32_t variant, ResumeTally *tally) {
  constexpr std::uint32_t kMaxReads = 5000;

  Reader straight(doc, 0);
  straight.Open();
  const Events all = straight.Read();
  ASSERT_TRUE(HasEnd(all));
  const Events content = Body(all);
  const std::size_t restated = RestateLength(all);

  Reader stopping(doc, 0);
  stopping.Open();
  stopping.host().SetBreakAnswers({EWP_BREAK_STOP});
  std::vector<Place> places;
  Events joined;
  ewphost::ReadLoopOptions loop;
  loop.maxReads = kMaxReads;
  loop.afterRead = [&](const ewphost::ReadStep &step) {
    EXPECT_EQ(step.status, 0);
    const Events call = stopping.host().events();
    stopping.host().Clear();
    if (!places.empty())
      places.back().restateThere = Restate(call);
    const Events body = Body(call);
    joined.insert(joined.end(), body.begin(), body.end());
    EXPECT_EQ(HasEnd(call), step.ended);
    places.push_back({stopping.Save(), step.after, joined.size(), {}});
  };
  ASSERT_EQ(ewphost::ReadToEnd(stopping.stream(), stopping.host(), loop).stop,
            ewphost::ReadLoopResult::Stop::Ended)
      << "the stopping read does not end";
  // A read after the end restates and reports the end again.
  const Events afterEnd = stopping.Read();
  places.back().restateThere = Restate(afterEnd);
  ASSERT_EQ(Body(afterEnd), Events{ewphost::ev::BreakOut(EWP_BREAK_END)});
  ASSERT_EQ(joined, content) << "stopping at the breaks lost or changed content";

  for (std::size_t k = 0; k < places.size(); ++k) {
    const Place &place = places[k];
    const std::uint32_t size = ewphost::kReadSizes[(variant + k) % std::size(ewphost::kReadSizes)];
    SCOPED_TRACE("place " + std::to_string(k) + " at " + std::to_string(place.tell) + ", " +
                 ewphost::ReadSizeName(size));
    std::uint32_t resumePos;
    std::memcpy(&resumePos, place.save.data(), sizeof resumePos);
    ASSERT_EQ(resumePos, place.tell);

    Reader back(doc, size);
    back.Open();
    back.Restore(place.save);
    EXPECT_EQ(back.stream().tell(), place.tell);
    tally->plainZoneStops += back.proc()->recordKind == 0 && back.proc()->atEnd == 0;
    const Events resumed = back.Read();

    ASSERT_EQ(Restate(resumed), place.restateThere);
    EXPECT_EQ(TabsInForce(resumed, RestateLength(resumed)),
              TabsInForce(all, restated + place.consumed));
    // After the end there is nothing left to deliver but the end again.
    const Events rest =
        k + 1 == places.size()
            ? Body(afterEnd)
            : Events(content.begin() + static_cast<std::ptrdiff_t>(place.consumed), content.end());
    ASSERT_EQ(Body(resumed), rest);
    ++tally->places;
  }
}

TEST(Resume, FromEveryStopOfARecordLevelDocument) {
  constexpr std::uint32_t kDocuments = 150;
  ResumeTally tally;
  for (std::uint32_t seed = 1; seed <= kDocuments; ++seed) {
    SCOPED_TRACE("document " + std::to_string(seed));
    CheckResumeFromEveryStop(Generator(seed).Document(), seed, &tally);
  }
  EXPECT_GT(tally.places, 5 * kDocuments) << "the documents stop too rarely to test anything";
  EXPECT_GT(tally.plainZoneStops, 20u) << "too few stops among plain headers";
}

// Random documents of the composer's model: rulers, paragraphs folded into
// lines (with continuation headers or without), attributes, indents, runs,
// marks and page breaks.
class ModelGenerator {
public:
  explicit ModelGenerator(std::uint32_t seed) : rng_(seed) {}

  compose::Document Document() {
    compose::Document d;
    d.options.startOffset = Pick<std::uint16_t>({6, 262, 700});
    d.options.continuationHeaders = Chance(50);
    d.options.compressRuns = Chance(70);
    const int blocks = 3 + Below(40);
    for (int i = 0; i < blocks; ++i) {
      const int what = Below(100);
      if (what < 15) {
        d.blocks.emplace_back(std::in_place_type<compose::RulerSpec>, Ruler());
      } else if (what < 85) {
        d.blocks.emplace_back(std::in_place_type<compose::Paragraph>, Paragraph());
      } else if (what < 90) {
        d.blocks.emplace_back(std::in_place_type<compose::PageBreak>);
      } else {
        d.blocks.emplace_back(std::in_place_type<compose::Mark>, MarkBlock());
      }
    }
    if (markOpen_)
      d.blocks.emplace_back(std::in_place_type<compose::Mark>, compose::Mark{false, 0});
    return d;
  }

private:
  int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  bool Chance(int percent) { return Below(100) < percent; }
  template <class T> T Pick(std::initializer_list<T> from) {
    return *(from.begin() + Below(static_cast<int>(from.size())));
  }

  compose::RulerSpec Ruler() {
    compose::RulerSpec r;
    r.left = Below(20);
    r.right = r.left + 10 + Below(Chance(10) ? 220 : 100);
    r.justify = Chance(30);
    std::vector<bool> taken(static_cast<std::size_t>(r.right), false);
    for (int n = Below(12); n > 0; --n) {
      const int column = r.left + 1 + Below(r.right - r.left - 1);
      if (taken[static_cast<std::size_t>(column)])
        continue;
      taken[static_cast<std::size_t>(column)] = true;
      r.tabs.push_back({column, Pick({compose::TabKind::Left, compose::TabKind::Centre,
                                      compose::TabKind::Decimal})});
    }
    return r;
  }

  compose::Paragraph Paragraph() {
    compose::Paragraph p;
    p.indent = Chance(20) ? Below(8) : 0;
    bool on[ewphost::kAttributes.size()] = {};
    bool inlineMark = false;
    for (int n = Below(14); n > 0; --n) {
      switch (Below(8)) {
      case 0:
      case 1:
      case 2: {
        std::string words;
        for (int w = 1 + Below(6); w > 0; --w)
          words += std::string(1 + Below(8), static_cast<char>('a' + Below(26))) + " ";
        p.items.push_back(compose::Inline::Chars(words));
        break;
      }
      case 3:
        p.items.push_back(compose::Inline::TabItem());
        break;
      case 4:
        p.items.push_back(
            compose::Inline::RunOf(1 + Below(20), Pick<std::uint8_t>({'-', '=', 0x09})));
        break;
      case 5: {
        const std::size_t a = static_cast<std::size_t>(Below(ewphost::kAttributes.size()));
        const ewphost::Attribute which = ewphost::kAttributes[a].attribute;
        p.items.push_back(on[a] ? compose::Inline::Off(which) : compose::Inline::On(which));
        on[a] = !on[a];
        break;
      }
      case 6:
        if (!markOpen_) {
          p.items.push_back(inlineMark ? compose::Inline::EndMark() : compose::Inline::Mark());
          inlineMark = !inlineMark;
        }
        break;
      default:
        p.items.push_back(Chance(50) ? compose::Inline::PageBreak()
                                     : compose::Inline::IndentBy(Below(6)));
        break;
      }
    }
    if (inlineMark)
      p.items.push_back(compose::Inline::EndMark());
    return p;
  }

  compose::Mark MarkBlock() {
    compose::Mark m;
    m.begin = !markOpen_;
    m.kind = Chance(50) ? compose::kMarkKind1 : compose::kMarkKind2;
    markOpen_ = !markOpen_;
    return m;
  }

  std::mt19937 rng_;
  bool markOpen_ = false;
};

TEST(Resume, FromEveryStopOfAComposedDocument) {
  constexpr std::uint32_t kDocuments = 80;
  ResumeTally tally;
  for (std::uint32_t seed = 1; seed <= kDocuments; ++seed) {
    SCOPED_TRACE("composed document " + std::to_string(seed));
    compose::Composed composed;
    std::string error;
    ASSERT_TRUE(compose::Compose(ModelGenerator(seed).Document(), &composed, &error)) << error;
    CheckResumeFromEveryStop(composed.bytes, seed, &tally);
  }
  EXPECT_GT(tally.places, 5 * kDocuments) << "the documents stop too rarely to test anything";
}

} // namespace
