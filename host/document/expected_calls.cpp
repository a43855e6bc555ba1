/*
 * Replays composed records through a small state machine and sends the host calls they must cause
 * to a callback. ExpectedCalls::Record forwards each record to the Expectation, which keeps the
 * left margin, justification, tab stops, attributes and open mark from one record to the next.
 * Records must therefore come in document order: what an attribute code switches, or a new read
 * restates, depends on those before it. ExpectedEvents gathers the calls in a vector, and
 * ExpectedTrace formats that vector as text.
 */
#include "host/document/expected_calls.h"

#include <algorithm>
#include <array>

#include "host/document/record_layout.h"

namespace ewphost::compose {

namespace {

// Each attribute on or off, in the order of kAttributes.
using AttrSet = std::array<bool, kAttributes.size()>;

constexpr uint32_t kCharHeight = 24;
constexpr uint32_t kDecimalAlignChar = '.';

uint32_t TabRecordType(TabKind k) {
  switch (k) {
  case TabKind::Left:
    return EWP_TAB_LEFT;
  case TabKind::Centre:
    return EWP_TAB_CENTRE;
  case TabKind::Decimal:
    return EWP_TAB_DECIMAL;
  }
  return EWP_TAB_LEFT;
}

int32_t Units(int columns) { return columns * EWP_UNITS_PER_COLUMN; }

} // namespace

class ExpectedCalls::Expectation {
public:
  Expectation(bool stopAtEveryBreak, std::function<void(const Event &)> out)
      : stop_(stopAtEveryBreak), out_(std::move(out)) {}

  void Record(const ComposedRecord &r) {
    // The opening calls go out before those of the first record, whatever its kind. Without any
    // record nothing is sent, not even SectionOut.
    if (!started_) {
      started_ = true;
      out_(ev::SectionOut());
      StartRead();
    }
    switch (r.kind) {
    case ComposedRecord::Kind::Ruler:
      Ruler(r.ruler);
      break;
    case ComposedRecord::Kind::Line:
      Line(r);
      break;
    case ComposedRecord::Kind::Special:
      Special(r);
      break;
    case ComposedRecord::Kind::End:
      out_(ev::BreakOut(EWP_BREAK_END));
      break;
    }
  }

private:
  void SendTabs() {
    out_(ev::TabsBegin());
    for (const TabStop &t : tabs_)
      out_(ev::TabStopOut(TabRecordType(t.kind),
                                       t.kind == TabKind::Decimal ? kDecimalAlignChar : 0, 0,
                                       Units(t.column)));
    out_(ev::TabsEnd());
  }

  // Restates the whole state held, in a fixed order that is part of the expected trace. At the
  // first read that state is the defaults: margin 0, not justified, no tab stops, every attribute
  // off.
  void StartRead() {
    out_(ev::Indents(Units(left_)));
    out_(ev::Align(justified_));
    for (size_t i = 0; i < kAttributes.size(); ++i)
      out_(ev::Attr(kAttributes[i].number, attrs_[i]));
    SendTabs();
    out_(ev::CharHeightOut(kCharHeight));
  }

  void Ruler(const RulerSpec &r) {
    left_ = r.left;
    tabs_ = r.tabs;
    // Margin and tab stops are sent even when unchanged, the alignment only when it differs from
    // the one held.
    out_(ev::Indents(Units(left_)));
    SendTabs();
    if (r.justify != justified_) {
      out_(ev::Align(r.justify));
      justified_ = r.justify;
    }
  }

  void Switch(size_t i, bool on) {
    attrs_[i] = on;
    out_(ev::Attr(kAttributes[i].number, on));
  }

