// A writer that takes the document's bytes (Writer::TextBytes) must write
// what it writes when the listener hands it the same runs converted: random
// documents of prose (words of every length, runs of spaces, bytes of one,
// two and three bytes of UTF-8, values past a byte), with tabs, styles,
// indents, justified and ruled paragraphs and page breaks among them, in
// every character set, at many widths, through the text writer and through
// a writer that leaves the bytes to the default conversion. The text writer
// is handed bytes while it says it takes them (Writer::TakesBytesNow), and
// also at every run: what it does not lay out as bytes then goes its own
// way to Text, and must write the same, which it does not if it says it
// takes bytes when it could not lay them out.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "host/convert/listener.h"

namespace {

using namespace ewphost;

// When a relay takes the runs as bytes: never, when the writer it passes
// them to says it does, or always.
enum class Takes : uint8_t { Never, AsTold, Always };

// Passes every event on; takes the bytes or leaves them to the listener's
// conversion, as told, and counts the runs it took as bytes.
class Relay : public Writer {
public:
  Relay(Writer &to, Takes takes) : to_(to), takes_(takes) { Settle(); }
  void BeginDocument(const DocumentInfo &info) override {
    to_.BeginDocument(info);
    Settle();
  }
  void BeginParagraph(const ParagraphStyle &style) override {
    to_.BeginParagraph(style);
    Settle();
  }
  void Text(std::string_view utf8, const InlineStyle &style) override {
    to_.Text(utf8, style);
    Settle();
  }
  void TextBytes(std::span<const uint8_t> bytes, const Utf8Table &table,
                 const InlineStyle &style) override {
    ++bytesRuns;
    to_.TextBytes(bytes, table, style);
    Settle();
  }
  void Tab(std::span<const TabStop> stops, const InlineStyle &style) override {
    to_.Tab(stops, style);
    Settle();
  }
  void PageBreak(bool insideParagraph) override {
    to_.PageBreak(insideParagraph);
    Settle();
  }
  void EndParagraph() override {
    to_.EndParagraph();
    Settle();
  }
  void EndDocument() override {
    to_.EndDocument();
    Settle();
  }

  size_t bytesRuns = 0;

private:
  void Settle() {
    SetTakesBytesNow(takes_ == Takes::Always || (takes_ == Takes::AsTold && to_.TakesBytesNow()));
  }

