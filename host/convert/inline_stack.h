// The inline elements a writer has open inside a paragraph, kept properly
// nested: moving to a new style closes, innermost first, every element from
// the first one that differs, then opens what the new style needs.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "host/convert/writer.h"

namespace ewphost {

struct InlineElement {
  enum class Kind : uint8_t { Mark, Attribute };
  Kind kind = Kind::Attribute;
  Attribute attribute = Attribute::Bold; // for Kind::Attribute
  uint32_t position = 0;                 // for Kind::Mark: where it began

  friend bool operator==(const InlineElement &, const InlineElement &) = default;
};

// The elements of `style`, outermost first: its marks (when `withMarks`),
// then those of `attributes` that are on, in that order.
std::vector<InlineElement> ElementsOf(const InlineStyle &style,
                                      std::span<const Attribute> attributes, bool withMarks);

class InlineStack {
public:
  using Action = std::function<void(const InlineElement &)>;

  // Closes and opens elements so that `wanted` is open, calling `close` and
  // `open` for each, in document order.
  void MoveTo(const std::vector<InlineElement> &wanted, const Action &close, const Action &open);
  void CloseAll(const Action &close) { MoveTo({}, close, close); }
  const std::vector<InlineElement> &open() const { return open_; }

private:
  std::vector<InlineElement> open_;
};

} // namespace ewphost
