// The listener fed routine calls directly, for what the filter never sends
// but a host must survive: stray mark ends, unknown codes and numbers, more
// tab stops than it keeps, calls after the end, a stream that stops without
// ending, and none at all. Whatever comes, every writer gets a balanced
// document.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <utility>

#include "host/convert/formats.h"
#include "host/convert/listener.h"
#include "host/core/utf8.h"

namespace {

using namespace ewphost;

struct Fixture {
  StringSink out;
  std::unique_ptr<Writer> writer;
  Listener listener;

  explicit Fixture(Format format)
      : writer(format == Format::Html ? MakeHtmlWriter(out) : MakeTextWriter(out)),
        listener(*writer, DocumentInfo{"t", kDefaultCharset}) {}

  void Chars(std::string_view text) {
    for (char c : text)
      listener.CharOut(static_cast<uint8_t>(c));
  }
  void Attr(uint32_t number, bool on) { listener.FormatOut(EWP_FMT_ATTR, number, on, 0); }
  std::string Body() const {
    const std::string &t = out.text();
    const size_t start = t.find("<body>\n");
    return start == std::string::npos ? t : t.substr(start + 7);
  }
};

TEST(Listener, StrayMarkEndsAndUnknownCodesAreHarmless) {
  Fixture f(Format::Html);
  f.listener.MarkEnd(EWP_MARK_ID, -1); // nothing open
  f.Chars("a");
  f.listener.SpecialOut(7); // no meaning here: shown, not dropped
  f.Attr(99, true);         // no such attribute
  f.listener.FormatOut(77, 1, 2, 3);
  f.Chars("b");
  f.listener.BreakOut(EWP_BREAK_END, 0);
  EXPECT_EQ(f.Body(), "<p>a\xEF\xBF\xBD"
                      "b</p>\n</body>\n</html>\n");
  EXPECT_EQ(f.listener.stats().strayMarkEnds, 1u);
  EXPECT_EQ(f.listener.stats().unknownCalls, 3u);
}

TEST(Listener, ClosesWhatIsOpenWhenTheStreamStopsWithoutAnEnd) {
  Fixture f(Format::Html);
  f.listener.MarkBegin(EWP_MARK_ID, 40, 0);
  f.listener.MarkBegin(EWP_MARK_ID, 50, 0);
  f.Attr(2, true);
  f.Chars("x");
  f.listener.Finish();
  EXPECT_EQ(f.Body(), "<p><span class=\"ewp-mark\" data-position=\"40\"><span class=\"ewp-mark\" "
                      "data-position=\"50\"><b>x</b></span></span></p>\n</body>\n</html>\n");
  EXPECT_EQ(f.listener.stats().marksLeftOpen, 2u);
  EXPECT_EQ(f.listener.stats().paragraphs, 1u);
}

TEST(Listener, IgnoresCallsAfterTheEnd) {
  Fixture f(Format::Text);
  f.Chars("done");
  EXPECT_EQ(f.listener.BreakOut(EWP_BREAK_PARAGRAPH, 0), EWP_BREAK_STOP);
  f.listener.BreakOut(EWP_BREAK_END, 0);
  f.Chars("late");
  f.listener.SpecialOut(EWP_SPECIAL_TAB);
  EXPECT_EQ(f.listener.BreakOut(EWP_BREAK_PARAGRAPH, 0), 0);
  f.listener.BreakOut(EWP_BREAK_END, 0);
  f.listener.Finish();
  EXPECT_EQ(f.out.text(), "done\n");
}

TEST(Listener, WritesNothingForAStreamThatMadeNoCall) {
  Fixture f(Format::Html);
  f.listener.Finish();
  EXPECT_EQ(f.out.text(), "");
  EXPECT_FALSE(f.listener.begun());
}

TEST(Listener, KeepsABoundedNumberOfTabStops) {
  Fixture f(Format::Text);
  f.listener.FormatOut(EWP_FMT_TABS_BEGIN, 0, 0, 0);
  for (size_t i = 0; i < Listener::kMaxTabStops + 50; ++i) {
    const TabStopRecord stop{EWP_TAB_LEFT, 0, 0, static_cast<int32_t>((i + 1) * 4 * 144)};
    f.listener.TabStopOut(stop);
  }
  f.listener.FormatOut(EWP_FMT_TABS_END, 0, 0, 0);
  // Each "x" and tab reaches the next stop, four columns on; past the last
  // stop kept, a tab is one space (a stop that had been kept would give three).
  for (size_t i = 0; i < Listener::kMaxTabStops + 1; ++i) {
    f.Chars("x");
    f.listener.SpecialOut(EWP_SPECIAL_TAB);
  }
  f.listener.BreakOut(EWP_BREAK_END, 0);
  const std::string &t = f.out.text();
  EXPECT_EQ(t.size(), Listener::kMaxTabStops * 4 + 2 + 1);
  EXPECT_EQ(t.substr(t.size() - 7), "x   x \n");
}

// A ruler may give its stops in any order and one column twice: a tab goes
// to the nearest stop to its right, the first given at its column; a stop
// given outside a ruler joins those in force.
TEST(Listener, ResolvesStopsGivenOutOfOrder) {
  Fixture f(Format::Text);
  const auto stop = [&](uint32_t type, int32_t column) {
    f.listener.TabStopOut(TabStopRecord{type, 0, 0, column * EWP_UNITS_PER_COLUMN});
  };
  f.listener.FormatOut(EWP_FMT_TABS_BEGIN, 0, 0, 0);
  stop(EWP_TAB_LEFT, 9);
  stop(EWP_TAB_RIGHT, 4);
  stop(EWP_TAB_LEFT, 4);
  f.listener.FormatOut(EWP_FMT_TABS_END, 0, 0, 0);
  f.listener.SpecialOut(EWP_SPECIAL_TAB);
  f.Chars("ab");
  f.listener.SpecialOut(EWP_SPECIAL_TAB);
  f.Chars("c");
  f.listener.BreakOut(EWP_BREAK_PARAGRAPH, 0);
  stop(EWP_TAB_LEFT, 2);
  f.listener.SpecialOut(EWP_SPECIAL_TAB);
  f.Chars("z");
  f.listener.BreakOut(EWP_BREAK_END, 0);
  EXPECT_EQ(f.out.text(), "  ab     c\n  z\n");
}

// A paragraph of any length reaches the writer in runs no longer than the
// listener's bound.
TEST(Listener, HandsOnLongParagraphsInBoundedRuns) {
  struct Longest : Writer {
    size_t longest = 0;
    size_t total = 0;
    void BeginDocument(const DocumentInfo &) override {}
    void BeginParagraph(const ParagraphStyle &) override {}
    void Text(std::string_view utf8, const InlineStyle &) override {
      longest = std::max(longest, utf8.size());
      total += utf8.size();
    }
    void Tab(std::span<const TabStop>, const InlineStyle &) override {}
    void PageBreak(bool) override {}
    void EndParagraph() override {}
    void EndDocument() override {}
  } writer;
  Listener listener(writer, DocumentInfo{});
  const size_t chars = 5 * Listener::kMaxRunBytes;
  for (size_t i = 0; i < chars; ++i)
    listener.CharOut(0x82); // two bytes of UTF-8 each
  listener.BreakOut(EWP_BREAK_END, 0);
  EXPECT_EQ(writer.total, 2 * chars);
  EXPECT_LE(writer.longest, Listener::kMaxRunBytes + 1);
}

// The characters are taken a byte at a time and converted in bulk, yet each
// run is handed on at the very character that brings it to the bound, in
// every set, whatever mix of one-, two- and three-byte characters (and
// values past a byte, shown as U+FFFD) comes, and the count of characters
// is right at any moment.
TEST(Listener, HandsOnEachRunAtTheCharacterThatFillsIt) {
  struct Runs : Writer {
    std::vector<std::string> runs;
    void BeginDocument(const DocumentInfo &) override {}
    void BeginParagraph(const ParagraphStyle &) override {}
    void Text(std::string_view utf8, const InlineStyle &) override { runs.emplace_back(utf8); }
    void Tab(std::span<const TabStop>, const InlineStyle &) override {}
    void PageBreak(bool) override {}
    void EndParagraph() override {}
    void EndDocument() override {}
  };
  struct Case {
    Charset set;
    std::vector<uint32_t> pattern; // repeated
  };
  const Case cases[] = {
      {Charset::Cp437, {'a'}},
      {Charset::Cp437, {'a', 0x82, 'b', 'c', 'd', 'e', 'f', 'g', 'h'}},
      {Charset::Cp437, {0x01, 'x', 0xE1}},          // three bytes, one, two
      {Charset::Cp437, {'a', 0x1234, 'b', 0x7F}},   // U+FFFD, then the house
      {Charset::Cp1252, {0x80, 'a', 'b', 0xE9}},    // the euro sign: three bytes
      {Charset::Latin1, {0x85, 'q', 0xFF, 0x00}},   // C1 and NUL: U+FFFD
  };
  for (const Case &c : cases) {
    Runs writer;
    Listener listener(writer, DocumentInfo{"t", c.set});
    const size_t chars = 3 * Listener::kMaxRunBytes + 17;
    std::vector<std::string> expected(1);
    for (size_t i = 0; i < chars; ++i) {
      const uint32_t code = c.pattern[i % c.pattern.size()];
      listener.CharOut(code);
      AppendUtf8(expected.back(), ToUnicode(c.set, code));
      if (expected.back().size() >= Listener::kMaxRunBytes)
        expected.emplace_back();
    }
    EXPECT_EQ(listener.stats().characters, chars);
    listener.BreakOut(EWP_BREAK_END, 0);
    if (expected.back().empty())
      expected.pop_back();
    EXPECT_EQ(writer.runs, expected) << CharsetName(c.set) << " pattern of " << c.pattern.size();
    EXPECT_EQ(listener.stats().characters, chars);
  }
}

// A row's tabs wait with its characters until something else comes, yet
// the writer gets every run and tab as it would had each been handed on at
// once: each tab after the text before it, with the style in force at it and
// the stops in force when it came, whatever ends the wait (the break, a
// style, a stop given, a page break, an unknown code, the buffer filling,
// more tabs than are held).
TEST(Listener, HandsOnEachTabAfterItsTextWithItsStyleAndStops) {
  struct Events : Writer {
    std::string trace;
    void BeginDocument(const DocumentInfo &) override {}
    void BeginParagraph(const ParagraphStyle &) override { trace += '['; }
    void Text(std::string_view utf8, const InlineStyle &style) override {
      trace += style.attributes.Has(Attribute::Bold) ? "B'" : "'";
      trace += utf8;
      trace += '\'';
    }
    void Tab(std::span<const TabStop> stops, const InlineStyle &style) override {
      trace += style.attributes.Has(Attribute::Bold) ? "B>" : ">";
      trace += stops.empty() ? "-" : std::to_string(stops[0].column);
    }
    void PageBreak(bool) override { trace += "|"; }
    void EndParagraph() override { trace += ']'; }
    void EndDocument() override {}
  };
  struct Case {
    const char *name;
    std::function<void(Listener &)> calls;
    std::string trace;
  };
  const auto chars = [](Listener &l, std::string_view text) {
    for (char c : text)
      l.CharOut(static_cast<uint8_t>(c));
  };
  const auto tab = [](Listener &l) { l.SpecialOut(EWP_SPECIAL_TAB); };
  const auto stop = [](Listener &l, int32_t column) {
    l.TabStopOut(TabStopRecord{EWP_TAB_LEFT, 0, 0, column * EWP_UNITS_PER_COLUMN});
  };
  const auto bold = [](Listener &l, bool on) { l.FormatOut(EWP_FMT_ATTR, 2, on, 0); };
  const Case cases[] = {
      {"a row",
       [&](Listener &l) {
         stop(l, 8);
         chars(l, "a");
         tab(l);
         chars(l, "bc");
         tab(l);
         tab(l);
         chars(l, "d");
       },
       "['a'>8'bc'>8>8'd']"},
      {"cells not all printable ASCII, and of two words and more",
       [&](Listener &l) {
         chars(l, "a\x82");
         tab(l);
         chars(l, "\x7f");
         tab(l);
         chars(l, "0123456789abcdef");
         tab(l);
         chars(l, "0123456789abcdefg");
         tab(l);
         chars(l, "b\x09");
         tab(l);
       },
       "['a\xC3\xA9'>-'\xE2\x8C\x82'>-'0123456789abcdef'>-'0123456789abcdefg'>-'b\xE2\x97\x8B'>-]"},
      {"a tab first, and last",
       [&](Listener &l) {
         tab(l);
         chars(l, "x");
         tab(l);
       },
       "[>-'x'>-]"},
      {"a style between a cell and its tab",
       [&](Listener &l) {
         chars(l, "a");
         tab(l);
         chars(l, "b");
         bold(l, true);
         tab(l);
         chars(l, "c");
         tab(l);
         bold(l, false);
         chars(l, "d");
       },
       "['a'>-'b'B>-B'c'B>-'d']"},
      {"a stop given after tabs",
       [&](Listener &l) {
         stop(l, 4);
         chars(l, "a");
         tab(l);
         chars(l, "b");
         tab(l);
         l.FormatOut(EWP_FMT_TABS_BEGIN, 0, 0, 0);
         stop(l, 6);
         l.FormatOut(EWP_FMT_TABS_END, 0, 0, 0);
         chars(l, "c");
         tab(l);
         stop(l, 2);
         tab(l);
       },
       "['a'>4'b'>4'c'>6>2]"},
      {"a page break and an unknown code after tabs",
       [&](Listener &l) {
         chars(l, "a");
         tab(l);
         l.SpecialOut(EWP_SPECIAL_CHAR);
         chars(l, "b");
         tab(l);
         l.SpecialOut(7);
         tab(l);
       },
       "['a'>-|'b'>-'\xEF\xBF\xBD'>-]"},
  };
  for (const Case &c : cases) {
    Events writer;
    Listener listener(writer, DocumentInfo{});
    c.calls(listener);
    listener.BreakOut(EWP_BREAK_END, 0);
    EXPECT_EQ(writer.trace, c.trace) << c.name;
  }

  // Many short cells, and cells long enough that the buffer fills between
  // tabs and the run reaches its bound inside a cell: the trace is the one
  // each tab handed on at once would give.
  for (const size_t cellBytes :
       {size_t{3}, Listener::kMaxRunBytes / 3, Listener::kMaxRunBytes + 5}) {
    Events writer;
    Listener listener(writer, DocumentInfo{});
    std::string expected = "[";
    std::string run;
    const size_t cells = 3 * Listener::kMaxRunBytes / cellBytes + 70;
    for (size_t i = 0; i < cells; ++i) {
      for (size_t k = 0; k < cellBytes; ++k) {
        const char ch = static_cast<char>('a' + (i + k) % 26);
        listener.CharOut(static_cast<uint8_t>(ch));
        run += ch;
        if (run.size() == Listener::kMaxRunBytes) {
          expected += "'" + run + "'";
          run.clear();
        }
      }
      tab(listener);
      if (!run.empty())
        expected += "'" + run + "'";
      run.clear();
      expected += ">-";
    }
    listener.BreakOut(EWP_BREAK_END, 0);
    EXPECT_EQ(writer.trace, expected + "]") << cellBytes << " bytes a cell";
    EXPECT_EQ(listener.stats().tabs, cells);
    EXPECT_EQ(listener.stats().characters, cells * cellBytes);
  }
}

// The routines the listener installs for its busiest slots call it
// directly; like every other, a SpecialOut or FormatOut call whose user
// words are not the ones installed (another marker, or the marker with no
// first word) is ignored, and the installed words are followed.
struct CapturedSlots {
  std::array<SoRoutine, EWP_ROUTINE_SLOTS + 1> slots{};
  uintptr_t user1 = 0, user2 = 0;
};
CapturedSlots *gCaptured = nullptr;
void EWP_CALL CaptureSoRtn(int32_t index, SoRoutine r, FilterProc *) {
  gCaptured->slots[static_cast<size_t>(index)] = r;
}
void EWP_CALL CaptureUser(uintptr_t u1, uintptr_t u2, FilterProc *) {
  gCaptured->user1 = u1;
  gCaptured->user2 = u2;
}

TEST(Listener, InstalledRoutinesFollowOnlyTheUserWordsInstalled) {
  Fixture f(Format::Html);
  CapturedSlots captured;
  gCaptured = &captured;
  FilterApi api;
  api.setSoRtn = &CaptureSoRtn;
  api.setUser = &CaptureUser;
  f.listener.Install(api, nullptr);
  gCaptured = nullptr;
  const auto charOut = reinterpret_cast<CharOutFn>(captured.slots[EWP_SLOT_CHAR_OUT]);
  const auto specialOut = reinterpret_cast<SpecialOutFn>(captured.slots[EWP_SLOT_SPECIAL_OUT]);
  const auto formatOut = reinterpret_cast<FormatOutFn>(captured.slots[EWP_SLOT_FORMAT_OUT]);
  ASSERT_TRUE(charOut && specialOut && formatOut);
  const uintptr_t u1 = captured.user1, u2 = captured.user2;
  const std::pair<uintptr_t, uintptr_t> foreign[] = {{u1, u2 + 1}, {0, u2}, {u1, 0}};

  for (const auto &[w1, w2] : foreign) {
    EXPECT_EQ(formatOut(EWP_FMT_ATTR, 2, 1, 0, w1, w2), 0); // bold on
    EXPECT_EQ(specialOut(EWP_SPECIAL_CHAR, w1, w2), 0);     // page break
  }
  EXPECT_EQ(charOut('a', u1, u2), 0);
  EXPECT_EQ(formatOut(EWP_FMT_ATTR, 2, 1, 0, u1, u2), 0);
  EXPECT_EQ(charOut('b', u1, u2), 0);
  EXPECT_EQ(specialOut(EWP_SPECIAL_CHAR, u1, u2), 0);
  f.listener.BreakOut(EWP_BREAK_END, 0);
  EXPECT_EQ(f.listener.stats().pageBreaks, 1u);
  EXPECT_NE(f.Body().find("<p>a<b>b<span class=\"page-break\"></span></b></p>"),
            std::string::npos)
      << f.Body();
}

} // namespace
