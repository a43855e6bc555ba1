// The read call: restate the formatting in force, then decode record after
// record until the host asks to stop at a paragraph break or the document
// ends.
#include "boundary/host_calls.h"
#include "decode/record_header.h"
#include "decode/text_items.h"

#include <bit>
#include <cstddef>
#include <cstring>

namespace ewp {
namespace {

// The values that live for one read call only.
struct CallState {
  // Single-byte characters sent since the last break: a 16-bit count, kept
  // in a full word whose low half is the count, so that adding to it needs
  // no narrowing.
  std::uint32_t charCount = 0;
  // The class of the line being decoded (line::Class), as its header gave
  // it: whether its break goes at zero indent.
  std::uint8_t lineClass = 0;
};

void SendAttrState(const FilterProc *p) {
  for (const Attribute &a : kAttributes)
    host::AttrOut(p, a.number, (p->attrBits & a.stateBit) != 0);
}

void Attr10Off(FilterProc *p) {
  if (p->attrBits & kAttr10Bit) {
    p->attrBits &= static_cast<std::uint8_t>(~kAttr10Bit);
    host::AttrOut(p, kAttr10Number, false);
  }
}

// The coded attributes from the i-th of kAttributes on that a code naming
// `named` has still to send, as a mask of their indices (see
// SetCodedAttributes).
inline unsigned CodedToSend(const FilterProc *p, unsigned named, int i) {
  const unsigned state = kStateAttributes[p->attrBits & kCodedStateBits];
  return (named != 0 ? named & ~state : state) >> i;
}

// Sends the attribute at index i of kAttributes for a code naming `named`;
// the next index to look at.
inline int SendCoded(FilterProc *p, unsigned named, int i) {
  const Attribute &a = kAttributes[i];
  p->attrBits |= named != 0 ? a.stateBit : 0;
  host::AttrOut(p, a.number, named != 0);
  return i + 1;
}

// The attributes from index i of kAttributes on that a code naming `named`
// has still to send, the next one found from the state in force each time,
// so that the branches follow the number of calls rather than the code.
[[gnu::noinline]] void SendCodedFrom(FilterProc *p, unsigned named, int i) {
  for (unsigned todo; (todo = CodedToSend(p, named, i)) != 0;)
    i = SendCoded(p, named, i + std::countr_zero(todo));
}

// A code that names none of the coded attributes switches off those that
// are on, in their order, then clears them all; one that names some
// switches on those of them that are off, in their order. attrBits is read
// again after every call, as a host routine may have put another save area
// in place. Only a code that makes no call or more than one comes here:
// kAttrSteps takes the others.
void SetCodedAttributes(FilterProc *p, unsigned named) {
  SendCodedFrom(p, named, 0);
  if (named == 0)
    p->attrBits = 0;
}

// A code by its kind: the long way, for the codes and states that
// SendAttrCode does not take by its table.
[[gnu::noinline]] void ApplyAttrCode(FilterProc *p, const AttrAction &a) {
  if (a.kind == AttrCode::Toggle10) {
    p->attrBits ^= kAttr10Bit;
    host::AttrOut(p, kAttr10Number, (p->attrBits & kAttr10Bit) != 0);
    return;
  }
  // Set and Off10; SkipTwo never reaches here.
  Attr10Off(p);
  if (a.kind == AttrCode::Set)
    SetCodedAttributes(p, a.named);
}

// The step of kAttrSteps of code a in attribute state `state`.
inline const AttrStep &StepOf(const AttrAction &a, std::uint8_t state) {
  return kAttrSteps[static_cast<std::size_t>(a.steps) + (state & kStepStateBits)];
}

// A code's one call by its step (number not 0), in attribute state `state`,
// read just before. What is left after the call is taken before it as one
// word (keep, more, next), which is all that lives across the call.
[[gnu::always_inline]] inline void SendAttrStep(FilterProc *p, std::uint8_t state,
                                                const AttrStep &step) {
  static_assert(std::endian::native == std::endian::little);
  std::uint32_t after;
  std::memcpy(&after, reinterpret_cast<const unsigned char *>(&step) + offsetof(AttrStep, keep),
              sizeof after);
  p->attrBits = static_cast<std::uint8_t>(state ^ step.flip);
  // As host::AttrOut sends it: on is 0 or 1.
  host::FormatOut(p, EWP_FMT_ATTR, step.number, step.on, 0);
  if (p->attrBits & (after >> 8)) [[unlikely]]
    SendCodedFrom(p, 0, static_cast<int>(after >> 16));
  p->attrBits &= static_cast<std::uint8_t>(after);
}

// Applies an attribute code (not SkipTwo): a code that makes one call by
// its step, whatever it does; any other by ApplyAttrCode.
inline void SendAttrCode(FilterProc *p, const AttrAction &a) {
  const std::uint8_t state = p->attrBits;
  const AttrStep &step = StepOf(a, state);
  if (step.number == 0)
    ApplyAttrCode(p, a);
  else
    SendAttrStep(p, state, step);
}

bool IsByte(std::uint16_t v) { return v <= 0xFF; }

// An item other than a character or a tab: a run, an indent, an attribute
// code, or a byte that sends nothing. Returns its length in bytes. Operands
// that are end-of-data values make the item send nothing.
std::int16_t DecodeControlItem(TextByte kind, LocalInput *in, FilterProc *p) {
  switch (kind) {
  case TextByte::Run: {
    const std::uint16_t n = LocalGetByte(in);
    const std::uint16_t c = LocalGetByte(in);
    if (IsByte(n) && IsByte(c)) {
      for (std::uint16_t i = 0; i < n; ++i) {
        if (c == kTabByte)
          host::SpecialOut(p, EWP_SPECIAL_TAB);
        else
          host::CharOut(p, c);
      }
    }
    return 3;
  }
  case TextByte::Indent: {
    const std::uint16_t n = LocalGetByte(in);
    if (IsByte(n))
      host::IndentsOut(p, p->leftMargin + n);
    return 2;
  }
  case TextByte::Attribute: {
    const std::uint16_t a = LocalGetByte(in);
    if (!IsByte(a))
      return 2;
    const AttrAction &action = kAttrActions[a];
    if (action.kind == AttrCode::SkipTwo) {
      LocalSkip(in, 2);
      return 4;
    }
    SendAttrCode(p, action);
    return 2;
  }
  case TextByte::Ignore:
  case TextByte::Char: // never here: the text loop sends characters and tabs
  case TextByte::Tab:
    break;
  }
  return 1;
}

// The byte the text loop puts just past the bytes of a run: not a character
// and not a tab, so the loop stops on it without a bound test of its own;
// and, as the byte after 0xF8, not a code, so that a code whose second byte
// would lie past the run stops it without a bound test either.
inline constexpr unsigned char kRunSentinel = 0xF4;
static_assert(kTextBytes[kRunSentinel] != TextByte::Char &&
              kTextBytes[kRunSentinel] != TextByte::Tab &&
              kTextBytes[kRunSentinel] != TextByte::Attribute);
static_assert(kAttrActions[kRunSentinel].kind == AttrCode::SkipTwo);

// The run loop tells a tab and an attribute code by their bytes, which the
// table gives those kinds for alone.
constexpr bool OnlyByteIs(TextByte kind, int byte) {
  for (int b = 0; b < 256; ++b)
    if ((kTextBytes[b] == kind) != (b == byte))
      return false;
  return true;
}
static_assert(OnlyByteIs(TextByte::Tab, kTabByte));
static_assert(OnlyByteIs(TextByte::Attribute, kAttrByte));

// How a run finds its end (SendRun).
enum class RunEnd : bool {
  // The byte at the end is replaced by the sentinel for the run and put
  // back at once, so that a byte costs a load, one table test, the store
  // and the call; the run must end before the last buffered byte, so that
  // the sentinel lies in the buffer.
  Sentinel,
  // The cursor is compared with the end before every byte. That costs a
  // compare and a branch a byte more, but the branch that leaves the run
  // waits for nothing but the cursor, where the sentinel's waits for two
  // loads: the processor finds out sooner that it guessed the run's end
  // wrong, which it does about once a run whose length varies. For a short
  // text, where that guess is most of a record's cost: a record of short
  // records takes about an eighth less time so.
  Compare,
};

// Texts of at most this many bytes take their first run with
// RunEnd::Compare, longer ones with the sentinel, whose bytes cost less.
inline constexpr std::ptrdiff_t kShortText = 16;

// Sends the run of characters and tabs from the input's cursor up to `end`
// and moves the input's next to where the run stopped, which it returns.
// Attribute codes whose two bytes lie in the run are applied on the way,
// so that a code between two words does not end the run: attribute-heavy
// text has one every dozen bytes. The count of bytes left in the buffer
// and the count of characters are the caller's to bring down and up by the
// run's bytes (TakeRun): a text that one run finishes knows them without
// measuring the run.
//
// The cursor stays in a register for the whole run. Before every call it is
// stored as the input's next byte: a host that keeps the input (its user
// words can lead to it) may ask for the position from inside a routine,
// and while bytes are left in the buffer the position follows from next
// alone (local_input.h), so the count of bytes left is brought down once,
// when the run ends. A plain store costs less than bringing the count down
// at every byte, whose every decrement waits for the one before it.
//
// Every byte of the run is counted as a character and every tab and code
// taken off again, so that one count lives across the calls instead of two.
template <RunEnd kEnd>
[[gnu::always_inline]] inline unsigned char *
SendRun(LocalInput *in, FilterProc *p, unsigned char *const end, std::uint32_t *chars) {
  constexpr bool kSentinel = kEnd == RunEnd::Sentinel;
  unsigned char *cur = in->next;
  unsigned char kept = 0;
  if constexpr (kSentinel) {
    kept = *end;
    *end = kRunSentinel;
  }
  for (;;) {
    if constexpr (!kSentinel) {
      if (cur == end)
        return end;
    }
    const std::uint32_t b = *cur;
    if (kTextBytes[b] == TextByte::Char) [[likely]] {
      in->next = ++cur;
      host::CharOut(p, static_cast<std::uint16_t>(b));
      continue;
    }
    // The table gives a tab and an attribute code for one byte each.
    // Testing the bytes themselves leaves the table a single use, which the
    // compiler folds into one compare with memory in the loop above.
    if (b != kTabByte) {
      // A code first, which attribute-heavy text meets more often than
      // the end. The sentinel's run leaves at the end on a way of its own,
      // so that the caller's test of where the run stopped folds away on
      // it. A code whose second byte lies past the run's bytes (at the
      // sentinel, which is no code) and a four-byte item go the long way.
      if (b != kAttrByte) {
        if constexpr (kSentinel) {
          if (cur == end) {
            *end = kept;
            return end;
          }
        }
        break;
      }
      if constexpr (!kSentinel) {
        if (cur + 1 == end)
          break;
      }
      // SendAttrCode, with its step found first: a four-byte item, which
      // has none, is told from a code that goes the long way only off the
      // common way.
      const AttrAction &action = kAttrActions[cur[1]];
      const std::uint8_t state = p->attrBits;
      const AttrStep &step = StepOf(action, state);
      if (step.number == 0) [[unlikely]] {
        if (action.kind == AttrCode::SkipTwo)
          break;
        cur += 2;
        *chars -= 2;
        in->next = cur;
        ApplyAttrCode(p, action);
        continue;
      }
      cur += 2;
      *chars -= 2;
      in->next = cur;
      SendAttrStep(p, state, step);
      continue;
    }
    in->next = ++cur;
    host::SpecialOut(p, EWP_SPECIAL_TAB);
    --*chars;
  }
  if constexpr (kSentinel)
    *end = kept;
  return cur;
}

// The counts after a run of `bytes` bytes (SendRun).
inline void TakeRun(LocalInput *in, std::ptrdiff_t bytes, std::uint32_t *chars) {
  in->avail = static_cast<std::int16_t>(in->avail - bytes);
  *chars += static_cast<std::uint32_t>(bytes);
}

// Decodes what is left of the current record's text, textLeft bytes, and
// adds the characters it counts to *chars. Runs of characters and tabs among
// the buffered bytes go through SendRun; a byte that ends a run (an item
// other than a character or a tab, the last byte of the buffer, the first
// after a fill) is read and sent one at a time, the rest of its item by
// DecodeControlItem. The end-of-data value is a one-byte item that sends
// nothing.
//
// Out of line: the read call comes here only for a text that its first run
// does not finish (DecodeText), fewer than one record in ten of any
// benchmark document, so that the loop's padding and registers stay off the
// way of every other record.
[[gnu::noinline]] void DecodeTextRest(LocalInput *in, FilterProc *p, std::ptrdiff_t textLeft,
                                      std::uint32_t *chars) {
  do {
    // A run stops short of the last buffered byte, which takes the way
    // below: that keeps the sentinel inside the buffer.
    const std::ptrdiff_t avail = in->avail;
    const std::ptrdiff_t limit = textLeft < avail ? textLeft : avail - 1;
    if (limit > 0) [[likely]] {
      unsigned char *const start = in->next;
      const std::ptrdiff_t bytes = SendRun<RunEnd::Sentinel>(in, p, start + limit, chars) - start;
      TakeRun(in, bytes, chars);
      textLeft -= bytes;
      if (textLeft == 0)
        return;
    }
    const std::uint16_t b = LocalGetByte(in);
    const TextByte kind = IsByte(b) ? kTextBytes[b] : TextByte::Ignore;
    if (kind == TextByte::Char) {
      host::CharOut(p, b);
      ++*chars;
      --textLeft;
    } else if (kind == TextByte::Tab) {
      host::SpecialOut(p, EWP_SPECIAL_TAB);
      --textLeft;
    } else {
      textLeft -= DecodeControlItem(kind, in, p);
    }
  } while (textLeft > 0);
}

// Decodes the text of the current record, textLeft bytes (its textLen, as
// the header left it in a register), and adds the characters it counts to
// *chars. Nearly every text lies in the buffer short of its last byte and
// is one run: that run is made here, in the read call, and the rest, if
// any, by DecodeTextRest. The lengths of the text loops are pointer-wide,
// so that a run's end is its start plus a length without a widening step.
//
// Compiled into the read call, in both builds, and into DecodeTextAndTail.
// Out of line, in the x86-64 build, it cost a call and six saved registers
// at every record, which short records (one every 7 bytes) felt most; since
// a record's header is read and classified in registers of its own
// (NextRecord), the read call's values no longer crowd the loop's. The
// 32-bit x86 build, with four registers that outlive a call, keeps them on
// the stack either way. With the loop over the rest in here as well, the
// compiler placed the loop's head, and the padding that aligns it, on the
// way of every record.
[[gnu::always_inline]] inline void DecodeText(LocalInput *in, FilterProc *p,
                                              std::ptrdiff_t textLeft, std::uint32_t *chars) {
  if (textLeft <= 0)
    return;
  if (textLeft < in->avail) [[likely]] {
    unsigned char *const end = in->next + textLeft;
    unsigned char *const stop = textLeft <= kShortText
                                    ? SendRun<RunEnd::Compare>(in, p, end, chars)
                                    : SendRun<RunEnd::Sentinel>(in, p, end, chars);
    if (stop == end) [[likely]] {
      TakeRun(in, textLeft, chars);
      return;
    }
    const std::ptrdiff_t left = end - stop;
    TakeRun(in, textLeft - left, chars);
    textLeft = left;
  }
  DecodeTextRest(in, p, textLeft, chars);
}

// DecodeText for a record with bytes after its text, and the skip of them:
// out of line, as nearly every record has none, so that the read call
// tests the tail once, before the text, and knows it to be none where the
// header has no count byte.
[[gnu::noinline]] void DecodeTextAndTail(LocalInput *in, FilterProc *p, std::ptrdiff_t textLeft,
                                         std::int16_t tail, std::uint32_t *chars) {
  DecodeText(in, p, textLeft, chars);
  LocalSkip(in, tail);
}

// The line end: decides whether a paragraph break is due, sends it, and
// answers false when the host asked to stop and no mark is open.
bool EndLine(FilterProc *p, CallState *call) {
  // A line that ends its paragraph anyway needs no count: the break sets it
  // back to 0, and nothing sees it in between.
  if (p->lineContinues) {
    if (p->leftMargin != 0 && !line::BreaksAtZeroIndent(call->lineClass))
      ++call->charCount;
    if (p->lineFlags != 0 || static_cast<std::uint16_t>(call->charCount) != 0)
      return true;
    p->lineContinues = 0;
  }

  // A break at zero indent goes between the indents; the other breaks,
  // nearly all, take one test of the class.
  if (line::BreaksAtZeroIndent(call->lineClass)) {
    host::IndentsOut(p, 0);
    const bool stop = host::BreakOut(p, EWP_BREAK_PARAGRAPH) && p->markState == 0;
    call->charCount = 0;
    host::IndentsOut(p, p->leftMargin);
    call->lineClass = 0;
    return !stop;
  }
  const bool stop = host::BreakOut(p, EWP_BREAK_PARAGRAPH) && p->markState == 0;
  call->charCount = 0;
  return !stop;
}

void RestateFormatting(const FilterProc *p) {
  host::IndentsOut(p, p->leftMargin);
  host::AlignOut(p, p->justified != 0);
  SendAttrState(p);
  SendTabStops(p);
  host::CharHeightOut(p, p->charHeight);
}

} // namespace
} // namespace ewp

