/*
 * Builds routine calls as Event values and turns events into trace text. The ev functions pass
 * their arguments to Make in the order of the call's words, and FormatEvent looks the slot up in a
 * table for its name and the notation of each word. Signed values are stored as their 32-bit
 * pattern and become signed again only in the text. A slot or format code without a table row
 * still prints, as a number.
 */
#include "host/core/event.h"

#include <cstdio>

namespace ewphost {

namespace {

// Only the low half of a 16-bit argument's word is defined.
constexpr uint32_t kLow16 = 0xFFFFu;

// Event::args has room for four words, and the callers here pass one to four. Words not given stay
// 0, which matters because equality compares the whole array.
Event Make(int32_t slot, std::initializer_list<uint32_t> args) {
  Event e;
  e.slot = slot;
  for (uint32_t a : args)
    e.args[e.argCount++] = a;
  return e;
}

// The longest result, "0xffffffff", takes 11 bytes with its terminator, so 16 are enough.
std::string Hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%x", static_cast<unsigned>(v));
  return buf;
}

// The cast reads the word as two's complement, so 0xffffffff prints as -1.
std::string Signed(uint32_t v) { return std::to_string(static_cast<int32_t>(v)); }
std::string Unsigned(uint32_t v) { return std::to_string(v); }

struct FormatCode {
  uint32_t code;
  const char *name;
};
constexpr FormatCode kFormatCodes[] = {{EWP_FMT_ATTR, "FmtAttr"},
                                       {EWP_FMT_ALIGN, "FmtAlign"},
                                       {EWP_FMT_INDENTS, "FmtIndents"},
                                       {EWP_FMT_TABS_BEGIN, "FmtTabsBegin"},
                                       {EWP_FMT_TABS_END, "FmtTabsEnd"}};

// How each argument of a slot is written: hex, signed or unsigned.
enum class Arg : uint8_t { Hex, Signed, Unsigned };
struct SlotFormat {
  int32_t slot;
  const char *name;
  std::array<Arg, 4> args;
};
// Rows with fewer than four notations leave the rest zero-initialised, which is Arg::Hex, the
// first enumerator. An extra word would therefore print in hex.
constexpr SlotFormat kSlotFormats[] = {
    {EWP_SLOT_CHAR_OUT, "CharOut", {Arg::Hex}},
    {EWP_SLOT_SPECIAL_OUT, "SpecialOut", {Arg::Unsigned}},
    {EWP_SLOT_CHAR_HEIGHT_OUT, "CharHeightOut", {Arg::Unsigned}},
    {EWP_SLOT_TAB_STOP_OUT,
     "TabStopOut",
     {Arg::Unsigned, Arg::Unsigned, Arg::Unsigned, Arg::Signed}},
    {EWP_SLOT_BREAK_OUT, "BreakOut", {Arg::Unsigned, Arg::Unsigned}},
    {EWP_SLOT_SECTION_OUT, "SectionOut", {Arg::Unsigned, Arg::Unsigned, Arg::Unsigned}},
    {EWP_SLOT_MARK_BEGIN, "MarkBegin", {Arg::Hex, Arg::Unsigned, Arg::Unsigned}},
    {EWP_SLOT_MARK_END, "MarkEnd", {Arg::Hex, Arg::Signed}},
    {EWP_SLOT_FORMAT_OUT, "FormatOut", {Arg::Unsigned, Arg::Signed, Arg::Signed, Arg::Signed}},
};

// Null for a slot without a row. FormatEvent then writes the words in hex, and SlotName makes up a
// name from the number.
const SlotFormat *FindSlot(int32_t slot) {
  for (const SlotFormat &f : kSlotFormats)
    if (f.slot == slot)
      return &f;
  return nullptr;
}

std::string Word(Arg how, uint32_t v) {
  switch (how) {
  case Arg::Hex:
    return Hex(v);
  case Arg::Signed:
    return Signed(v);
  case Arg::Unsigned:
    // Leaves the switch instead of returning, so that the function ends in a return whatever the
    // value.
    break;
  }
  return Unsigned(v);
}

} // namespace

// ---- Expected events ---------------------------------------------------------

