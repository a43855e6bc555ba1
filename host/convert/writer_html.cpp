// One standalone HTML5 page: UTF-8, its style sheet in the page, nothing
// fetched from elsewhere. The page is set in a monospace font, as the word
// processor showed it, so that tab-aligned text keeps its columns: runs of
// spaces are kept (no-break spaces after the first), tabs become the spaces
// that reach their stop
// (in a <span class="tab"> that justification does not stretch, outside any
// inline element, so that a highlight or an underline ends with its text),
// the indent is a left margin of as many character widths.
//
//   paragraph          <p>, class "justify" when justified, style margin-left
//   row                a paragraph that holds a tab: never wrapped; rows next
//                      to each other are in one <div class="tabs">, which
//                      scrolls when the window is narrower than they are
//   ruled line         a paragraph of rule characters (rule_line.h) only: a
//                      row, so that the rule under a heading scrolls with the
//                      rows it rules, and is never broken
//   hanging paragraph  one whose last tab goes to a left stop, with words
//                      after it: <p class="hang">, what comes before that
//                      stop a <span class="lead">, the lines after the first
//                      starting at the stop (while the window has room)
//   aligned line       one that is a tab to a centre or right stop and its
//                      text (a title, a date): <p class="centre"> or "right",
//                      a box as wide as puts its middle or end at the stop
//   empty paragraph    <p><br></p>
//   bold, italic, underline, strikeout, highlight   <b> <i> <u> <s> <mark>
//   mark               <span class="ewp-mark" data-position="N">, N being
//                      where the mark began in the file
//   page break         <hr class="page-break"> between paragraphs, and
//                      <span class="page-break"></span> inside one: a
//                      dashed rule on screen, a new page in print
//
// A paragraph is held (up to kMaxHeldBytes) to know which kind it is; a
// longer one is written on as it comes, a row if it has had a tab by then.
#include <functional>
#include <cstdint>
#include <optional>
#include <string>

