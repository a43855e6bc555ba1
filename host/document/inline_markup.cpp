/*
 * Turns markup into a list of Inline items in one pass from left to right. InlineParser::Run picks
 * a handler by the byte at pos_; the handler moves pos_ past what it took and appends an item, or
 * gives a reason and ends the parse. ParseInline hands the list over only when the whole text
 * parsed, and Para turns a failure into an exception.
 */
#include "host/document/inline_markup.h"

#include <optional>
#include <stdexcept>

#include "host/core/cp437.h"
#include "host/core/utf8.h"
#include "host/document/description_words.h"

namespace ewphost::compose {

namespace {

class InlineParser {
public:
  // `out` may be null for a parser used only for CodeOf, which appends nothing.
  InlineParser(std::string_view s, std::vector<Inline> *out) : s_(s), out_(out) {}

  bool Run(std::string *error) {
    while (pos_ < s_.size()) {
      const char c = s_[pos_];
      bool ok;
      if (c == '\\')
        ok = Escape(error);
      else if (c == '{')
        ok = Tag(error);
      else if (c == '}') {
        *error = "unmatched '}' (write \\} for the character)";
        ok = false;
      } else if (c == '\t') {
        ++pos_;
        out_->push_back(Inline::TabItem());
        ok = true;
      } else
        ok = Character(error);
      if (!ok)
        return false;
    }
    return true;
  }

private:
  // Joins neighbouring characters, escapes and {xHH} codes into one text item; any other item
  // between them starts a new one. "ab{tab}c" gives text "ab", a tab, text "c".
  void AddCode(uint8_t code) {
    if (out_->empty() || out_->back().kind != Inline::Kind::Text)
      out_->push_back(Inline::Chars({}));
    out_->back().text += static_cast<char>(code);
  }

  bool Character(std::string *error) {
    const auto lead = static_cast<uint8_t>(s_[pos_]);
    // A tab character does not get here, as Run takes it first.
    if (lead < 0x20 || lead == 0x7F) {
      *error = "control character in text (write {xHH} for a code)";
      return false;
    }
    std::optional<uint8_t> code;
    if (!CodeOf(&code, error))
      return false;
    AddCode(*code);
    return true;
  }

  // The code page 437 byte of the UTF-8 character at pos_.
  bool CodeOf(std::optional<uint8_t> *code, std::string *error) {
    // Decoding moves a copy, so pos_ stays put on failure. For "é", two bytes in UTF-8, pos_ moves
    // by 2 and the code is 0x82.
    size_t p = pos_;
    const std::optional<char32_t> ch = DecodeUtf8(s_, &p);
    if (!ch) {
      *error = "text is not valid UTF-8";
      return false;
    }
    *code = UnicodeToCp437(*ch);
    if (!*code) {
      *error = "character U+" + Hex(*ch) + " is not in code page 437";
      return false;
    }
    pos_ = p;
    return true;
  }

  static std::string Hex(char32_t ch) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(ch));
    return buf;
  }

  bool Escape(std::string *error) {
    // Tested first, since the next byte is read below.
    if (pos_ + 1 >= s_.size()) {
      *error = "'\\' at the end of the text";
      return false;
    }
    const char c = s_[pos_ + 1];
    pos_ += 2;
    switch (c) {
    case 't':
      out_->push_back(Inline::TabItem());
      return true;
    case '\\':
    case '{':
    case '}':
      AddCode(static_cast<uint8_t>(c));
      return true;
    default:
      *error = std::string("unknown escape '\\") + c + "'";
      return false;
    }
  }

