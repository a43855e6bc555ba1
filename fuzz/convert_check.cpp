/*
 * Turns a byte string into a conversion job, runs it and returns a message for every rule found
 * broken. DecodeConvertInput splits off the options byte, and CheckConvert converts the rest with
 * Taps inserted on both sides of the listener: CountingSink counts the routine calls going in,
 * ModelChecker follows the writer events coming out. The finished text is then checked for
 * encoding, size and the syntax of its format. ModelChecker and the later checks append to one
 * failure list, and an empty list means that nothing was found.
 */
#include "fuzz/convert_check.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "host/convert/convert_document.h"
#include "host/convert/listener.h"
#include "host/core/host_file.h"
#include "host/core/routine_sink.h"
#include "host/document/document_check.h"
#include "host/testing/stream_driver.h"

namespace ewpcheck {
namespace {

using ewphost::Format;
using ewphost::InlineStyle;
using ewphost::TabStop;

// Input byte 0: bits 0-1 the format, bits 2-3 the character set; bit 4 with
// the Markdown format picks pandoc's document model instead, which groups a
// document as Markdown does.
constexpr uint8_t kFormatMask = 0x03;
constexpr int kCharsetShift = 2;
constexpr uint8_t kCharsetMask = 0x03;
constexpr uint8_t kJsonBit = 0x10;
// Both tables have four entries, as many as a two-bit index can name, so every masked value is a
// valid index. Their order is part of the input encoding: moving an entry changes what existing
// inputs mean. Json is absent because it shares Markdown's index.
constexpr Format kFormats[] = {Format::Text, Format::Html, Format::Markdown, Format::Raw};
constexpr ewphost::Charset kCharsets[] = {ewphost::Charset::Cp437, ewphost::Charset::Cp850,
                                          ewphost::Charset::Cp1252, ewphost::Charset::Latin1};

// Output allowed: a few dozen bytes a routine call, and per paragraph the
// padding of a tab to the farthest column a tab stop can name (a column
// below 2^15) and of the widest indent.
constexpr uint64_t kOutputPerCall = 64;
constexpr uint64_t kOutputPerParagraph = 32768 + 512;
// Allowed even when there were no calls and no paragraphs.
constexpr uint64_t kOutputFixed = 8192;
constexpr size_t kMaxModelFailures = 8;

// Passes every call on and counts them.
class CountingSink : public ewphost::RoutineSink {
public:
  explicit CountingSink(RoutineSink &inner) : inner_(inner) {}
  uint64_t calls() const { return calls_; }

  void CharOut(uint32_t c) override {
    ++calls_;
    inner_.CharOut(c);
  }
  void SpecialOut(uint32_t c) override {
    ++calls_;
    inner_.SpecialOut(c);
  }
  void CharHeightOut(uint32_t h) override {
    ++calls_;
    inner_.CharHeightOut(h);
  }
  void TabStopOut(const TabStopRecord &s) override {
    ++calls_;
    inner_.TabStopOut(s);
  }
  // The converter's answer goes back unchanged, so counting does not alter whether the read stops
  // at this break.
  int32_t BreakOut(uint32_t t, uint32_t s) override {
    ++calls_;
    return inner_.BreakOut(t, s);
  }
  void SectionOut(uint32_t a, uint32_t b, uint32_t c) override {
    ++calls_;
    inner_.SectionOut(a, b, c);
  }
  void MarkBegin(uint32_t id, uint32_t pos, uint32_t t) override {
    ++calls_;
    inner_.MarkBegin(id, pos, t);
  }
  void MarkEnd(uint32_t id, int32_t s) override {
    ++calls_;
    inner_.MarkEnd(id, s);
  }
  void FormatOut(uint32_t code, int32_t a, int32_t b, int32_t c) override {
    ++calls_;
    inner_.FormatOut(code, a, b, c);
  }
  // A query rather than a routine call, so it is not counted.
  uint64_t ends() const override { return inner_.ends(); }

private:
  RoutineSink &inner_;
  uint64_t calls_ = 0;
};

// Stands between the listener and the writer and checks that the events come
// in the order writer.h promises.
class ModelChecker : public ewphost::Writer {
public:
  // Both the writer and the failure list are borrowed and must outlive the events passed through
  // here.
  ModelChecker(Writer &inner, std::vector<std::string> *failures)
      : inner_(inner), failures_(failures) {}