  // What an attribute code does to the attributes held.
  void AttrCode(uint8_t a) {
    constexpr size_t kHighlight = static_cast<size_t>(Attribute::Highlight);
    if (IsAttrSkipCode(a))
      return;
    // Every code in this range flips the highlight, so two in a row switch it on and off again.
    if (a >= kAttrCodeHighlight && a <= kAttrCodeHighlightLast) {
      Switch(kHighlight, !attrs_[kHighlight]);
      return;
    }
    // Any other code ends a highlight first; those from kAttrCodeHighlightOff up do nothing more.
    if (attrs_[kHighlight])
      Switch(kHighlight, false);
    if (a >= kAttrCodeHighlightOff)
      return;
    uint8_t bits = 0;
    for (const AttributeInfo &info : kAttributes)
      bits |= info.codeBit;
    // A code with none of the attributes' bits switches off all that are on, except the highlight,
    // dealt with above.
    if ((a & bits) == 0) {
      for (size_t i = 0; i < kAttributes.size(); ++i)
        if (i != kHighlight && attrs_[i])
          Switch(i, false);
      return;
    }
    // Bits only add: an attribute missing from the code stays on, and one already on gives no
    // second call.
    for (size_t i = 0; i < kAttributes.size(); ++i)
      if (i != kHighlight && (a & kAttributes[i].codeBit) && !attrs_[i])
        Switch(i, true);
  }

  void Line(const ComposedRecord &r) {
    for (const TextItem &t : r.items) {
      switch (t.kind) {
      case TextItem::Kind::Char:
        out_(ev::CharOut(t.a));
        break;
      case TextItem::Kind::Tab:
        out_(ev::SpecialOut(EWP_SPECIAL_TAB));
        break;
      case TextItem::Kind::Run:
        for (int i = 0; i < t.a; ++i)
          out_(t.b == kTabByte ? ev::SpecialOut(EWP_SPECIAL_TAB) : ev::CharOut(t.b));
        break;
      case TextItem::Kind::Indent:
        // Counted from the ruler's margin, which stays as it is, so indents do not add up: at
        // margin 10, indents of 5 and then 3 give columns 15 and 13.
        out_(ev::Indents(Units(left_ + t.a)));
        break;
      case TextItem::Kind::Attr:
        AttrCode(t.a);
        break;
      }
    }
    if (!r.endsParagraph)
      return;
    out_(ev::BreakOut(EWP_BREAK_PARAGRAPH));
    // While a mark is open the read runs on past the break, and nothing is restated.
    if (stop_ && markState_ == 0)
      StartRead(); // the read returns; the host's next read restates
  }

  void Special(const ComposedRecord &r) {
    switch (r.specialType) {
    case 1:
    case 2:
      Toggle(1, r.afterTypeByte);
      break;
    case 3:
    case 16:
      Toggle(2, r.afterTypeByte);
      break;
    case kSpecialPageBreak:
      out_(ev::SpecialOut(EWP_SPECIAL_CHAR));
      break;
    default:
      break;
    }
  }

  // The open kind closes its mark; the other kind begins a new one with no MarkEnd between. Types
  // 1, 3, 16 give begin, begin, end.
  void Toggle(int kind, uint32_t position) {
    if (markState_ == kind) {
      markState_ = 0;
      out_(ev::MarkEnd());
    } else {
      markState_ = kind;
      out_(ev::MarkBegin(position));
    }
  }

  bool stop_;
  std::function<void(const Event &)> out_;
  bool started_ = false;
  int left_ = 0;
  bool justified_ = false;
  std::vector<TabStop> tabs_;
  AttrSet attrs_{};
  // 0 with no mark open, else the kind, 1 or 2, of the one begun last.
  int markState_ = 0;
};

ExpectedCalls::ExpectedCalls(bool stopAtEveryBreak, std::function<void(const Event &)> out)
    : expectation_(std::make_unique<Expectation>(stopAtEveryBreak, std::move(out))) {}
// Defined here because the unique_ptr needs the complete Expectation to delete it.
ExpectedCalls::~ExpectedCalls() = default;
void ExpectedCalls::Record(const ComposedRecord &record) { expectation_->Record(record); }

std::vector<Event> ExpectedEvents(const Composed &composed, bool stopAtEveryBreak) {
  std::vector<Event> events;
  ExpectedCalls calls(stopAtEveryBreak, [&](const Event &e) { events.push_back(e); });
  for (const ComposedRecord &r : composed.records)
    calls.Record(r);
  return events;
}

std::string ExpectedTrace(const Composed &composed, bool stopAtEveryBreak) {
  return FormatTrace(ExpectedEvents(composed, stopAtEveryBreak));
}

} // namespace ewphost::compose
