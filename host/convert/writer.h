// What the converters render: a document as the listener (listener.h) hands
// it on, already out of the filter's routine calls and into a small, always
// balanced event model. A writer only renders; it keeps no formatting state
// of the document beyond what it needs to lay out its own output.
//
// Order of events, as the listener guarantees it:
//
//   BeginDocument
//     ( PageBreak(false)
//     | BeginParagraph ( Text | Tab | PageBreak(true) )* EndParagraph )*
//   EndDocument
//
// Text is never empty. Every event of a paragraph carries the inline style in
// force; writers open and close their inline elements from it, and close them
// all at EndParagraph.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "host/core/attributes.h"
#include "host/core/charset.h"

namespace ewphost {

// ---- The model ----------------------------------------------------------------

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
  friend bool operator==(const InlineStyle &, const InlineStyle &) = default;
};

struct ParagraphStyle {
  int32_t indentColumns = 0; // the left indent, in character columns
  bool justified = false;
};

struct DocumentInfo {
  std::string title; // a name for people: the input's file name
  Charset charset = kDefaultCharset;
};

// ---- Where output goes ----------------------------------------------------------

class OutputSink {
public:
  virtual ~OutputSink() = default;
  virtual void Write(std::string_view bytes) = 0;
};

// Appends to a string (tests, and buffers).
class StringSink : public OutputSink {
public:
  void Write(std::string_view bytes) override { text_.append(bytes); }
  const std::string &text() const { return text_; }
  std::string Take() { return std::move(text_); }

private:
  std::string text_;
};

// Writes to a C stream; remembers whether any write failed. Writers hand on
// many small pieces (a line end, the spaces of a tab), so they are gathered
// and written in chunks of kChunkBytes; Finish writes the rest.
class FileSink : public OutputSink {
public:
  static constexpr size_t kChunkBytes = 64 * 1024;

  explicit FileSink(std::FILE *stream);
  void Write(std::string_view bytes) override;
  // Writes what is gathered and flushes; false when this or any earlier
  // write failed.
  bool Finish();
  bool failed() const { return failed_; }

private:
  void WriteOut(std::string_view bytes);

  std::FILE *stream_;
  std::string pending_;
  bool failed_ = false;
};

// ---- Writers ----------------------------------------------------------------------

class Writer {
public:
  virtual ~Writer() = default;
  virtual void BeginDocument(const DocumentInfo &info) = 0;
  virtual void BeginParagraph(const ParagraphStyle &style) = 0;
  // `utf8` is one or more whole characters, never empty.
  virtual void Text(std::string_view utf8, const InlineStyle &style) = 0;
  // A tab, laid out against the tab stops in force (in the order the ruler
  // gave them; not sorted, possibly with repeats).
  virtual void Tab(std::span<const TabStop> stops, const InlineStyle &style) = 0;
  // A page break, inside a paragraph or between two.
  virtual void PageBreak(bool insideParagraph) = 0;
  virtual void EndParagraph() = 0;
  virtual void EndDocument() = 0;
};

enum class Format : uint8_t { Text, Html, Markdown, Raw };

// The writers of the formats that render the model (all but Raw, which
// writes the routine calls themselves: see writer_raw.h).
// Text is wrapped to `width` columns; 0 keeps a paragraph on one line.
inline constexpr int32_t kDefaultTextWidth = 80;
inline constexpr int32_t kMaxTextWidth = 10000;
std::unique_ptr<Writer> MakeTextWriter(OutputSink &out, int32_t width = kDefaultTextWidth);
std::unique_ptr<Writer> MakeHtmlWriter(OutputSink &out);
std::unique_ptr<Writer> MakeMarkdownWriter(OutputSink &out);

// Format names as the command line takes them, and output file extensions.
struct FormatInfo {
  Format format;
  std::string_view name;
  std::string_view extension; // with its dot
};
inline constexpr FormatInfo kFormats[] = {
    {Format::Text, "text", ".txt"},
    {Format::Html, "html", ".html"},
    {Format::Markdown, "markdown", ".md"},
    {Format::Raw, "raw", ".trace"},
};

} // namespace ewphost
