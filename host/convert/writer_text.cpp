// Plain UTF-8 text, laid out as a monospace page would show it: a line per
// paragraph, the indent as leading spaces (none on an empty line), tabs
// expanded to the tab stops in force, a page break as a form feed. Attributes
// and marks are not shown.
#include <string>

#include "host/convert/tab_layout.h"
#include "host/convert/writer.h"

namespace ewphost {
namespace {

constexpr std::string_view kFormFeed = "\f";
constexpr std::string_view kLineEnd = "\n";

class TextWriter : public Writer {
public:
  explicit TextWriter(OutputSink &out) : out_(out), layout_(out) {}

  void BeginDocument(const DocumentInfo &) override {}

  void BeginParagraph(const ParagraphStyle &style) override {
    indent_ = style.indentColumns;
    layout_.BeginLine(indent_);
  }

  void Text(std::string_view utf8, const InlineStyle &) override {
    WriteIndent();
    layout_.Text(utf8, utf8);
  }

  void Tab(std::span<const TabStop> stops, const InlineStyle &) override {
    WriteIndent();
    layout_.Tab(stops);
  }

  void PageBreak(bool insideParagraph) override {
    if (insideParagraph)
      layout_.Markup(kFormFeed);
    else
      out_.Write(kFormFeed);
  }

  void EndParagraph() override {
    layout_.EndLine();
    out_.Write(kLineEnd);
    indent_ = 0;
  }

  void EndDocument() override {}

private:
  // The indent goes out with the line's first content.
  void WriteIndent() {
    if (indent_ > 0)
      out_.Write(std::string(static_cast<size_t>(indent_), ' '));
    indent_ = 0;
  }

  OutputSink &out_;
  TabLayout layout_;
  int32_t indent_ = 0;
};

} // namespace

std::unique_ptr<Writer> MakeTextWriter(OutputSink &out) {
  return std::make_unique<TextWriter>(out);
}

} // namespace ewphost
