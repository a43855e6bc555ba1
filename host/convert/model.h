// The event model the converters render: what the listener (listener.h)
// hands a writer (writer.h) with each event, already out of the filter's
// routine calls.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "host/core/attributes.h"
#include "host/core/charset.h"

namespace ewphost {

enum class TabAlign : uint8_t { Left, Right, Centre, Decimal };

struct TabStop {
  int32_t column = 0;
  TabAlign align = TabAlign::Left;
  char32_t alignChar = U'.'; // for Decimal: the character that stands at the stop

  friend bool operator==(const TabStop &, const TabStop &) = default;
};

// The attributes on, one bit per Attribute.
class AttributeSet {
public:
  bool Has(Attribute a) const { return (bits_ & Bit(a)) != 0; }
  void Set(Attribute a, bool on) { bits_ = on ? (bits_ | Bit(a)) : (bits_ & ~Bit(a)); }
  bool Empty() const { return bits_ == 0; }
  int Count() const;
  friend bool operator==(AttributeSet, AttributeSet) = default;

private:
  static uint8_t Bit(Attribute a) { return static_cast<uint8_t>(1u << static_cast<unsigned>(a)); }
  uint8_t bits_ = 0;
};

// Marks nest: each MarkBegin opens one inside those open. Only the innermost
// kMaxRenderedMarks are rendered as elements; deeper ones still count.
inline constexpr int kMaxRenderedMarks = 8;

struct InlineStyle {
  AttributeSet attributes;
  int markDepth = 0; // open marks, outermost first
  // The input position each rendered mark began at (MarkBegin's position).
  std::array<uint32_t, kMaxRenderedMarks> markPositions{};

  int RenderedMarks() const {
    return markDepth < kMaxRenderedMarks ? markDepth : kMaxRenderedMarks;
  }
  // Every field, the positions in one pass with no branch: the defaulted
  // comparison calls memcmp for them, at every paragraph and every run.
  friend bool operator==(const InlineStyle &a, const InlineStyle &b) {
    uint32_t differ = 0;
    for (size_t i = 0; i < kMaxRenderedMarks; ++i)
      differ |= a.markPositions[i] ^ b.markPositions[i];
    return differ == 0 && a.attributes == b.attributes && a.markDepth == b.markDepth;
  }
};

struct ParagraphStyle {
  int32_t indentColumns = 0; // the left indent, in character columns
  bool justified = false;
};

struct DocumentInfo {
  std::string title; // a name for people: the input's file name
  Charset charset = kDefaultCharset;
};

} // namespace ewphost