namespace ev {
// The mask makes CharOut(0x10041) and CharOut(0x41) equal events; CharHeightOut does the same with
// its height.
Event CharOut(uint32_t code) { return Make(EWP_SLOT_CHAR_OUT, {code & kLow16}); }
Event SpecialOut(uint32_t code) { return Make(EWP_SLOT_SPECIAL_OUT, {code}); }
Event CharHeightOut(uint32_t height) { return Make(EWP_SLOT_CHAR_HEIGHT_OUT, {height & kLow16}); }
Event TabStopOut(uint32_t type, uint32_t alignChar, uint32_t reserved, int32_t position) {
  return Make(EWP_SLOT_TAB_STOP_OUT, {type, alignChar, reserved, static_cast<uint32_t>(position)});
}
Event BreakOut(uint32_t type, uint32_t second) { return Make(EWP_SLOT_BREAK_OUT, {type, second}); }
Event SectionOut(uint32_t a, uint32_t b, uint32_t c) {
  return Make(EWP_SLOT_SECTION_OUT, {a, b, c});
}
// The parameters start with the position, but the call's words start with the mark id:
// MarkBegin(1234) stores the id, 1234 and 0.
Event MarkBegin(uint32_t position, uint32_t markId, uint32_t third) {
  return Make(EWP_SLOT_MARK_BEGIN, {markId, position, third});
}
Event MarkEnd(uint32_t markId, int32_t second) {
  return Make(EWP_SLOT_MARK_END, {markId, static_cast<uint32_t>(second)});
}
Event FormatOut(uint32_t code, int32_t a, int32_t b, int32_t c) {
  return Make(EWP_SLOT_FORMAT_OUT,
              {code, static_cast<uint32_t>(a), static_cast<uint32_t>(b), static_cast<uint32_t>(c)});
}
// The units go into the first and third value, so Indents(288) prints as "FormatOut FmtIndents 288
// 0 288".
Event Indents(int32_t units) { return FormatOut(EWP_FMT_INDENTS, units, 0, units); }
Event Align(bool justified) {
  return FormatOut(EWP_FMT_ALIGN, justified ? EWP_ALIGN_JUSTIFIED : EWP_ALIGN_PLAIN, 0, 0);
}
Event Attr(uint32_t number, bool on) {
  return FormatOut(EWP_FMT_ATTR, static_cast<int32_t>(number), on ? 1 : 0, 0);
}
Event TabsBegin() { return FormatOut(EWP_FMT_TABS_BEGIN, 0, 0, 0); }
Event TabsEnd() { return FormatOut(EWP_FMT_TABS_END, 0, 0, 0); }
} // namespace ev

// ---- Trace text --------------------------------------------------------------

std::string SlotName(int32_t slot) {
  if (const SlotFormat *f = FindSlot(slot))
    return f->name;
  return "Slot" + std::to_string(slot);
}

// FormatEvent takes the empty result as the sign to print the number instead.
std::string FormatCodeName(uint32_t code) {
  for (const FormatCode &f : kFormatCodes)
    if (f.code == code)
      return f.name;
  return {};
}

std::string FormatEvent(const Event &e) {
  std::string line = SlotName(e.slot);
  const SlotFormat *f = FindSlot(e.slot);
  // A local copy is shortened below, so the event itself keeps both words.
  uint8_t count = e.argCount;
  // BreakOut's second word is always 0; it is shown only when it is not.
  if (e.slot == EWP_SLOT_BREAK_OUT && count == 2 && e.args[1] == 0)
    count = 1;
  // The count must not pass four, the length of both arrays indexed in this loop.
  for (uint8_t i = 0; i < count; ++i) {
    // The space goes before each word, so a call without words is just its name.
    line += ' ';
    // Only the first word of a FormatOut is a code. The words after it, and an unknown code, take
    // the table's notation.
    if (e.slot == EWP_SLOT_FORMAT_OUT && i == 0 && !FormatCodeName(e.args[0]).empty())
      line += FormatCodeName(e.args[0]);
    else
      line += Word(f != nullptr ? f->args[i] : Arg::Hex, e.args[i]);
  }
  if (!e.userWordsOk)
    line += " !user";
  return line;
}

// No events give an empty string.
std::string FormatTrace(const std::vector<Event> &events) {
  std::string out;
  for (const Event &e : events) {
    out += FormatEvent(e);
    out += '\n';
  }
  return out;
}

} // namespace ewphost