  // As in the other events, a broken expectation is only recorded: the state still moves on and
  // the call still reaches the writer. Expect runs before the state changes, so its message names
  // the state in which the event arrived.
  void BeginDocument(const ewphost::DocumentInfo &info) override {
    Expect(state_ == State::Before, "BeginDocument");
    state_ = State::InDocument;
    inner_.BeginDocument(info);
  }
  void BeginParagraph(const ewphost::ParagraphStyle &style) override {
    Expect(state_ == State::InDocument, "BeginParagraph");
    Expect(style.indentColumns >= 0, "BeginParagraph with a negative indent");
    state_ = State::InParagraph;
    inner_.BeginParagraph(style);
  }
  // Each call is checked by itself, so a character split over two Text calls is reported even if
  // the joined output would be valid.
  void Text(std::string_view utf8, const InlineStyle &style) override {
    Expect(state_ == State::InParagraph, "Text");
    Expect(!utf8.empty(), "empty Text");
    const std::string problem = Utf8Problem(utf8);
    Expect(problem.empty(), "Text that is not UTF-8: " + problem);
    CheckStyle(style);
    inner_.Text(utf8, style);
  }
  void Tab(std::span<const TabStop> stops, const InlineStyle &style) override {
    Expect(state_ == State::InParagraph, "Tab");
    Expect(stops.size() <= ewphost::Listener::kMaxTabStops, "Tab with more stops than are kept");
    CheckStyle(style);
    inner_.Tab(stops, style);
  }
  // A page break leaves the state alone, but its flag must agree with it: inside means a paragraph
  // is open, otherwise the document is open between paragraphs.
  void PageBreak(bool inside) override {
    Expect(state_ == (inside ? State::InParagraph : State::InDocument),
           inside ? "PageBreak inside a paragraph" : "PageBreak between paragraphs");
    inner_.PageBreak(inside);
  }
  void EndParagraph() override {
    Expect(state_ == State::InParagraph, "EndParagraph");
    state_ = State::InDocument;
    inner_.EndParagraph();
  }
  // A paragraph still open here is reported, since the state is then InParagraph.
  void EndDocument() override {
    Expect(state_ == State::InDocument, "EndDocument");
    state_ = State::After;
    inner_.EndDocument();
  }

  // After the conversion: a document begun must have ended.
  void Finish() {
    // Before is accepted too, because a conversion may end without ever beginning a document.
    Expect(state_ == State::Before || state_ == State::After, "the end (still open)");
  }

private:
  // The values index kStates in Expect, so the two must keep the same order.
  enum class State : uint8_t { Before, InDocument, InParagraph, After };

  void Expect(bool ok, const std::string &what) {
    if (ok)
      return;
    static constexpr const char *kStates[] = {"before the document", "in the document",
                                              "in a paragraph", "after the document"};
    // The limit is on the length of the whole shared list. The model's messages come first in
    // CheckConvert, so the later checks can still add theirs beyond it.
    if (failures_->size() < kMaxModelFailures)
      failures_->push_back("listener: " + what + " " + kStates[static_cast<int>(state_)]);
  }
  void CheckStyle(const InlineStyle &style) {
    Expect(style.markDepth >= 0, "a negative mark depth");
  }

  Writer &inner_;
  std::vector<std::string> *failures_;
  State state_ = State::Before;
};

// The checks' places in the conversion: counting the filter's calls, and
// checking the model the listener hands on.
class Taps : public ewphost::ConvertTaps {
public:
  explicit Taps(std::vector<std::string> *failures) : failures_(failures) {}

