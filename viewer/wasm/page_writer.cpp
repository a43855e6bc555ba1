/*
 * Builds the page's HTML by appending to one string as the writer calls arrive. Inline spans lie
 * inside tab segments, which lie inside the paragraph, so each call closes the inner element
 * before it touches the outer one. Whether a paragraph is a ruled line is known only at its end,
 * so that class is inserted into the opening tag afterwards.
 */
#include "viewer/wasm/page_writer.h"

#include <algorithm>

#include "host/convert/html_escape.h"
#include "host/core/attributes.h"
#include "host/core/utf8.h"

namespace ewpviewer {

using namespace ewphost;

namespace {

// Indexed by the attribute's numeric value, so the order must follow that enumeration.
constexpr const char *kAttributeClasses[] = {"b", "i", "u", "s", "h"};

char AlignLetter(TabAlign align) {
  switch (align) {
  case TabAlign::Right:
    return 'r';
  case TabAlign::Centre:
    return 'c';
  case TabAlign::Decimal:
    return 'd';
  case TabAlign::Left:
    break;
  }
  return 'l';
}

} // namespace

// Resetting paragraphHere_ keeps EndParagraph from inserting at classEnd_, an offset into text
// that is now gone.
void PageWriter::Clear() {
  html_.clear();
  pageBreaks_ = 0;
  paragraphHere_ = false;
}

void PageWriter::BeginParagraph(const ParagraphStyle &style) {
  html_ += style.justified ? "<p class=\"p j" : "<p class=\"p";
  // Taken before the closing quote, so a later insert turns "p j" into "p j rule".
  classEnd_ = html_.size();
  paragraphHere_ = true;
  rule_ = {};
  html_ += '"';
  if (style.indentColumns > 0)
    html_ += " style=\"--ind:" + std::to_string(style.indentColumns) + "\"";
  html_ += '>';
  empty_ = true;
  inSegment_ = false;
  lastStops_.clear();
}

void PageWriter::OpenSpan(const InlineStyle &style) {
  // Runs of the same style share the span that is already open.
  if (spanOpen_ && spanStyle_ == style)
    return;
  CloseSpan();
  if (style.attributes.Empty() && style.markDepth == 0)
    return;
  std::string classes;
  for (const AttributeInfo &a : kAttributes)
    if (style.attributes.Has(a.attribute)) {
      classes += classes.empty() ? "" : " ";
      classes += kAttributeClasses[static_cast<size_t>(a.attribute)];
    }
  if (style.markDepth > 0)
    classes += classes.empty() ? "mk" : " mk";
  html_ += "<span class=\"" + classes + "\"";
  if (style.markDepth > 0)
    html_ += " data-pos=\"" + std::to_string(style.markPositions[0]) + "\"";
  html_ += '>';
  spanOpen_ = true;
  spanStyle_ = style;
}

void PageWriter::CloseSpan() {
  if (spanOpen_)
    html_ += "</span>";
  spanOpen_ = false;
}

void PageWriter::Text(std::string_view utf8, const InlineStyle &style) {
  if (!rule_.Spoilt())
    rule_.Add(utf8);
  OpenSpan(style);
  AppendEscaped(html_, utf8);
  empty_ = false;
}

void PageWriter::Tab(std::span<const TabStop> stops, const InlineStyle &style) {
  CloseSpan();
  if (inSegment_)
    html_ += "</span>";
  html_ += "<span class=\"tab\"";
  // The remembered stops are emptied at each paragraph's start, so its first tab writes any it
  // has. A left stop at 12 and a decimal one at 60 on '.' give "12l 60d.".
  if (!std::equal(stops.begin(), stops.end(), lastStops_.begin(), lastStops_.end())) {
    html_ += " data-t=\"";
    bool first = true;
    for (const TabStop &stop : stops) {
      if (!first)
        html_ += ' ';
      first = false;
      html_ += std::to_string(stop.column);
      html_ += AlignLetter(stop.align);
      if (stop.align == TabAlign::Decimal) {
        std::string ch;
        AppendUtf8(ch, stop.alignChar);
        AppendEscaped(html_, ch);
      }
    }
    html_ += '"';
    lastStops_.assign(stops.begin(), stops.end());
  }
  html_ += ">\t</span><span class=\"seg\">";
  inSegment_ = true;
  // A styled tab leaves an empty span with its classes and mark position at the head of the
  // segment; a plain one writes nothing.
  OpenSpan(style);
  CloseSpan();
  empty_ = false;
}

void PageWriter::PageBreak(bool insideParagraph) {
  ++pageBreaks_;
  if (insideParagraph) {
    CloseSpan();
    html_ += "<span class=\"pg\"></span>";
    // A break inside counts as content, so a paragraph holding nothing else gets no filler line.
    empty_ = false;
  } else {
    html_ += "<hr class=\"pg\">";
  }
}

void PageWriter::EndParagraph() {
  CloseSpan();
  if (inSegment_)
    html_ += "</span>";
  inSegment_ = false;
  html_ += empty_ ? "<br></p>" : "</p>";
  if (paragraphHere_ && rule_.IsRule())
    html_.insert(classEnd_, " rule");
  paragraphHere_ = false;
}

} // namespace ewpviewer