  Writer &to_;
  const Takes takes_;
};

// One routine call of a random document.
struct Call {
  enum Kind : uint8_t { Char, Tab, Page, Unknown, Bold, Indent, Justify, Stops, Break } kind;
  uint32_t value = 0;
};

// Paragraphs of words among spaces, a few of them long, a few calls other
// than characters among them; now and then a ruled line.
std::vector<Call> Document(std::mt19937 &random) {
  static const uint32_t kLetters[] = {'a',  'e',  'q',  'Z',  '7',  '.',  0x82, 0x85, 0xA9,
                                      0xB3, 0xC4, 0xE1, 0xE9, 0xFF, 0x01, 0x1E, 0x7F};
  static const uint32_t kRules[] = {'-', '=', '_', 0xC4, 0xCD};
  std::vector<Call> calls;
  const size_t paragraphs = 1 + random() % 12;
  for (size_t p = 0; p < paragraphs; ++p) {
    if (random() % 3 == 0) // now and then deeper than the text writer wraps as bytes
      calls.push_back(
          {Call::Indent, static_cast<uint32_t>(random() % 30 == 0 ? 300 : random() % 12)});
    if (random() % 5 == 0)
      calls.push_back({Call::Justify, static_cast<uint32_t>(random() % 2)});
    if (random() % 6 == 0)
      calls.push_back({Call::Stops, static_cast<uint32_t>(random() % 40)});
    if (random() % 8 == 0) // a tab before any text: a line laid out by tabs from its start
      calls.push_back({Call::Tab});
    const bool ruled = random() % 10 == 0;
    const size_t words = random() % 4 == 0 ? random() % 400 : random() % 40;
    for (size_t w = 0; w < words; ++w) {
      const size_t length = random() % 20 == 0 ? 30 + random() % 200 : 1 + random() % 9;
      for (size_t i = 0; i < length; ++i) {
        const uint32_t c =
            ruled ? kRules[random() % std::size(kRules)] : kLetters[random() % std::size(kLetters)];
        calls.push_back({Call::Char, random() % 500 == 0 ? 0x1234u : c});
      }
      const size_t spaces = random() % 10 == 0 ? 1 + random() % 30 : 1;
      for (size_t i = 0; i < spaces; ++i)
        calls.push_back({Call::Char, ' '});
      switch (random() % 60) {
      case 0:
        calls.push_back({Call::Tab});
        break;
      case 1:
        calls.push_back({Call::Bold, static_cast<uint32_t>(random() % 2)});
        break;
      case 2:
        calls.push_back({Call::Page});
        break;
      case 3:
        calls.push_back({Call::Unknown});
        break;
      case 4:
        calls.push_back({Call::Indent, static_cast<uint32_t>(random() % 12)});
        break;
      default:
        break;
      }
    }
    calls.push_back({Call::Break});
  }
  return calls;
}

void Send(Listener &listener, const std::vector<Call> &calls) {
  for (const Call &c : calls) {
    switch (c.kind) {
    case Call::Char:
      listener.CharOut(c.value);
      break;
    case Call::Tab:
      listener.SpecialOut(EWP_SPECIAL_TAB);
      break;
    case Call::Page:
      listener.SpecialOut(EWP_SPECIAL_CHAR);
      break;
    case Call::Unknown:
      listener.SpecialOut(7);
      break;
    case Call::Bold:
      listener.FormatOut(EWP_FMT_ATTR, 2, static_cast<int32_t>(c.value), 0);
      break;
    case Call::Indent:
      listener.FormatOut(EWP_FMT_INDENTS, static_cast<int32_t>(c.value) * EWP_UNITS_PER_COLUMN, 0,
                         0);
      break;
    case Call::Justify:
      listener.FormatOut(EWP_FMT_ALIGN, c.value != 0 ? EWP_ALIGN_JUSTIFIED : EWP_ALIGN_PLAIN, 0, 0);
      break;
    case Call::Stops:
      listener.FormatOut(EWP_FMT_TABS_BEGIN, 0, 0, 0);
      for (int32_t column = 4; column < 120; column += 4 + static_cast<int32_t>(c.value))
        listener.TabStopOut(
            TabStopRecord{EWP_TAB_LEFT + c.value % 4, 0, 0, column * EWP_UNITS_PER_COLUMN});
      listener.FormatOut(EWP_FMT_TABS_END, 0, 0, 0);
      break;
    case Call::Break:
      listener.BreakOut(EWP_BREAK_PARAGRAPH, 0);
      break;
    }
  }
  listener.BreakOut(EWP_BREAK_END, 0);
}

// What `make` writes for the document, with the runs taken as bytes or not,
// and how many runs went as bytes.
template <class Make>
std::string Render(const std::vector<Call> &calls, Charset set, Takes takes, Make make,
                   size_t *bytesRuns) {
  StringSink out;
  const std::unique_ptr<Writer> writer = make(out);
  Relay relay(*writer, takes);
  Listener listener(relay, DocumentInfo{"t", set});
  Send(listener, calls);
  *bytesRuns += relay.bytesRuns;
  return out.Take();
}

TEST(WriterBytes, WriteWhatTheConvertedRunsWrite) {
  constexpr Charset kSets[] = {Charset::Cp437, Charset::Cp850, Charset::Cp1252, Charset::Latin1};
  constexpr int32_t kWidths[] = {0, 1, 9, 20, 33, 80, 150};
  std::mt19937 random(61);
  size_t toldRuns = 0;
  size_t textRuns = 0;
  size_t htmlRuns = 0;
  size_t none = 0;
  for (int n = 0; n < 600; ++n) {
    const std::vector<Call> calls = Document(random);
    const Charset set = kSets[random() % std::size(kSets)];
    const int32_t width = kWidths[random() % std::size(kWidths)];
    const auto text = [width](OutputSink &out) { return MakeTextWriter(out, width); };
    const std::string converted = Render(calls, set, Takes::Never, text, &none);
    EXPECT_EQ(Render(calls, set, Takes::AsTold, text, &toldRuns), converted)
        << "document " << n << ", " << CharsetName(set) << ", width " << width;
    EXPECT_EQ(Render(calls, set, Takes::Always, text, &textRuns), converted)
        << "document " << n << ", " << CharsetName(set) << ", width " << width;
    const auto html = [](OutputSink &out) { return MakeHtmlWriter(out); };
    EXPECT_EQ(Render(calls, set, Takes::Always, html, &htmlRuns),
              Render(calls, set, Takes::Never, html, &none))
        << "document " << n << ", " << CharsetName(set);
  }
  // The runs did go as bytes where the text writer took them (most
  // paragraphs are one run), and not where it did not: after a change of
  // style in a line, at width 0, in a justified or tab-laid paragraph.
  EXPECT_GT(toldRuns, 1000u);
  EXPECT_LT(toldRuns, textRuns - textRuns / 4);
  EXPECT_EQ(htmlRuns, textRuns);
  EXPECT_EQ(none, 0u);
}

} // namespace