  // The wrapper lives in this object rather than in the conversion, so the count can be read
  // afterwards. The returned reference holds until Taps goes away or another call replaces the
  // wrapper.
  ewphost::RoutineSink &Calls(ewphost::RoutineSink &converter) override {
    return counting_.emplace(converter);
  }
  ewphost::Writer &Events(ewphost::Writer &writer) override {
    return checker_.emplace(writer, failures_);
  }
  // Zero when the conversion never asked for the sink.
  uint64_t calls() const { return counting_ ? counting_->calls() : 0; }
  // After the conversion.
  void Finish() {
    // ModelChecker::Finish uses only its own state and the failure list, so the wrapped writer is
    // not needed any more.
    if (checker_)
      checker_->Finish();
  }

private:
  std::vector<std::string> *failures_;
  std::optional<CountingSink> counting_;
  std::optional<ModelChecker> checker_;
};

// Elements that take no end tag. The comparison is exact, which suffices because the caller has
// already rejected names with capitals.
bool IsVoidElement(std::string_view name) {
  for (std::string_view v : {"br", "hr", "meta", "link", "img", "wbr", "input", "col", "base"})
    if (name == v)
      return true;
  return false;
}

// Quotes at most 60 bytes and replaces everything outside printable ASCII with a question mark, so
// a message stays short and readable whatever the output held.
std::string Show(std::string_view s) {
  std::string out;
  for (char c : s.substr(0, 60))
    out += (c >= 0x20 && c < 0x7F) ? c : '?';
  return out;
}

// The converter's document check over the same bytes: its verdict, flaw and
// messages agree with one another and with the filter, which refuses only
// files the check refuses too.
void CheckDocumentCheck(std::span<const uint8_t> document, ewphost::DriveResult::Outcome outcome,
                        std::vector<std::string> *failures) {
  using ewphost::DocumentVerdict;
  const ewphost::DocumentCheck c = ewphost::CheckDocument(document);
  const bool refused = c.verdict == DocumentVerdict::NotADocument;
  const std::string why = ewphost::WhyNotADocument(c);
  const std::string where = ewphost::WhereItBreaksOff(c);
  // A flaw must be named exactly when the document is refused; either one without the other is a
  // failure.
  if (refused != (c.flaw != ewphost::DocumentFlaw::None))
    failures->push_back("document check: verdict " + std::to_string(static_cast<int>(c.verdict)) +
                        " with flaw " + std::to_string(static_cast<int>(c.flaw)));
  // Equal values are the fault here: refused with an empty reason, or accepted with a reason
  // given.
  if (refused == why.empty())
    failures->push_back("document check: a refusal without a reason, or a reason without one: '" +
                        why + "'");
  if ((c.verdict == DocumentVerdict::BrokenOff) == where.empty())
    failures->push_back("document check: where it breaks off: '" + where + "'");
  // A break-off position equal to the size is allowed, as for a file that stops right at its end.
  if (c.size != document.size() || (c.verdict == DocumentVerdict::BrokenOff && c.at > c.size))
    failures->push_back("document check: at " + std::to_string(c.at) + " in " +
                        std::to_string(c.size) + " bytes of " + std::to_string(document.size()));
  // This holds in one direction only: the check may refuse a file the filter accepts.
  if (outcome == ewphost::DriveResult::Outcome::Refused && !refused)
    failures->push_back("document check: takes a file the filter refuses for a document");
}

} // namespace

// Returns an empty string for valid text, otherwise the first problem with its byte offset. The
// lead byte gives the length and the top bits of the code point, and each continuation byte adds
// six more.
std::string Utf8Problem(std::string_view text) {
  const auto *s = reinterpret_cast<const unsigned char *>(text.data());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const unsigned char c = s[i];
    size_t len = 0;
    uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4, cp = c & 0x07;
    } else {
      return "byte " + std::to_string(i) + " cannot begin a character";
    }
    // Checked before the continuation bytes are read, so the loop below stays within the text.
    if (i + len > n)
      return "the character at byte " + std::to_string(i) + " is cut off";
    for (size_t k = 1; k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80)
        return "the character at byte " + std::to_string(i) + " is cut off";
      cp = cp << 6 | (s[i + k] & 0x3F);
    }
    // Smallest code point that needs each length, indexed by length. The bytes C0 80 give 0, below
    // 0x80, and so are overlong; ED A0 80 gives 0xD800, a surrogate; F4 90 80 80 gives 0x110000,
    // past the last code point.
    constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      return "byte " + std::to_string(i) + " begins an overlong or invalid character";
    i += len;
  }
  return {};
}

