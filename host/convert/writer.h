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

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "host/convert/model.h"
#include "host/convert/output_sink.h"
#include "host/core/charset.h"

namespace ewphost {

class Writer {
public:
  virtual ~Writer() = default;
  virtual void BeginDocument(const DocumentInfo &info) = 0;
  virtual void BeginParagraph(const ParagraphStyle &style) = 0;
  // `utf8` is one or more whole characters, never empty.
  virtual void Text(std::string_view utf8, const InlineStyle &style) = 0;
  // Text as the document's bytes, each a character read with `table`, never
  // empty, readable for kUtf8SlackBytes past their end: a writer that lays
  // out a character a column can do so before it converts them. Unless a
  // writer has its own, the bytes are converted and go to Text.
  virtual void TextBytes(std::span<const uint8_t> bytes, const Utf8Table &table,
                         const InlineStyle &style);
  // Whether the next run is better handed on as bytes (TextBytes) than
  // converted (Text): asked before every run, so a flag the writer keeps
  // true only while it would lay the bytes out itself. A run it would only
  // convert goes the listener's way, which converts it in bulk for nothing
  // more. Either way the output is the same.
  bool TakesBytesNow() const { return takesBytesNow_; }
  // A tab, laid out against the tab stops in force: sorted by column, one a
  // column (the first the ruler gave there).
  virtual void Tab(std::span<const TabStop> stops, const InlineStyle &style) = 0;
  // A page break, inside a paragraph or between two.
  virtual void PageBreak(bool insideParagraph) = 0;
  virtual void EndParagraph() = 0;
  virtual void EndDocument() = 0;

protected:
  void SetTakesBytesNow(bool takes) { takesBytesNow_ = takes; }

private:
  bool takesBytesNow_ = false;
};

// The writers of the formats that render the model (all but Raw, which
// writes the routine calls themselves: see writer_raw.h).
// Text is wrapped to `width` columns; 0 keeps a paragraph on one line.
inline constexpr int32_t kDefaultTextWidth = 80;
inline constexpr int32_t kMaxTextWidth = 10000;
std::unique_ptr<Writer> MakeTextWriter(OutputSink &out, int32_t width = kDefaultTextWidth);
std::unique_ptr<Writer> MakeHtmlWriter(OutputSink &out);
std::unique_ptr<Writer> MakeMarkdownWriter(OutputSink &out);
// Pandoc's document model (its JSON), for `pandoc -f json`.
std::unique_ptr<Writer> MakeJsonWriter(OutputSink &out);

} // namespace ewphost
