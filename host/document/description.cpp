/*
 * Reads a line-based text description of a document and turns it into blocks and, through the
 * composer, into bytes. The parser takes one line at a time and hands each finished block to a
 * callback; a paragraph is finished only by the next directive or the end of input, so Finish must
 * follow the last Line. Document settings bypass the callback: they are stored in a Description
 * and are settled before the first block. ParseDescription gathers the blocks in memory, which
 * ComposeDescription then composes whole, while ComposeStream passes each block straight on to a
 * StreamComposer.
 */
#include "host/document/description.h"

#include <charconv>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>

#include "host/document/description_words.h"
#include "host/document/doc_bytes.h"
#include "host/document/inline_markup.h"

namespace ewphost::compose {

namespace {

constexpr char kComment = '#';

// Matching is exact and case-sensitive; on any other word *out keeps its value.
bool ParseBool(std::string_view s, bool *out) {
  if (s == "yes" || s == "true" || s == "1") {
    *out = true;
    return true;
  }
  if (s == "no" || s == "false" || s == "0") {
    *out = false;
    return true;
  }
  return false;
}

// key=value arguments of a directive.
bool KeyValues(const std::vector<std::string_view> &words, size_t first,
               std::map<std::string, std::string> *out, std::string *error) {
  // Splits at the first '=', so a value may itself contain '='. A repeated key keeps its last
  // value, and an empty value passes here and is left to the setting's own parser.
  for (size_t i = first; i < words.size(); ++i) {
    const size_t eq = words[i].find('=');
    if (eq == std::string_view::npos || eq == 0) {
      *error = "expected key=value, found '" + std::string(words[i]) + "'";
      return false;
    }
    (*out)[std::string(words[i].substr(0, eq))] = std::string(words[i].substr(eq + 1));
  }
  return true;
}

struct TabKindName {
  const char *name;
  TabKind kind;
};
constexpr TabKindName kTabKinds[] = {
    {"left", TabKind::Left},     {"l", TabKind::Left},   {"centre", TabKind::Centre},
    {"center", TabKind::Centre}, {"c", TabKind::Centre}, {"decimal", TabKind::Decimal},
    {"d", TabKind::Decimal},
};

// Appends one stop per comma-separated item, in the order given: "8,40:c" yields a left stop at 8
// and a centre stop at 40. An empty list adds nothing, and a trailing comma is accepted because
// the loop ends once the rest is empty.
bool ParseTabs(std::string_view list, std::vector<TabStop> *out, std::string *error) {
  while (!list.empty()) {
    const size_t comma = list.find(',');
    std::string_view item = list.substr(0, comma);
    list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
    TabStop stop;
    const size_t colon = item.find(':');
    if (!ParseInt(item.substr(0, colon), 0, kMaxColumn, &stop.column)) {
      *error = "bad tab stop '" + std::string(item) + "'";
      return false;
    }
    if (colon != std::string_view::npos) {
      const std::string_view kind = item.substr(colon + 1);
      bool found = false;
      for (const TabKindName &k : kTabKinds)
        if (kind == k.name) {
          stop.kind = k.kind;
          found = true;
        }
      if (!found) {
        *error = "unknown tab kind '" + std::string(kind) + "' (left, centre, decimal)";
        return false;
      }
    }
    out->push_back(stop);
  }
  return true;
}

// Settings not named keep the RulerSpec defaults. Only each value's own range is checked here, not
// how margins and stops relate. The map hands keys over in alphabetical order, so with several bad
// settings the first by name is reported.
bool ParseRuler(const std::vector<std::string_view> &words, RulerSpec *r, std::string *error) {
  std::map<std::string, std::string> kv;
  if (!KeyValues(words, 1, &kv, error))
    return false;
  for (const auto &[key, value] : kv) {
    bool ok;
    if (key == "left")
      ok = ParseInt(value, 0, kMaxColumn, &r->left);
    else if (key == "right")
      ok = ParseInt(value, 0, kMaxColumn, &r->right);
    else if (key == "justify")
      ok = ParseBool(value, &r->justify);
    else if (key == "tabs")
      ok = ParseTabs(value, &r->tabs, error);
    else {
      *error = "unknown ruler setting '" + key + "'";
      return false;
    }
    if (!ok) {
      // ParseTabs has already written a more exact message, which is kept. This needs *error to be
      // empty on entry, as the fresh string in Parser::Line ensures.
      if (error->empty())
        *error = "bad value for " + key + ": '" + value + "'";
      return false;
    }
  }
  return true;
}

bool ParseDocument(const std::vector<std::string_view> &words, Description *d, std::string *error) {
  std::map<std::string, std::string> kv;
  if (!KeyValues(words, 1, &kv, error))
    return false;
  ComposeOptions &o = d->document.options;
  for (const auto &[key, value] : kv) {
    int n = 0;
    bool ok = true;
    if (key == "start") {
      // The upper bound keeps the value within uint16_t, so the cast below loses nothing.
      ok = ParseInt(value, static_cast<int>(kFileHeaderSize), 0xFFFF, &n);
      o.startOffset = static_cast<uint16_t>(n);
    } else if (key == "byte5") {
      ok = ParseInt(value, 0, 63, &n);
      o.byte5 = static_cast<uint8_t>(n);
    } else if (key == "continuation") {
      ok = ParseBool(value, &o.continuationHeaders);
    } else if (key == "runs") {
      ok = ParseBool(value, &o.compressRuns);
    } else if (key == "truncate") {
      ok = ParseInt(value, 0, INT32_MAX, &n);
      d->truncate = static_cast<size_t>(n);
    } else {
      *error = "unknown document setting '" + key + "'";
      return false;
    }
    if (!ok) {
      *error = "bad value for " + key + ": '" + value + "'";
      return false;
    }
  }
  return true;
}

// ---- Directives ----------------------------------------------------------------

} // namespace

// Holds the state that spans lines: the open paragraph, the current indent and whether a directive
// has been seen yet.
class DescriptionReader::Parser {
public:
  Parser(Description *out, BlockHandler onBlock) : out_(out), onBlock_(std::move(onBlock)) {}

