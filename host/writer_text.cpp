// Plain UTF-8 text, laid out as a monospace page would show it: a line per
// paragraph, the indent as leading spaces, tabs expanded to the tab stops in
// force, a page break as a form feed. Attributes and marks are not shown.
#include <string>

#include "host/tab_layout.h"
#include "host/writer.h"

namespace ewphost {
namespace {

constexpr std::string_view kFormFeed = "\f";
constexpr std::string_view kLineEnd = "\n";

class TextWriter : public Writer {
public:
  explicit TextWriter(OutputSink &out) : out_(out), layout_(out) {}

  void BeginDocument(const DocumentInfo &) override {}

  void BeginParagraph(const ParagraphStyle &style) override {
    out_.Write(std::string(static_cast<size_t>(style.indentColumns), ' '));
    layout_.BeginLine(style.indentColumns);
  }

  void Text(std::string_view utf8, const InlineStyle &) override { layout_.Text(utf8, utf8); }

  void Tab(std::span<const TabStop> stops, const InlineStyle &) override { layout_.Tab(stops); }

  void PageBreak(bool insideParagraph) override {
    if (insideParagraph)
      layout_.Markup(kFormFeed);
    else
      out_.Write(kFormFeed);
  }

  void EndParagraph() override {
    layout_.EndLine();
    out_.Write(kLineEnd);
  }

  void EndDocument() override {}

private:
  OutputSink &out_;
  TabLayout layout_;
};

} // namespace

std::unique_ptr<Writer> MakeTextWriter(OutputSink &out) { return std::make_unique<TextWriter>(out); }

} // namespace ewphost
