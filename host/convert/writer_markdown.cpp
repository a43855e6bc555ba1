// CommonMark. A paragraph is a paragraph of prose (markdown_inline.h: bold as
// **, italic as *, everything else escaped), separated from the next by a
// blank line; empty paragraphs add nothing. A paragraph that holds a tab is
// tab-aligned text: it is laid out as the text format lays it out (indent,
// tabs expanded to the stops in force) and written as an indented code block,
// so its columns stay; consecutive such paragraphs, and empty ones between
// them, form one block. A page break is a thematic break (---).
//
// Underline, strikeout, highlight and marks have no CommonMark form and are
// not shown; neither are indents and justification outside code blocks.
//
// The writer holds one paragraph back (up to kMaxHeldBytes) to know which of
// the two it is. A longer paragraph without a tab so far is written on as
// prose, with <strong> and <em> for its emphasis and any later tab as a space.
#include <string>
#include <vector>

#include "host/convert/inline_stack.h"
#include "host/convert/markdown_inline.h"
#include "host/convert/tab_layout.h"
#include "host/convert/writer.h"
#include "host/core/cp437.h"

namespace ewphost {
namespace {

constexpr size_t kMaxHeldBytes = 64 * 1024;
constexpr std::string_view kCodeIndent = "    ";
constexpr std::string_view kThematicBreak = "---\n";
constexpr Attribute kShown[] = {Attribute::Bold, Attribute::Italic};

uint8_t EmphasisOf(const InlineStyle &style) {
  uint8_t e = 0;
  if (style.attributes.Has(Attribute::Bold))
    e |= kProseStrong;
  if (style.attributes.Has(Attribute::Italic))
    e |= kProseEmphasis;
  return e;
}

void AppendChars(std::vector<ProseChar> &chars, const std::string &utf8, uint8_t emphasis) {
  size_t pos = 0;
  while (pos < utf8.size()) {
    const size_t start = pos;
    const std::optional<char32_t> c = DecodeUtf8(utf8, &pos);
    if (!c)
      pos = start + 1;
    chars.push_back({c.value_or(kReplacementChar), emphasis});
  }
}

// Passes text on but holds back trailing spaces, which a line end drops.
class TrimmingSink : public OutputSink {
public:
  explicit TrimmingSink(OutputSink &out) : out_(out) {}
  void Write(std::string_view bytes) override {
    const size_t lastKept = bytes.find_last_not_of(' ');
    if (lastKept == bytes.npos) {
      spaces_ += bytes.size();
      return;
    }
    out_.Write(std::string(spaces_, ' '));
    spaces_ = 0;
    out_.Write(bytes.substr(0, lastKept + 1));
    spaces_ = bytes.size() - lastKept - 1;
  }
  void EndLine() {
    spaces_ = 0;
    out_.Write("\n");
  }

private:
  OutputSink &out_;
  size_t spaces_ = 0;
};

class MarkdownWriter : public Writer {
public:
  explicit MarkdownWriter(OutputSink &out) : out_(out), code_(out), layout_(code_) {}

  void BeginDocument(const DocumentInfo &) override {}

  void BeginParagraph(const ParagraphStyle &style) override {
    style_ = style;
    mode_ = Mode::Held;
    held_.clear();
    heldBytes_ = 0;
  }

  void Text(std::string_view utf8, const InlineStyle &style) override {
    switch (mode_) {
    case Mode::Held:
      Hold({Item::Kind::Text, std::string(utf8), EmphasisOf(style)});
      break;
    case Mode::Code:
      layout_.Text(utf8, utf8);
      break;
    case Mode::Prose:
      StreamProse(std::string(utf8), style);
      break;
    }
  }

  void Tab(std::span<const TabStop> stops, const InlineStyle &style) override {
    if (mode_ == Mode::Held)
      StartCode();
    if (mode_ == Mode::Code)
      layout_.Tab(stops);
    else
      StreamProse(" ", style);
  }

  void PageBreak(bool insideParagraph) override {
    if (!insideParagraph) {
      StartBlock(Block::Rule);
      out_.Write(kThematicBreak);
      return;
    }
    switch (mode_) {
    case Mode::Held:
      Hold({Item::Kind::PageBreak, {}, 0});
      break;
    case Mode::Code:
      CodePageBreak();
      break;
    case Mode::Prose:
      CloseProseLine();
      StartBlock(Block::Rule);
      out_.Write(kThematicBreak);
      StartBlock(Block::Prose);
      atLineStart_ = true;
      break;
    }
  }

  void EndParagraph() override {
    switch (mode_) {
    case Mode::Held:
      WriteHeldProse();
      break;
    case Mode::Code:
      layout_.EndLine();
      code_.EndLine();
      break;
    case Mode::Prose:
      CloseProseLine();
      break;
    }
    held_.clear();
    heldBytes_ = 0;
  }

