// The meanings this host gives to the five character attributes the filter
// reports (FormatOut FmtAttr number on/off), and the attribute-code bit of a
// document that switches each one on. The composer writes these codes and the
// converters render these meanings; both take them from here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace ewphost {

enum class Attribute : uint8_t { Bold, Italic, Underline, Strikeout, Highlight };

struct AttributeInfo {
  Attribute attribute;
  uint32_t number;  // as FmtAttr reports it
  uint8_t codeBit;  // bit of an attribute code (0xF8 a) that adds it; 0: has codes of its own
  const char *name; // for people
  const char *tag;  // in composer descriptions: {b} ... {/b}
};

// In the order the filter always restates them.
inline constexpr std::array<AttributeInfo, 5> kAttributes = {{
    {Attribute::Bold, 2, 0x04, "bold", "b"},
    {Attribute::Italic, 3, 0x08, "italic", "i"},
    {Attribute::Underline, 4, 0x40, "underline", "u"},
    {Attribute::Strikeout, 11, 0x80, "strikeout", "s"},
    {Attribute::Highlight, 10, 0, "highlight", "h"},
}};

// Attribute codes (the byte after 0xF8) with a fixed effect.
inline constexpr uint8_t kAttrCodeAllOff = 0x00;    // every attribute off
inline constexpr uint8_t kAttrCodeHighlight = 0xD0; // highlight changes over (any of 0xD0..0xDF)
inline constexpr uint8_t kAttrCodeHighlightLast = 0xDF;
// Highlight off; from this code on, a code sets no attribute from its bits.
inline constexpr uint8_t kAttrCodeHighlightOff = 0xCF;

inline const AttributeInfo &Info(Attribute a) { return kAttributes[static_cast<size_t>(a)]; }

// The attribute of every FmtAttr number below kAttributeNumbers, looked up
// rather than searched for: a document turns its attributes on and off in
// no order a branch predictor learns.
inline constexpr uint32_t kAttributeNumbers = 16;
inline constexpr std::array<std::optional<Attribute>, kAttributeNumbers> kAttributeByNumber = [] {
  std::array<std::optional<Attribute>, kAttributeNumbers> byNumber{};
  for (const AttributeInfo &info : kAttributes)
    byNumber.at(info.number) = info.attribute; // a number past the table stops the build
  return byNumber;
}();

inline std::optional<Attribute> AttributeByNumber(uint32_t number) {
  return number < kAttributeNumbers ? kAttributeByNumber[number] : std::nullopt;
}

inline std::optional<Attribute> AttributeByTag(std::string_view tag) {
  for (const AttributeInfo &info : kAttributes)
    if (tag == info.tag)
      return info.attribute;
  return std::nullopt;
}

} // namespace ewphost