// Keeps a stack of open elements and returns the first mismatch, or an empty string. For
// <p><b>x</p> the stack is p, b when </p> arrives, so the result says that </p> closes <b>. A tag
// runs to the next '>', so a '>' inside an attribute value must be written escaped.
std::string HtmlNestingProblem(std::string_view html) {
  std::vector<std::string> open;
  for (size_t i = html.find('<'); i != std::string_view::npos; i = html.find('<', i)) {
    const size_t end = html.find('>', i);
    if (end == std::string_view::npos)
      return "a tag is not closed: " + Show(html.substr(i));
    const std::string_view tag = html.substr(i + 1, end - i - 1);
    i = end + 1;
    if (tag.empty() || tag[0] == '!')
      continue; // doctype, comment
    const bool closing = tag[0] == '/';
    const std::string_view body = closing ? tag.substr(1) : tag;
    // The slash ends the name as well, so "br/" gives "br". With no delimiter, find_first_of
    // returns npos and min brings it back to the length of the body.
    const size_t nameEnd = std::min(body.find_first_of(" \t\n/"), body.size());
    const std::string name(body.substr(0, nameEnd));
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) {
          return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        }))
      return "not a tag: <" + Show(tag) + ">";
    // Void and self-closed start tags are never pushed, so an end tag such as </br> is reported as
    // closing the enclosing element, or nothing.
    if (closing) {
      if (open.empty() || open.back() != name)
        return "</" + name + "> closes " + (open.empty() ? "nothing" : "<" + open.back() + ">");
      open.pop_back();
    } else if (!IsVoidElement(name) && tag.back() != '/') {
      open.push_back(name);
    }
  }
  if (!open.empty())
    return "<" + open.back() + "> is never closed";
  return {};
}

// Checks that brackets match, strings are closed and free of raw control characters, and nothing
// but a newline follows the value. Commas, colons, numbers and bare words are not examined.
std::string JsonProblem(std::string_view json) {
  std::string open;
  bool inString = false;
  for (size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (inString) {
      // Skipping the character after a backslash keeps an escaped quote from ending the string. A
      // backslash as the last byte leaves inString set, which the final test reports.
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
      else if (static_cast<unsigned char>(c) < 0x20)
        return "a control character in a string at " + std::to_string(i);
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      open += c;
    } else if (c == ']' || c == '}') {
      if (open.empty() || open.back() != (c == ']' ? '[' : '{'))
        return std::string("an unmatched ") + c + " at " + std::to_string(i);
      open.pop_back();
      // Once the outermost bracket closes, the rest must be exactly one newline; a missing newline
      // is reported too.
      if (open.empty() && json.substr(i + 1) != "\n")
        return "more after the value, at " + std::to_string(i + 1);
    }
  }
  if (inString || !open.empty() || json.empty())
    return "the value is not closed";
  return {};
}

// Every byte string decodes to something: empty input gives a default ConvertInput, bits 5 to 7
// are ignored, and bit 4 counts only with Markdown. The document is a view into data, which must
// stay alive while it is used.
ConvertInput DecodeConvertInput(std::span<const uint8_t> data) {
  ConvertInput in;
  if (data.empty())
    return in;
  // For 0x16 the low bits are 2, Markdown, which bit 4 turns into Json; bits 2 and 3 hold 1,
  // Cp850.
  in.format = kFormats[data[0] & kFormatMask];
  if (in.format == Format::Markdown && (data[0] & kJsonBit) != 0)
    in.format = Format::Json;
  in.charset = kCharsets[(data[0] >> kCharsetShift) & kCharsetMask];
  in.document = data.subspan(1);
  return in;
}

// The inverse of DecodeConvertInput: Json with Cp850 gives 2 | 1 << 2 | 0x10, which is 0x16.
// Format and character set must be in the tables, since a failed search yields index 4, whose bit
// falls into the neighbouring field.
std::vector<uint8_t> EncodeConvertInput(Format format, ewphost::Charset charset,
                                        std::span<const uint8_t> document) {
  const Format base = format == Format::Json ? Format::Markdown : format;
  const auto f = std::find(std::begin(kFormats), std::end(kFormats), base) - std::begin(kFormats);
  const auto c =
      std::find(std::begin(kCharsets), std::end(kCharsets), charset) - std::begin(kCharsets);
  std::vector<uint8_t> out(1 + document.size());
  out[0] = static_cast<uint8_t>(f | c << kCharsetShift | (format == Format::Json ? kJsonBit : 0));
  std::copy(document.begin(), document.end(), out.begin() + 1);
  return out;
}