  bool Line(std::string_view line, std::string *error) {
    line = TrimRight(line);
    ++lineNo_;
    std::string why;
    // The open paragraph must be emitted before the new directive runs, to keep blocks in order
    // and to give it the indent in force before an "indent" line. Its errors name the line where
    // it began, not the current one.
    if (StartsDirective(line) && !FinishParagraph(&why)) {
      *error = "line " + std::to_string(paraLine_) + ": " + why;
      return false;
    }
    if (!Directive(line, &why)) {
      *error = "line " + std::to_string(lineNo_) + ": " + why;
      return false;
    }
    return true;
  }

  bool Finish(std::string *error) {
    std::string why;
    if (!FinishParagraph(&why)) {
      *error = "line " + std::to_string(paraLine_) + ": " + why;
      return false;
    }
    return true;
  }

private:
  bool Emit(Block &&block, std::string *error) { return onBlock_(std::move(block), error); }

  // Blank, comment and indented lines are not directives, so a paragraph stays open across them
  // and can be continued after them.
  static bool StartsDirective(std::string_view line) {
    return !line.empty() && !IsBlank(line.front()) && line.front() != kComment;
  }

  bool Directive(std::string_view line, std::string *error) {
    const std::string_view content = TrimLeft(line);
    if (content.empty() || content.front() == kComment)
      return true;
    // Folded lines are joined with a single space: "para one" followed by "   two" gives "one
    // two".
    if (IsBlank(line.front())) { // a folded continuation of a paragraph
      if (!inPara_) {
        *error = "an indented line continues only a paragraph";
        return false;
      }
      paraText_ += ' ';
      paraText_ += content;
      return true;
    }
    const std::vector<std::string_view> words = Words(line);
    const std::string_view d = words[0];
    if (d == "document") {
      // Rejects a second "document" line too. Since no block can precede the settings,
      // ComposeStream can rely on them when the first block arrives.
      if (sawContent_) {
        *error = "'document' comes before everything else";
        return false;
      }
      sawContent_ = true;
      return ParseDocument(words, out_, error);
    }
    sawContent_ = true;
    if (d == "para") {
      inPara_ = true;
      paraLine_ = lineNo_;
      // Skips the one character after "para"; further spaces belong to the text. A bare "para"
      // gives an empty paragraph.
      const size_t at = line.find("para") + 4;
      paraText_ = std::string(at < line.size() ? line.substr(at + 1) : std::string_view{});
      return true;
    }
    if (d == "blank" && words.size() == 1) {
      Paragraph p;
      p.indent = indent_;
      return Emit(std::move(p), error);
    }
    if (d == "ruler") {
      RulerSpec r;
      if (!ParseRuler(words, &r, error))
        return false;
      return Emit(std::move(r), error);
    }
    // The indent lasts for all later paragraphs and "blank" lines until the next "indent". With a
    // wrong word count this and similar directives fall through to the unknown-directive error.
    if (d == "indent" && words.size() == 2) {
      if (!ParseInt(words[1], 0, kMaxColumn, &indent_)) {
        *error = "an indent is 0 to 255 columns";
        return false;
      }
      return true;
    }
    if (d == "page" && words.size() == 1) {
      return Emit(PageBreak{}, error);
    }
    if (d == "mark" && words.size() >= 2 && words.size() <= 3) {
      Mark m;
      m.begin = words[1] == "begin";
      if (!m.begin && words[1] != "end") {
        *error = "mark begin [1|2] or mark end";
        return false;
      }
      // A kind is accepted only after "begin"; without one the mark keeps the default kMarkKind1.
      if (words.size() == 3 && (!m.begin || !ParseInt(words[2], kMarkKind1, kMarkKind2, &m.kind))) {
        *error = "mark begin [1|2] or mark end";
        return false;
      }
      return Emit(m, error);
    }
    *error = "unknown directive '" + std::string(line) + "'";
    return false;
  }

