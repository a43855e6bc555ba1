// One standalone HTML5 page: UTF-8, its style sheet in the page, nothing
// fetched from elsewhere. The page is set in a monospace font, as the word
// processor showed it, so that tab-aligned text keeps its columns: spaces are
// kept (white-space: pre-wrap), tabs become the spaces that reach their stop,
// the indent is a left margin of as many character widths.
//
//   paragraph          <p>, class "justify" when justified, style margin-left
//   empty paragraph    <p><br></p>
//   bold, italic, underline, strikeout, highlight   <b> <i> <u> <s> <mark>
//   mark               <span class="ewp-mark" data-position="N">, N being
//                      where the mark began in the file
//   page break         <hr class="page-break"> between paragraphs, and
//                      <span class="page-break"></span> inside one
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "host/convert/inline_stack.h"
#include "host/convert/tab_layout.h"
#include "host/convert/writer.h"

namespace ewphost {
namespace {

struct AttributeTag {
  Attribute attribute;
  std::string_view open;
  std::string_view close;
};
constexpr AttributeTag kAttributeTags[] = {
    {Attribute::Bold, "<b>", "</b>"},
    {Attribute::Italic, "<i>", "</i>"},
    {Attribute::Underline, "<u>", "</u>"},
    {Attribute::Strikeout, "<s>", "</s>"},
    {Attribute::Highlight, "<mark>", "</mark>"},
};

// Nesting order, outermost first.
constexpr Attribute kNesting[] = {Attribute::Bold, Attribute::Italic, Attribute::Underline,
                                  Attribute::Strikeout, Attribute::Highlight};

constexpr std::string_view kPageHead = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>)";

constexpr std::string_view kPageStyle = R"(</title>
<style>
body { margin: 2em auto; padding: 0 2ch; max-width: 84ch; color: #111; background: #fff;
  font: 1rem/1.45 ui-monospace, "DejaVu Sans Mono", Menlo, Consolas, monospace; }
p { margin: 0; white-space: pre-wrap; }
p.justify { text-align: justify; }
mark { background: #fde68a; }
.ewp-mark { background: #dbeafe; }
hr.page-break, span.page-break { display: block; border: 0; border-top: 1px dashed #888;
  margin: 1.2em 0; }
</style>
</head>
<body>
)";

constexpr std::string_view kPageEnd = "</body>\n</html>\n";

// What each byte becomes in the page: its entity, or itself when empty.
// Every byte of a multi-byte UTF-8 character is itself.
using EntityTable = std::array<std::string_view, 256>;
constexpr EntityTable kEntities = [] {
  EntityTable t{};
  t['&'] = "&amp;";
  t['<'] = "&lt;";
  t['>'] = "&gt;";
  t['"'] = "&quot;";
  return t;
}();

// Appends `text` escaped, copying each stretch without an entity at once.
void AppendEscaped(std::string &out, std::string_view text) {
  size_t plainFrom = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const std::string_view entity = kEntities[static_cast<uint8_t>(text[i])];
    if (entity.empty())
      continue;
    out.append(text, plainFrom, i - plainFrom);
    out.append(entity);
    plainFrom = i + 1;
  }
  out.append(text, plainFrom);
}

std::string OpenTag(const InlineElement &e) {
  if (e.kind == InlineElement::Kind::Mark)
    return "<span class=\"ewp-mark\" data-position=\"" + std::to_string(e.position) + "\">";
  for (const AttributeTag &t : kAttributeTags)
    if (t.attribute == e.attribute)
      return std::string(t.open);
  return {};
}

std::string CloseTag(const InlineElement &e) {
  if (e.kind == InlineElement::Kind::Mark)
    return "</span>";
  for (const AttributeTag &t : kAttributeTags)
    if (t.attribute == e.attribute)
      return std::string(t.close);
  return {};
}

class HtmlWriter : public Writer {
public:
  explicit HtmlWriter(OutputSink &out) : out_(out), layout_(out) {}

  void BeginDocument(const DocumentInfo &info) override {
    std::string head(kPageHead);
    AppendEscaped(head, info.title.empty() ? std::string_view("document") : info.title);
    head += kPageStyle;
    out_.Write(head);
  }

  void BeginParagraph(const ParagraphStyle &style) override {
    std::string tag = "<p";
    if (style.justified)
      tag += " class=\"justify\"";
    if (style.indentColumns > 0)
      tag += " style=\"margin-left: " + std::to_string(style.indentColumns) + "ch\"";
    tag += '>';
    out_.Write(tag);
    layout_.BeginLine(style.indentColumns);
    empty_ = true;
  }

  void Text(std::string_view utf8, const InlineStyle &style) override {
    MoveTo(style);
    escaped_.clear();
    AppendEscaped(escaped_, utf8);
    layout_.Text(escaped_, utf8);
    empty_ = false;
  }

  void Tab(std::span<const TabStop> stops, const InlineStyle &style) override {
    MoveTo(style);
    layout_.Tab(stops);
    empty_ = false;
  }

  void PageBreak(bool insideParagraph) override {
    if (insideParagraph) {
      layout_.Markup("<span class=\"page-break\"></span>");
      empty_ = false;
    } else {
      out_.Write("<hr class=\"page-break\">\n");
    }
  }

  void EndParagraph() override {
    stack_.CloseAll([this](const InlineElement &e) { layout_.Markup(CloseTag(e)); });
    stackStyle_.reset();
    layout_.EndLine();
    out_.Write(empty_ ? "<br></p>\n" : "</p>\n");
  }

  void EndDocument() override { out_.Write(kPageEnd); }

private:
  // Most text follows text of the same style, with its elements already open.
  void MoveTo(const InlineStyle &style) {
    if (stackStyle_ == style)
      return;
    stackStyle_ = style;
    stack_.MoveTo(
        ElementsOf(style, kNesting, true),
        [this](const InlineElement &e) { layout_.Markup(CloseTag(e)); },
        [this](const InlineElement &e) { layout_.Markup(OpenTag(e)); });
  }

  OutputSink &out_;
  TabLayout layout_;
  InlineStack stack_;
  std::optional<InlineStyle> stackStyle_; // what stack_ has open, when known
  std::string escaped_;                   // of the text being written
  bool empty_ = true;
};

} // namespace

std::unique_ptr<Writer> MakeHtmlWriter(OutputSink &out) {
  return std::make_unique<HtmlWriter>(out);
}

} // namespace ewphost