extern "C" EWP_API std::int16_t EWP_CALL VwStreamRead(LocalInput *in, FilterProc *p) {
  using namespace ewp;
  CallState call;
  RestateFormatting(p);

  for (;;) {
    // The current record's text and the bytes of its body after the text.
    std::ptrdiff_t text;
    std::int16_t tail;
    const std::uint8_t state = p->readState;
    if (state == kReadHeader) {
      // Once the end is reached nothing more is read: every later call
      // restates the formatting and reports the end again.
      if (p->atEnd) {
        host::BreakOut(p, EWP_BREAK_END);
        return 0;
      }
      // A text line goes on to its text at once; anything else comes back
      // here by readState.
      if (!NextRecord(in, p, &call.lineClass, &text, &tail))
        continue;
    } else if (state == kReadSkip) {
      // Consumed once here; the next pass ends its line with a break.
      LocalSkip(in, p->recordLen);
      p->lineContinues = 0;
      p->textLen = 0;
      p->recordLen = 0;
      p->readState = kReadText;
      continue;
    } else {
      p->readState = kReadHeader;
      tail = RecordTail(p);
      if (TrySpecialRecord(in, p, tail))
        continue;
      text = p->textLen;
    }

    if (tail == 0) [[likely]]
      DecodeText(in, p, text, &call.charCount);
    else
      DecodeTextAndTail(in, p, text, tail, &call.charCount);
    if (!EndLine(p, &call))
      return 0;
  }
}
