// What the viewer page renders: each paragraph as an HTML fragment the page
// lays out itself, and the plain text of each read for find.
//
//   paragraph      <p class="p" style="--ind:N">, class "j" when justified,
//                  "rule" when it is a ruled line (rule_line.h), which the
//                  page keeps whole as the converter's text does; an empty
//                  one holds <br>
//   inline style   <span class="b i u s h mk">, one class per attribute on
//                  and "mk" inside a mark (data-pos: where the outermost
//                  rendered mark began)
//   tab            <span class="tab" data-t="STOPS">\t</span><span class="seg">
//                  ...</span>: the text up to the next tab or the paragraph's
//                  end is one segment, which the page places at the stop the
//                  tab reaches. STOPS ("12l 40r 60d.": column, l r c d for
//                  left right centre decimal, and a decimal stop's alignment
//                  character; read in order, as the alignment character may
//                  itself be a space) is written only when
//                  the stops differ from those of the paragraph's last tab.
//   page break     <hr class="pg"> between paragraphs, <span class="pg"></span>
//                  inside one
//
// The text of every element is the document's text, a tab being one \t, so
// that the page's text of a paragraph is what PlainWriter collects for it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/convert/rule_line.h"
#include "host/convert/writer.h"

namespace ewpviewer {

class PageWriter : public ewphost::Writer {
public:
  void BeginDocument(const ewphost::DocumentInfo &) override {}
  void BeginParagraph(const ewphost::ParagraphStyle &style) override;
  void Text(std::string_view utf8, const ewphost::InlineStyle &style) override;
  void Tab(std::span<const ewphost::TabStop> stops, const ewphost::InlineStyle &style) override;
  void PageBreak(bool insideParagraph) override;
  void EndParagraph() override;
  void EndDocument() override {}

  std::string &html() { return html_; }
  uint32_t pageBreaks() const { return pageBreaks_; }
  // Forgets what was written (the page break count too).
  void Clear();

private:
  void OpenSpan(const ewphost::InlineStyle &style);
  void CloseSpan();

  std::string html_;
  bool spanOpen_ = false;
  ewphost::InlineStyle spanStyle_;
  bool inSegment_ = false;
  bool empty_ = true;
  std::vector<ewphost::TabStop> lastStops_;
  uint32_t pageBreaks_ = 0;
  ewphost::RuleLineCheck rule_;
  // Where the open paragraph's class list ends in html_, when that
  // paragraph began since the last Clear.
  size_t classEnd_ = 0;
  bool paragraphHere_ = false;
};

// The plain text of what a read delivers, tabs as \t, paragraphs ended by
// \n; counts page breaks.
class PlainWriter : public ewphost::Writer {
public:
  void BeginDocument(const ewphost::DocumentInfo &) override {}
  void BeginParagraph(const ewphost::ParagraphStyle &) override {}
  void Text(std::string_view utf8, const ewphost::InlineStyle &) override { text_.append(utf8); }
  void Tab(std::span<const ewphost::TabStop>, const ewphost::InlineStyle &) override {
    text_ += '\t';
  }
  void PageBreak(bool) override { ++pageBreaks_; }
  void EndParagraph() override { text_ += '\n'; }
  void EndDocument() override {}

  std::string &text() { return text_; }
  uint32_t pageBreaks() const { return pageBreaks_; }
  void Clear() {
    text_.clear();
    pageBreaks_ = 0;
  }

private:
  std::string text_;
  uint32_t pageBreaks_ = 0;
};

} // namespace ewpviewer
