#include "host/convert/listener.h"

#include <algorithm>
#include <span>
#include <utility>

namespace ewphost {
namespace {

struct TabTypeAlign {
  uint32_t type;
  TabAlign align;
};
constexpr TabTypeAlign kTabTypes[] = {
    {EWP_TAB_LEFT, TabAlign::Left},
    {EWP_TAB_TYPE1, TabAlign::Right},
    {EWP_TAB_CENTRE, TabAlign::Centre},
    {EWP_TAB_DECIMAL, TabAlign::Decimal},
};

TabAlign AlignOf(uint32_t type) {
  for (const TabTypeAlign &t : kTabTypes)
    if (t.type == type)
      return t.align;
  return TabAlign::Left;
}

// Host units to whole columns, rounding toward the left.
int32_t Columns(int32_t units) {
  const int32_t q = units / EWP_UNITS_PER_COLUMN;
  return (units % EWP_UNITS_PER_COLUMN != 0 && units < 0) ? q - 1 : q;
}

} // namespace

Listener::Listener(Writer &writer, DocumentInfo info)
    : writer_(writer), info_(std::move(info)), utf8_(Utf8TableOf(info_.charset)) {}

void Listener::BeginNow() {
  begun_ = true;
  writer_.BeginDocument(info_);
}

void Listener::OpenParagraph() {
  if (inParagraph_)
    return;
  inParagraph_ = true;
  ParagraphStyle style;
  const int32_t indent = Columns(indentUnits_);
  style.indentColumns = indent > 0 ? indent : 0;
  style.justified = justified_;
  writer_.BeginParagraph(style);
}

void Listener::HandOnRun() {
  if (runBytes_ == 0)
    return;
  writer_.Text(std::string_view(run_.data(), runBytes_), runStyle_);
  runBytes_ = 0;
}

void Listener::FlushRun() {
  // A run that is the buffer's bytes alone, few enough to go on in one Text
  // call once converted, goes as they stand to a writer that takes bytes
  // now: it sees the run it would have seen, not yet converted.
  if (writer_.TakesBytesNow() && runBytes_ == 0 && heldTabs_ == 0 && rawBytes_ != 0 &&
      kMaxUtf8InPacked * rawBytes_ < kMaxRunBytes) {
    stats_.characters += rawBytes_;
    writer_.TextBytes(std::span<const uint8_t>(raw_.data(), rawBytes_), utf8_, runStyle_);
    rawBytes_ = 0;
    rawLimit_ = textReady_ ? kMaxRunBytes : 0;
    return;
  }
  ConvertRaw();
  HandOnRun();
}

void Listener::ConvertRaw() {
  const uint8_t *from = raw_.data();
  if (heldTabs_ != 0) [[unlikely]]
    from = HandOnCells();
  stats_.characters += rawBytes_;
  const auto count = static_cast<size_t>(raw_.data() + rawBytes_ - from);
  rawBytes_ = 0;
  Convert(from, count);
  rawLimit_ = textReady_ ? kMaxRunBytes - runBytes_ : 0;
}

void Listener::Convert(const uint8_t *from, size_t count) {
  if (runBytes_ + kMaxUtf8InPacked * count < kMaxRunBytes) [[likely]]
    runBytes_ =
        static_cast<size_t>(ToUtf8(utf8_, from, count, run_.data() + runBytes_) - run_.data());
  else
    ConvertNearTheBound(from, count);
}

const uint8_t *Listener::HandOnCells() {
  // Each cell as the tab after it would have handed it on, had it not been
  // held: its text, then the tab, in the style of both.
  // A cell of printable ASCII, as a table's are, goes on from the buffer as
  // it stands, with nothing before it in the run: every set reads those
  // bytes as themselves. The buffer is readable two words past its bytes.
  static_assert(kUtf8SlackBytes >= 2 * kWordBytes);
  // The stops, as the writer takes them, once: the calls to it would have
  // them read again for every tab.
  const std::span<const TabStop> stops(resolvedTabs_);
  const uint8_t *from = raw_.data();
  for (size_t i = 0; i < heldTabs_; ++i) {
    const uint8_t *const end = raw_.data() + cellEnds_[i];
    const auto count = static_cast<size_t>(end - from);
    if (runBytes_ == 0 && count <= 2 * kWordBytes && ShortIsPlainAscii(from, count)) {
      if (count != 0)
        writer_.Text(std::string_view(reinterpret_cast<const char *>(from), count), runStyle_);
    } else {
      Convert(from, count);
      HandOnRun();
    }
    writer_.Tab(stops, runStyle_);
    from = end;
  }
  heldTabs_ = 0;
  return from;
}

void Listener::ConvertNearTheBound(const uint8_t *from, size_t count) {
  while (count > 0) {
    // Characters that cannot bring the run to kMaxRunBytes go in bulk; near
    // it, one at a time, so that the run is handed on where it reaches it.
    const size_t safe = (kMaxRunBytes - 1 - runBytes_) / kMaxUtf8InPacked;
    if (safe == 0) {
      PutChar(utf8_[*from++]);
      --count;
      continue;
    }
    const size_t n = safe < count ? safe : count;
    runBytes_ = static_cast<size_t>(ToUtf8(utf8_, from, n, run_.data() + runBytes_) - run_.data());
    from += n;
    count -= n;
  }
}

bool Listener::PrepareText() {
  if (!Live())
    return false;
  OpenParagraph();
  if (!(runStyle_ == style_)) {
    FlushRun();
    runStyle_ = style_;
  }
  textReady_ = true;
  rawLimit_ = kMaxRunBytes - runBytes_;
  return true;
}

int32_t Listener::TakeCharCold(uint32_t code, Listener &self) {
  if (!self.textReady_ && !self.PrepareText())
    return 0;
  if (code >= kByteValues) {
    ++self.stats_.characters;
    self.AppendChar(kReplacementUtf8);
    return 0;
  }
  if (self.rawBytes_ >= self.rawLimit_)
    self.ConvertRaw();
  self.raw_[self.rawBytes_++] = static_cast<uint8_t>(code);
  return 0;
}

void Listener::AppendChar(PackedUtf8 ch) {
  if (!textReady_ && !PrepareText())
    return;
  ConvertRaw();
  PutChar(ch);
  rawLimit_ = kMaxRunBytes - runBytes_;
}

SoRoutine Listener::routine(int32_t slot) const {
  switch (slot) {
  case EWP_SLOT_CHAR_OUT:
    return AsSlotRoutine(&DirectCharOut<Listener>);
  case EWP_SLOT_SPECIAL_OUT:
    return AsSlotRoutine(&DirectSpecialOut<Listener>);
  case EWP_SLOT_FORMAT_OUT:
    return AsSlotRoutine(&DirectFormatOut<Listener>);
  default:
    return RoutineSink::routine(slot);
  }
}

void Listener::SpecialOutRest(uint32_t code) {
  if (!Live())
    return;
  switch (code) {
  case EWP_SPECIAL_TAB:
    ++stats_.tabs;
    FlushRun();
    OpenParagraph();
    writer_.Tab(resolvedTabs_, style_);
    break;
  case EWP_SPECIAL_CHAR:
    ++stats_.pageBreaks;
    FlushRun();
    writer_.PageBreak(inParagraph_);
    break;
  default:
    ++stats_.unknownCalls;
    AppendChar(kReplacementUtf8);
    break;
  }
}

void Listener::TabStopOut(const TabStopRecord &record) {
  if (!Live())
    return;
  std::vector<TabStop> &into = buildingTabs_ ? newTabs_ : tabs_;
  if (into.size() >= kMaxTabStops)
    return;
  TabStop stop;
  stop.column = Columns(record.position);
  stop.align = AlignOf(record.type);
  if (record.alignChar != 0)
    stop.alignChar = ToUnicode(info_.charset, record.alignChar);
  into.push_back(stop);
  if (!buildingTabs_)
    ResolveTabs();
}

void Listener::ResolveTabs() {
  // The tabs held go to the stops they came under.
  if (heldTabs_ != 0)
    ConvertRaw();
  resolvedTabs_.assign(tabs_.begin(), tabs_.end());
  const auto byColumn = [](const TabStop &a, const TabStop &b) { return a.column < b.column; };
  std::stable_sort(resolvedTabs_.begin(), resolvedTabs_.end(), byColumn);
  const auto sameColumn = [](const TabStop &a, const TabStop &b) { return a.column == b.column; };
  resolvedTabs_.erase(std::unique(resolvedTabs_.begin(), resolvedTabs_.end(), sameColumn),
                      resolvedTabs_.end());
}

void Listener::FormatOut(uint32_t code, int32_t a, int32_t b, int32_t) {
  if (!Live())
    return;
  switch (code) {
  case EWP_FMT_ATTR:
    if (const std::optional<Attribute> attribute = AttributeByNumber(static_cast<uint32_t>(a))) {
      style_.attributes.Set(*attribute, b != 0);
      Unsettle();
    } else {
      ++stats_.unknownCalls;
    }
    break;
  case EWP_FMT_ALIGN:
    justified_ = a == EWP_ALIGN_JUSTIFIED;
    break;
  case EWP_FMT_INDENTS:
    indentUnits_ = a;
    ++indentsThisCall_;
    break;
  case EWP_FMT_TABS_BEGIN:
    buildingTabs_ = true;
    newTabs_.clear();
    break;
  case EWP_FMT_TABS_END:
    EndTabs();
    break;
  default:
    ++stats_.unknownCalls;
    break;
  }
}

void Listener::EndTabs() {
  // Every read call restates the ruler: most often the same one.
  if (buildingTabs_ && newTabs_ != tabs_) {
    tabs_.swap(newTabs_);
    ResolveTabs();
  }
  buildingTabs_ = false;
  newTabs_.clear();
}

void Listener::MarkBegin(uint32_t, uint32_t position, uint32_t) {
  if (!Live())
    return;
  ++stats_.marks;
  if (style_.markDepth < kMaxRenderedMarks)
    style_.markPositions[static_cast<size_t>(style_.markDepth)] = position;
  ++style_.markDepth;
  Unsettle();
}

void Listener::MarkEnd(uint32_t, int32_t) {
  if (!Live())
    return;
  if (style_.markDepth == 0) {
    ++stats_.strayMarkEnds;
    return;
  }
  --style_.markDepth;
  if (style_.markDepth < kMaxRenderedMarks)
    style_.markPositions[static_cast<size_t>(style_.markDepth)] = 0;
  Unsettle();
}

int32_t Listener::BreakOut(uint32_t type, uint32_t) {
  if (!Live())
    return 0;
  if (type == EWP_BREAK_END) {
    EndDocument();
    return 0;
  }
  FlushRun();
  OpenParagraph();
  writer_.EndParagraph();
  inParagraph_ = false;
  Unsettle();
  ++stats_.paragraphs;
  // The call's own restatement is its first indent.
  constexpr uint32_t kRestatedIndents = 1;
  return readThroughBreaks_ && indentsThisCall_ <= kRestatedIndents ? 0 : EWP_BREAK_STOP;
}

void Listener::EndDocument() {
  FlushRun();
  if (inParagraph_) {
    writer_.EndParagraph();
    inParagraph_ = false;
    ++stats_.paragraphs;
  }
  stats_.marksLeftOpen = static_cast<uint64_t>(style_.markDepth);
  writer_.EndDocument();
  ended_ = true;
  Unsettle();
}

void Listener::Finish() {
  if (begun_ && !ended_)
    EndDocument();
}

} // namespace ewphost