#include "host/convert/html_escape.h"
#include "host/convert/inline_stack.h"
#include "host/convert/rule_line.h"
#include "host/convert/tab_layout.h"
#include "host/convert/writer.h"
#include "host/core/utf8.h"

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
p { margin: 0; overflow-wrap: break-word; }
p.justify { text-align: justify; }
p.centre { text-align: center; }
p.right { text-align: right; }
div.tabs { overflow-x: auto; }
div.tabs p { white-space: pre; }
.tab, .lead { display: inline-block; white-space: pre; text-indent: 0; }
mark { background: #fde68a; }
.ewp-mark { background: #dbeafe; }
hr.page-break, span.page-break { display: block; border: 0; border-top: 1px dashed #888;
  margin: 1.2em 0; break-after: page; }
@media print {
  body { margin: 0; max-width: none; }
  hr.page-break, span.page-break { border: 0; margin: 0; }
  div.tabs { overflow: visible; }
}
</style>
</head>
<body>
)";

constexpr std::string_view kPageEnd = "</body>\n</html>\n";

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

constexpr size_t kMaxHeldBytes = 64 * 1024;
constexpr std::string_view kTabOpen = "<span class=\"tab\">";
constexpr std::string_view kTabClose = "</span>";
// A hanging paragraph's lines start at its stop only while that leaves the
// text this share of the paragraph's width.
constexpr std::string_view kMaxHangShare = "40%";

// Holds a paragraph's output until the writer knows how to open it; past
// kMaxHeldBytes the writer opens it as it stands and output passes through.
class HeldSink : public OutputSink {
public:
  HeldSink(OutputSink &out, std::function<void()> overflow)
      : out_(out), overflow_(std::move(overflow)) {}
  void Write(std::string_view bytes) override {
    if (passing_) {
      out_.Write(bytes);
      return;
    }
    held_.append(bytes);
    if (held_.size() > kMaxHeldBytes)
      overflow_();
  }
  void Start() {
    held_.clear();
    passing_ = false;
  }
  // From here on output passes through; what was held is the caller's
  // until the next Release. The buffers are kept for the next paragraphs.
  const std::string &Release() {
    passing_ = true;
    released_.swap(held_);
    held_.clear();
    return released_;
  }
  bool passing() const { return passing_; }
  const std::string &held() const { return held_; }
  size_t size() const { return held_.size(); }

private:
  OutputSink &out_;
  std::function<void()> overflow_;
  std::string held_;
  std::string released_;
  bool passing_ = false;
};

// Whether held output is only spaces, tab spans and tags (no text).
bool IsBlank(std::string_view html) {
  bool inTag = false;
  for (char c : html) {
    if (c == '<')
      inTag = true;
    else if (c == '>')
      inTag = false;
    else if (!inTag && c != ' ')
      return false;
  }
  return true;
}

class HtmlWriter : public Writer {
public:
  explicit HtmlWriter(OutputSink &out)
      : out_(out), held_(out, [this] { Open(false); }), layout_(held_, kTabOpen, kTabClose) {}

  void BeginDocument(const DocumentInfo &info) override {
    std::string head(kPageHead);
    AppendEscaped(head, info.title.empty() ? std::string("document") : ValidUtf8(info.title));
    head += kPageStyle;
    out_.Write(head);
  }

  void BeginParagraph(const ParagraphStyle &style) override {
    style_ = style;
    held_.Start();
    layout_.BeginLine(style.indentColumns);
    empty_ = true;
    afterSpace_ = true;
    tabs_ = false;
    tabCount_ = 0;
    firstTab_.reset();
    lead_.reset();
    wordsAfterLead_ = false;
    rule_ = {};
  }

  void Text(std::string_view utf8, const InlineStyle &style) override {
    MoveTo(style);
    escaped_.clear();
    // Every space that follows a space (or starts the paragraph) is a
    // no-break space: the page's own runs of spaces are kept, while a line
    // still wraps at a single space and drops it there, so that no
    // background or underline runs on past a line's text.
    AppendEscapedProse(escaped_, utf8, &afterSpace_);
    layout_.Text(escaped_, utf8);
    empty_ = false;
    if (!rule_.Spoilt())
      rule_.Add(utf8);
    if (lead_ && utf8.find(' ') != std::string_view::npos)
      wordsAfterLead_ = true;
  }

  void Tab(std::span<const TabStop> stops, const InlineStyle &) override {
    CloseAll();
    const TabStop *stop = layout_.Tab(stops);
    if (++tabCount_ == 1 && stop)
      firstTab_ = FirstTab{stop->align, stop->column, !empty_};
    empty_ = false;
    afterSpace_ = true;
    tabs_ = true;
    wordsAfterLead_ = false;
    lead_.reset();
    // After a left stop's tab everything is written: what is held ends there.
    if (stop && stop->align == TabAlign::Left && !held_.passing())
      lead_ = Lead{held_.size(), stop->column};
  }

  void PageBreak(bool insideParagraph) override {
    if (insideParagraph) {
      layout_.Markup("<span class=\"page-break\"></span>");
      empty_ = false;
    } else {
      EndRows();
      out_.Write("<hr class=\"page-break\">\n");
    }
  }

  void EndParagraph() override {
    CloseAll();
    layout_.EndLine();
    if (!held_.passing())
      Open(true);
    out_.Write(empty_ ? "<br></p>\n" : "</p>\n");
  }

  void EndDocument() override {
    EndRows();
    out_.Write(kPageEnd);
  }

private:
  struct FirstTab {
    TabAlign align;
    int32_t column;  // of its stop
    bool textBefore; // anything came before it
  };
  struct Lead {
    size_t end;     // of the held output
    int32_t column; // of the stop
  };

  // Writes the paragraph's opening tag and what is held of it; `whole` when
  // the paragraph has ended, so that whether it hangs is known.
  // The opening tag of a paragraph with a class or a style of its own (see
  // Open).
  std::string StyledTag(bool hang, std::string_view align, bool blankLead) const {
    std::string classes = style_.justified ? "justify" : "";
    for (std::string_view c : {hang ? std::string_view("hang") : align})
      if (!c.empty())
        classes += std::string(classes.empty() ? "" : " ") + std::string(c);
    std::string tag = "<p";
    if (!classes.empty())
      tag += " class=\"" + classes + "\"";
    std::string css;
    if (style_.indentColumns > 0)
      css += "margin-left: " + std::to_string(style_.indentColumns) + "ch";
    if (hang) {
      const std::string share =
          "min(" + std::to_string(lead_->column - style_.indentColumns) + "ch, " +
          std::string(kMaxHangShare) + ")";
      css += std::string(css.empty() ? "" : "; ") + "padding-left: " + share;
      if (!blankLead)
        css += "; text-indent: calc(-1 * " + share + ")";
    }
    if (!align.empty()) {
      // A box whose middle (or right end) is the stop, narrower in a narrow window.
      const int32_t span = firstTab_->column - style_.indentColumns;
      css += std::string(css.empty() ? "" : "; ") +
             "max-width: " + std::to_string(align == "centre" ? 2 * span : span) + "ch";
    }
    if (!css.empty())
      tag += " style=\"" + css + "\"";
    tag += '>';
    return tag;
  }

  void Open(bool whole) {
    const bool hang = whole && lead_ && wordsAfterLead_ && lead_->column > style_.indentColumns;
    const std::string_view align = whole ? AlignedLine() : "";
    const bool ruled = whole && !tabs_ && rule_.IsRule();
    const bool row = (tabs_ && !hang && align.empty()) || ruled;
    if (row && !inRows_)
      out_.Write("<div class=\"tabs\">\n");
    if (!row)
      EndRows();
    inRows_ = row;
    // A lead of spaces alone is left out: the text starts at the stop.
    const std::string &held = held_.Release();
    const std::string_view lead = hang ? std::string_view(held).substr(0, lead_->end) : "";
    const bool blankLead = hang && IsBlank(lead);
    if (style_.justified || hang || !align.empty() || style_.indentColumns > 0)
      out_.Write(StyledTag(hang, align, blankLead));
    else
      out_.Write("<p>"); // most paragraphs of prose: no class, no style
    if (!align.empty()) {
      // Without the tab's spaces, which the box's alignment stands for.
      const size_t after = held.find(kTabClose);
      out_.Write(std::string_view(held).substr(after + kTabClose.size()));
    } else if (hang) {
      if (!blankLead) {
        out_.Write("<span class=\"lead\">");
        out_.Write(lead);
        out_.Write("</span>");
      }
      out_.Write(std::string_view(held).substr(lead_->end));
    } else {
      out_.Write(held);
    }
  }

  // "centre" or "right" for a paragraph that is one tab to a centre or right
  // stop and its text (a title, a date); "" for any other.
  std::string_view AlignedLine() const {
    if (tabCount_ != 1 || !firstTab_ || firstTab_->textBefore ||
        firstTab_->column <= style_.indentColumns || held_.passing() ||
        held_.held().rfind(kTabOpen, 0) != 0)
      return "";
    if (firstTab_->align == TabAlign::Centre)
      return "centre";
    if (firstTab_->align == TabAlign::Right)
      return "right";
    return "";
  }

  void EndRows() {
    if (inRows_)
      out_.Write("</div>\n");
    inRows_ = false;
  }

  // With nothing open, the stack is as a style with nothing on would have it:
  // in a table, text after a tab mostly has that style.
  void CloseAll() {
    if (!stack_.open().empty())
      stack_.CloseAll([this](const InlineElement &e) { layout_.Markup(CloseTag(e)); });
    stackStyle_ = InlineStyle{};
  }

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
  HeldSink held_;
  TabLayout layout_;
  InlineStack stack_;
  std::optional<InlineStyle> stackStyle_; // what stack_ has open, when known
  std::string escaped_;                   // of the text being written
  ParagraphStyle style_;
  bool empty_ = true;
  bool afterSpace_ = true;      // the last character written was a space
  bool tabs_ = false;           // the paragraph has a tab
  int tabCount_ = 0;
  std::optional<FirstTab> firstTab_;
  std::optional<Lead> lead_;    // up to its last tab, when that went to a left stop
  bool wordsAfterLead_ = false; // a space in the text after that tab
  RuleLineCheck rule_;
  bool inRows_ = false;         // a <div class="tabs"> is open
};

} // namespace

std::unique_ptr<Writer> MakeHtmlWriter(OutputSink &out) {
  return std::make_unique<HtmlWriter>(out);
}

} // namespace ewphost