  bool Tag(std::string *error) {
    // The first '}' ends the tag, whatever stands before it, so a run of that character has to be
    // written by its code: {run 3 x7D}.
    const size_t close = s_.find('}', pos_);
    if (close == std::string_view::npos) {
      *error = "'{' without '}' (write \\{ for the character)";
      return false;
    }
    const std::string_view body = s_.substr(pos_ + 1, close - pos_ - 1);
    pos_ = close + 1;
    const bool closing = !body.empty() && body.front() == '/';
    const std::string_view name = closing ? body.substr(1) : body;
    // Attribute names are tried before the tags below and must match the whole name.
    if (auto a = AttributeByTag(name)) {
      out_->push_back(closing ? Inline::Off(*a) : Inline::On(*a));
      return true;
    }
    if (closing && name == "mark") {
      out_->push_back(Inline::EndMark());
      return true;
    }
    if (closing) {
      *error = "unknown tag '{" + std::string(body) + "}'";
      return false;
    }
    const std::vector<std::string_view> words = Words(body);
    if (words.empty()) {
      *error = "empty tag '{}'";
      return false;
    }
    const std::string_view w = words[0];
    int n = 0;
    uint8_t code = 0;
    if (w == "tab" && words.size() == 1) {
      out_->push_back(Inline::TabItem());
    } else if (w == "page" && words.size() == 1) {
      out_->push_back(Inline::PageBreak());
    } else if (w == "mark" && words.size() <= 2) {
      // The kind when none is given: {mark} is the same as {mark 1}.
      n = kMarkKind1;
      if (words.size() == 2 && !ParseInt(words[1], kMarkKind1, kMarkKind2, &n)) {
        *error = "a mark is of kind 1 or 2";
        return false;
      }
      out_->push_back(Inline::Mark(n));
    } else if (w == "indent" && words.size() == 2 && ParseInt(words[1], 0, kMaxColumn, &n)) {
      // An indent with its number missing or out of range fails the condition and is reported as
      // an unknown tag.
      out_->push_back(Inline::IndentBy(n));
    } else if (w == "run") {
      // Gets the body rather than the words, because the repeated character may itself be a space.
      return Run(body, error);
    } else if (body.size() == 3 && body[0] == 'x' && ParseHexByte(body.substr(1), &code)) {
      // Goes into the text as it is, so a code that Character refuses, such as x01, can be written
      // this way.
      AddCode(code);
    } else {
      *error = "unknown tag '{" + std::string(body) + "}'";
      return false;
    }
    return true;
  }

  // {run N C}: C is one character right after the space, or xHH.
  bool Run(std::string_view body, std::string *error) {
    // Looks for the space after the count, from just behind "run ". In "run 12 xC4" it is at 6, so
    // the count is the 2 characters from 4 on and `what` is "xC4". The size test below comes
    // before substr, which throws when its start lies past the end.
    const size_t space = body.find(' ', 4);
    int n = 0;
    if (body.size() < 6 || body[3] != ' ' || space == std::string_view::npos ||
        !ParseInt(body.substr(4, space - 4), 0, 1 << 20, &n)) {
      *error = "a run is {run N C}";
      return false;
    }
    const std::string_view what = body.substr(space + 1);
    uint8_t code = 0;
    // Only three characters can be a code; a lone "x" is the letter.
    if (what.size() == 3 && what[0] == 'x' && ParseHexByte(what.substr(1), &code)) {
      out_->push_back(Inline::RunOf(n, code));
      return true;
    }
    InlineParser one(what, nullptr);
    std::optional<uint8_t> c;
    if (!one.CodeOf(&c, error))
      return false;
    // Bytes left over mean more than one character: for "ab" pos_ is 1 and the size 2.
    if (one.pos_ != what.size()) {
      *error = "a run repeats one character";
      return false;
    }
    out_->push_back(Inline::RunOf(n, *c));
    return true;
  }

  std::string_view s_;
  std::vector<Inline> *out_;
  size_t pos_ = 0;
};

} // namespace

bool ParseInline(std::string_view markup, std::vector<Inline> *out, std::string *error) {
  std::vector<Inline> items;
  // The parser writes its reason without a null test, so it gets a local string and the caller may
  // pass null. On failure *out keeps what it held.
  std::string why;
  if (!InlineParser(markup, &items).Run(&why)) {
    if (error != nullptr)
      *error = why;
    return false;
  }
  *out = std::move(items);
  return true;
}

Paragraph Para(std::string_view markup, int indent) {
  Paragraph p;
  p.indent = indent;
  std::string error;
  if (!ParseInline(markup, &p.items, &error))
    throw std::invalid_argument(error);
  return p;
}

} // namespace ewphost::compose