// An input the filter refuses is not a failure in itself; it must then produce no output.
std::vector<std::string> CheckConvert(const ewphost::FilterApi &api,
                                      std::span<const uint8_t> data) {
  const ConvertInput in = DecodeConvertInput(data);
  std::vector<std::string> failures;
  ewphost::StringSink out;
  const auto file = ewphost::MemoryFile::View(in.document);
  ewphost::DocumentInfo info;
  // Markup characters in the title test escaping: copied raw into HTML, <&> would be reported as
  // not a tag.
  info.title = "fuzz <&> \"input\"";
  info.charset = in.charset;
  ewphost::ConvertOptions options;
  options.format = in.format;
  Taps taps(&failures);
  const ewphost::ConvertResult converted =
      ewphost::ConvertDocument(api, file->host(), options, info, out, &taps);
  // Must follow the conversion and precede the return, as it may add the message about a document
  // left open.
  taps.Finish();
  const ewphost::DriveResult &result = converted.drive;
  const uint64_t calls = taps.calls();
  const uint64_t paragraphs = converted.stats.paragraphs;

  using Outcome = ewphost::DriveResult::Outcome;
  if (result.outcome != Outcome::Ended && result.outcome != Outcome::Refused)
    failures.push_back("the drive ended with outcome " +
                       std::to_string(static_cast<int>(result.outcome)) + " after " +
                       std::to_string(result.reads) + " reads");

  CheckDocumentCheck(in.document, result.outcome, &failures);

  const std::string &text = out.text();
  if (const std::string p = Utf8Problem(text); !p.empty())
    failures.push_back("output is not UTF-8: " + p);
  // With 100 calls and 2 paragraphs the bound is 6400 + 66560 + 8192 = 81152 bytes. It grows with
  // what the filter delivered, not with the input size, so runaway output from a few calls is
  // caught.
  const uint64_t bound = kOutputPerCall * calls + kOutputPerParagraph * paragraphs + kOutputFixed;
  if (text.size() > bound)
    failures.push_back(std::to_string(text.size()) + " bytes of output for " +
                       std::to_string(calls) + " calls and " + std::to_string(paragraphs) +
                       " paragraphs (bound " + std::to_string(bound) + ")");
  // Only a drive that ended owes closed elements; outcomes other than Ended and Refused have
  // already been reported.
  if (in.format == Format::Html && result.outcome == Outcome::Ended) {
    if (const std::string p = HtmlNestingProblem(text); !p.empty())
      failures.push_back("HTML: " + p);
  }
  if (result.outcome == Outcome::Refused && !text.empty())
    failures.push_back(std::to_string(text.size()) + " bytes of output for a refused document");
  // A refused document gives no output at all, so only a read that ended
  // owes one closed value.
  if (in.format == Format::Json && result.outcome == Outcome::Ended) {
    if (const std::string p = JsonProblem(text); !p.empty())
      failures.push_back("JSON: " + p);
  }
  if (in.format == Format::Raw) {
    // The raw output is the recording host's trace of the same conversion
    // and one closing line that counts what was left open.
    ewphost::RunOptions stop;
    stop.breakAnswers = {EWP_BREAK_STOP};
    // Reads the same bytes a second time through another host, so the comparison also needs both
    // reads to deliver the same calls.
    const std::string trace = ewphost::ReadAll(api, in.document, 0, stop);
    std::string body = text;
    // The document's own text may contain this word, so the last occurrence is taken, and only
    // when it starts a line. Otherwise the body is compared whole.
    const size_t last = body.rfind("Unbalanced: ");
    if (last != std::string::npos && (last == 0 || body[last - 1] == '\n'))
      body.erase(last);
    // A read that did not end is expected to leave nothing.
    const std::string expected = result.outcome == Outcome::Ended ? trace : std::string();
    if (body != expected)
      failures.push_back("raw output is not the trace a recording host receives (" +
                         std::to_string(body.size()) + " bytes instead of " +
                         std::to_string(expected.size()) + ")");
  }
  return failures;
}

} // namespace ewpcheck
