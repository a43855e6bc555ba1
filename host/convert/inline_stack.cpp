/*
 * Lists a style's elements in a fixed order, then compares that list with the one already open to
 * find which to close and open.
 */
#include "host/convert/inline_stack.h"

namespace ewphost {

std::vector<InlineElement> ElementsOf(const InlineStyle &style,
                                      std::span<const Attribute> attributes, bool withMarks) {
  std::vector<InlineElement> elements;
  if (withMarks) {
    for (int i = 0; i < style.RenderedMarks(); ++i) {
      // `attribute` keeps its default here, so marks differ only by position.
      InlineElement mark;
      mark.kind = InlineElement::Kind::Mark;
      mark.position = style.markPositions[static_cast<size_t>(i)];
      elements.push_back(mark);
    }
  }
  for (Attribute a : attributes) {
    if (!style.attributes.Has(a))
      continue;
    InlineElement element;
    element.attribute = a;
    elements.push_back(element);
  }
  return elements;
}

void InlineStack::MoveTo(const std::vector<InlineElement> &wanted, const Action &close,
                         const Action &open) {
  // With A, B open and only B wanted, `common` is 0: B and A close, then B opens again.
  size_t common = 0;
  while (common < open_.size() && common < wanted.size() && open_[common] == wanted[common])
    ++common;
  while (open_.size() > common) {
    // `close` gets a reference into `open_`, so the pop must follow it.
    close(open_.back());
    open_.pop_back();
  }
  for (size_t i = common; i < wanted.size(); ++i) {
    open(wanted[i]);
    open_.push_back(wanted[i]);
  }
}

} // namespace ewphost