  void EndDocument() override {}

private:
  enum class Mode : uint8_t { Held, Code, Prose };
  enum class Block : uint8_t { None, Prose, Code, Rule };
  struct Item {
    enum class Kind : uint8_t { Text, PageBreak };
    Kind kind;
    std::string text;
    uint8_t emphasis;
  };

  // Holds an item back; past the bound the paragraph is written on as prose.
  void Hold(Item item) {
    heldBytes_ += sizeof(Item) + item.text.size();
    held_.push_back(std::move(item));
    if (heldBytes_ > kMaxHeldBytes)
      StartStreamingProse();
  }

  // Separates a new block from the one before it.
  void StartBlock(Block kind) {
    if (kind == Block::Code && last_ == Block::Code) {
      for (; blankCodeLines_ > 0; --blankCodeLines_)
        out_.Write("\n");
    } else if (last_ != Block::None) {
      out_.Write("\n");
    }
    blankCodeLines_ = 0;
    last_ = kind;
  }

  void StartCodeLine() {
    StartBlock(Block::Code);
    code_.Write(kCodeIndent);
    code_.Write(std::string(static_cast<size_t>(style_.indentColumns), ' '));
    layout_.BeginLine(style_.indentColumns);
  }

  void StartCode() {
    mode_ = Mode::Code;
    StartCodeLine();
    for (const Item &item : held_) {
      if (item.kind == Item::Kind::Text)
        layout_.Text(item.text, item.text);
      else
        CodePageBreak();
    }
    held_.clear();
  }

  void CodePageBreak() {
    layout_.EndLine();
    code_.EndLine();
    StartBlock(Block::Rule);
    out_.Write(kThematicBreak);
    StartCodeLine();
  }

  // A held paragraph with no tab: prose, split at its page breaks.
  void WriteHeldProse() {
    std::vector<ProseChar> chars;
    bool wroteAny = false;
    auto writePart = [&] {
      const std::string line = RenderProse(chars);
      chars.clear();
      if (line.empty())
        return;
      StartBlock(Block::Prose);
      out_.Write(line);
      out_.Write("\n");
      wroteAny = true;
    };
    for (const Item &item : held_) {
      if (item.kind == Item::Kind::Text) {
        AppendChars(chars, item.text, item.emphasis);
        continue;
      }
      writePart();
      StartBlock(Block::Rule);
      out_.Write(kThematicBreak);
      wroteAny = true;
    }
    writePart();
    if (!wroteAny && last_ == Block::Code)
      ++blankCodeLines_;
  }

  void StartStreamingProse() {
    mode_ = Mode::Prose;
    StartBlock(Block::Prose);
    atLineStart_ = true;
    std::vector<Item> held;
    held.swap(held_);
    for (const Item &item : held) {
      if (item.kind == Item::Kind::PageBreak) {
        PageBreak(true);
        continue;
      }
      InlineStyle style;
      style.attributes.Set(Attribute::Bold, (item.emphasis & kProseStrong) != 0);
      style.attributes.Set(Attribute::Italic, (item.emphasis & kProseEmphasis) != 0);
      StreamProse(item.text, style);
    }
  }

  void StreamProse(const std::string &utf8, const InlineStyle &style) {
    std::string text;
    if (atLineStart_) {
      std::vector<ProseChar> chars;
      AppendChars(chars, utf8, 0);
      text = RenderProse(chars, false);
      if (text.empty())
        return;
      atLineStart_ = false;
    } else {
      text = EscapeProse(utf8);
    }
    stack_.MoveTo(
        ElementsOf(style, kShown, false),
        [this](const InlineElement &e) {
          out_.Write(e.attribute == Attribute::Bold ? "</strong>" : "</em>");
        },
        [this](const InlineElement &e) {
          out_.Write(e.attribute == Attribute::Bold ? "<strong>" : "<em>");
        });
    out_.Write(text);
  }

  void CloseProseLine() {
    stack_.CloseAll([this](const InlineElement &e) {
      out_.Write(e.attribute == Attribute::Bold ? "</strong>" : "</em>");
    });
    if (!atLineStart_)
      out_.Write("\n");
    atLineStart_ = true;
  }

  OutputSink &out_;
  TrimmingSink code_;
  TabLayout layout_;
  InlineStack stack_;
  ParagraphStyle style_;
  Mode mode_ = Mode::Held;
  std::vector<Item> held_;
  size_t heldBytes_ = 0;
  Block last_ = Block::None;
  int blankCodeLines_ = 0;
  bool atLineStart_ = true;
};

} // namespace

std::unique_ptr<Writer> MakeMarkdownWriter(OutputSink &out) {
  return std::make_unique<MarkdownWriter>(out);
}

} // namespace ewphost