  // Does nothing when no paragraph is open, so it can be called before each directive and again at
  // the end.
  bool FinishParagraph(std::string *error) {
    if (!inPara_)
      return true;
    inPara_ = false;
    Paragraph p;
    p.indent = indent_;
    if (!ParseInline(paraText_, &p.items, error))
      return false;
    return Emit(std::move(p), error);
  }

  Description *out_;
  BlockHandler onBlock_;
  bool sawContent_ = false;
  bool inPara_ = false;
  // An owned copy, since the caller's line buffer may be reused before the paragraph is finished.
  std::string paraText_;
  size_t paraLine_ = 0;
  size_t lineNo_ = 0;
  int indent_ = 0;
};

// The parser keeps the address of settings_ and writes document settings straight into it.
DescriptionReader::DescriptionReader(BlockHandler onBlock)
    : parser_(std::make_unique<Parser>(&settings_, std::move(onBlock))) {}
// Defined here because unique_ptr needs the complete Parser type to destroy it.
DescriptionReader::~DescriptionReader() = default;

bool DescriptionReader::Line(std::string_view line, std::string *error) {
  return parser_->Line(line, error);
}

bool DescriptionReader::Finish(std::string *error) { return parser_->Finish(error); }

namespace {

// Feeds `text` line by line.
bool ReadLines(std::string_view text, DescriptionReader &reader, std::string *error) {
  // A final newline does not produce an extra empty line.
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    if (!reader.Line(text.substr(0, nl), error))
      return false;
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
  }
  return reader.Finish(error);
}

} // namespace

// *out is written only on success, and error may be null.
bool ParseDescription(std::string_view text, Description *out, std::string *error) {
  // Collected apart from the settings and moved in afterwards, as assigning the settings to *out
  // replaces the whole Description.
  std::vector<Block> blocks;
  DescriptionReader reader([&](Block &&b, std::string *) {
    blocks.push_back(std::move(b));
    return true;
  });
  std::string why;
  if (!ReadLines(text, reader, &why)) {
    if (error != nullptr)
      *error = why;
    return false;
  }
  *out = reader.settings();
  out->document.blocks = std::move(blocks);
  return true;
}

bool ComposeStream(std::istream &in, ComposeSink &sink,
                   const std::function<void(const Description &)> &onSettings,
                   std::string *error) {
  std::unique_ptr<StreamComposer> composer;
  // Breaks a cycle: the reader's callback needs start, and start needs the reader. It is set
  // before the first line is read, so it is never null when start runs.
  const DescriptionReader *settingsOf = nullptr;
  // Creates the composer on first use, when the settings are final, and does nothing on later
  // calls.
  auto start = [&](std::string *why) {
    if (composer)
      return true;
    if (onSettings)
      onSettings(settingsOf->settings());
    composer = std::make_unique<StreamComposer>(settingsOf->settings().document.options, sink);
    return composer->Begin(why);
  };
  DescriptionReader reader(
      [&](Block &&block, std::string *why) { return start(why) && composer->Add(block, why); });
  settingsOf = &reader;
  std::string line;
  while (std::getline(in, line))
    if (!reader.Line(line, error))
      return false;
  // getline stops the loop both at the end of input and on a read failure; only bad() tells them
  // apart.
  if (in.bad()) {
    *error = kReadError;
    return false;
  }
  // Finish may still emit the last paragraph. The extra start covers a description without blocks,
  // which still needs Begin before End.
  if (!reader.Finish(error) || !start(error))
    return false;
  composer->End();
  return true;
}

bool ComposeDescription(std::string_view text, std::vector<uint8_t> *bytes, std::string *error) {
  Description d;
  if (!ParseDescription(text, &d, error))
    return false;
  Composed c;
  if (!Compose(d.document, &c, error))
    return false;
  // Truncation only shortens: a limit at or above the composed size changes nothing, and 0 leaves
  // no bytes.
  if (d.truncate && *d.truncate < c.bytes.size())
    c.bytes.resize(*d.truncate);
  *bytes = std::move(c.bytes);
  return true;
}

} // namespace ewphost::compose
