#include "host/convert/markdown_inline.h"

#include <array>
#include <string_view>

#include "host/core/cp437.h"

namespace ewphost {
namespace {

// How CommonMark's emphasis rules see a character next to a delimiter run.
// Unknown: a character whose class this code does not know for certain; the
// checks then hold only if they hold both ways.
enum class CharClass : uint8_t { Space, Punct, Other, Unknown };

constexpr std::string_view kAsciiPunct = "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~";
// Characters that can begin inline markup wherever they stand. '&' begins an
// entity only before a letter, a digit or '#'; ']' and '>' close what an
// escaped '[' or '<' would have opened, and '>' begins a quote only at the
// start of a line.
constexpr std::string_view kAlwaysEscaped = "\\`*_[<";
constexpr std::string_view kEscapedAtLineStart = "#+-=~>";
constexpr int kMaxListNumberDigits = 9;

bool IsUnicodeSpace(char32_t c) {
  return c == U' ' || c == U'\t' || c == U'\n' || c == U'\f' || c == U'\r' || c == 0x00A0 ||
         c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool IsAsciiPunct(char32_t c) {
  return c < 0x80 && kAsciiPunct.find(static_cast<char>(c)) != kAsciiPunct.npos;
}

CharClass Classify(char32_t c) {
  if (IsUnicodeSpace(c))
    return CharClass::Space;
  if (IsAsciiPunct(c))
    return CharClass::Punct;
  if (c < 0x80)
    return CharClass::Other; // letters, digits
  const bool latinLetter = (c >= 0x00C0 && c <= 0x024F && c != 0x00D7 && c != 0x00F7);
  const bool greekLetter = (c >= 0x0386 && c <= 0x03FF && c != 0x0387);
  if (latinLetter || greekLetter)
    return CharClass::Other;
  return CharClass::Unknown;
}

bool IsAsciiAlnum(char32_t c) {
  return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}

// `next` is the character that follows c, or 0.
bool NeedsEscape(char32_t c, char32_t next) {
  if (c == U'&')
    return IsAsciiAlnum(next) || next == U'#';
  return c < 0x80 && kAlwaysEscaped.find(static_cast<char>(c)) != kAlwaysEscaped.npos;
}

// ---- Tokens -------------------------------------------------------------------

struct Token {
  enum class Kind : uint8_t { Text, Open, Close };
  Kind kind = Kind::Text;
  std::string text; // Text: escaped
  CharClass first = CharClass::Space;
  CharClass last = CharClass::Space;
  uint8_t emphasis = 0; // Open, Close: kProseStrong or kProseEmphasis
  size_t span = 0;      // Open, Close: which stretch
};

// Nesting order of the two, outermost first.
constexpr std::array<uint8_t, 2> kNesting = {kProseStrong, kProseEmphasis};

void EscapeInto(Token &t, char32_t c, char32_t next, bool lineStart, bool escapeAnyway) {
  const bool escape = NeedsEscape(c, next) || escapeAnyway ||
                      (lineStart && c < 0x80 &&
                       kEscapedAtLineStart.find(static_cast<char>(c)) != kEscapedAtLineStart.npos);
  const CharClass cls = escape ? CharClass::Punct : Classify(c);
  if (t.text.empty())
    t.first = cls;
  t.last = Classify(c);
  if (escape)
    t.text += '\\';
  AppendUtf8(t.text, c);
}

// Index of the '.' or ')' after a leading number, which would make the line
// an ordered list item; npos when there is none.
size_t ListNumberEnd(const std::vector<ProseChar> &chars) {
  size_t i = 0;
  while (i < chars.size() && chars[i].cp >= U'0' && chars[i].cp <= U'9')
    ++i;
  if (i == 0 || i > kMaxListNumberDigits || i == chars.size())
    return std::string::npos;
  return (chars[i].cp == U'.' || chars[i].cp == U')') ? i : std::string::npos;
}

std::vector<Token> Tokenize(const std::vector<ProseChar> &chars, size_t *spans) {
  std::vector<Token> tokens;
  struct Open {
    uint8_t emphasis;
    size_t span;
  };
  std::vector<Open> open;
  // Block markup is read only at the very start of the line: not after an
  // emphasis delimiter or tag.
  const bool textStartsLine = !chars.empty() && chars[0].emphasis == 0;
  const size_t listEnd = textStartsLine ? ListNumberEnd(chars) : std::string::npos;
  for (size_t i = 0; i <= chars.size(); ++i) {
    const uint8_t want = i < chars.size() ? chars[i].emphasis : 0;
    // Keep the longest prefix of the open elements that is still wanted.
    size_t keep = 0;
    while (keep < open.size() && (want & open[keep].emphasis) != 0)
      ++keep;
    while (open.size() > keep) {
      Token t;
      t.kind = Token::Kind::Close;
      t.emphasis = open.back().emphasis;
      t.span = open.back().span;
      tokens.push_back(t);
      open.pop_back();
    }
    for (uint8_t e : kNesting) {
      bool isOpen = false;
      for (const Open &o : open)
        isOpen = isOpen || o.emphasis == e;
      if ((want & e) != 0 && !isOpen) {
        Token t;
        t.kind = Token::Kind::Open;
        t.emphasis = e;
        t.span = (*spans)++;
        tokens.push_back(t);
        open.push_back({e, t.span});
      }
    }
    if (i == chars.size())
      break;
    if (tokens.empty() || tokens.back().kind != Token::Kind::Text)
      tokens.push_back(Token{});
    const char32_t next = i + 1 < chars.size() ? chars[i + 1].cp : 0;
    EscapeInto(tokens.back(), chars[i].cp, next, i == 0 && textStartsLine, i == listEnd);
  }
  return tokens;
}

// ---- Which stretches keep their delimiters -------------------------------------

bool LeftFlanking(CharClass prev, CharClass next) {
  return next != CharClass::Space &&
         (next != CharClass::Punct || prev == CharClass::Space || prev == CharClass::Punct);
}

bool RightFlanking(CharClass prev, CharClass next) {
  return prev != CharClass::Space &&
         (prev != CharClass::Punct || next == CharClass::Space || next == CharClass::Punct);
}

// A run of openers must open and must not be able to close, and the other way
// round: then no reading of CommonMark's rules can pair it differently.
bool RunHolds(bool opens, CharClass prev, CharClass next) {
  const CharClass prevWays[2] = {prev == CharClass::Unknown ? CharClass::Punct : prev,
                                 prev == CharClass::Unknown ? CharClass::Other : prev};
  const CharClass nextWays[2] = {next == CharClass::Unknown ? CharClass::Punct : next,
                                 next == CharClass::Unknown ? CharClass::Other : next};
  for (CharClass p : prevWays)
    for (CharClass n : nextWays) {
      const bool left = LeftFlanking(p, n);
      const bool right = RightFlanking(p, n);
      if (opens ? (!left || right) : (!right || left))
        return false;
    }
  return true;
}

// Marks as HTML every stretch whose delimiters would not be read as meant.
std::vector<bool> ChooseHtml(const std::vector<Token> &tokens, size_t spans) {
  std::vector<bool> html(spans, false);
  auto isDelimiter = [&](size_t i) {
    return tokens[i].kind != Token::Kind::Text && !html[tokens[i].span];
  };
  bool changed = true;
  while (changed) {
    changed = false;
    for (size_t i = 0; i < tokens.size() && !changed; ++i) {
      if (!isDelimiter(i) || (i > 0 && isDelimiter(i - 1)))
        continue;
      size_t end = i;
      bool opens = false;
      bool closes = false;
      while (end < tokens.size() && isDelimiter(end)) {
        opens = opens || tokens[end].kind == Token::Kind::Open;
        closes = closes || tokens[end].kind == Token::Kind::Close;
        ++end;
      }
      const CharClass prev = i == 0                                    ? CharClass::Space
                             : tokens[i - 1].kind == Token::Kind::Text ? tokens[i - 1].last
                                                                       : CharClass::Punct;
      const CharClass next = end == tokens.size()                    ? CharClass::Space
                             : tokens[end].kind == Token::Kind::Text ? tokens[end].first
                                                                     : CharClass::Punct;
      const bool mixed = opens && closes;
      if (!mixed && RunHolds(opens, prev, next))
        continue;
      // A run that both closes and opens is split: its openers become tags.
      for (size_t k = i; k < end; ++k)
        if (!mixed || tokens[k].kind == Token::Kind::Open)
          html[tokens[k].span] = true;
      changed = true;
    }
  }
  return html;
}

std::string_view Delimiter(uint8_t emphasis) { return emphasis == kProseStrong ? "**" : "*"; }

std::string_view Tag(uint8_t emphasis, bool open) {
  if (emphasis == kProseStrong)
    return open ? "<strong>" : "</strong>";
  return open ? "<em>" : "</em>";
}

} // namespace

std::string RenderProse(std::vector<ProseChar> chars, bool lineEnds) {
  // The line's own leading and trailing white space.
  size_t begin = 0;
  size_t end = chars.size();
  while (begin < end && IsUnicodeSpace(chars[begin].cp))
    ++begin;
  while (lineEnds && end > begin && IsUnicodeSpace(chars[end - 1].cp))
    --end;
  chars = std::vector<ProseChar>(chars.begin() + static_cast<std::ptrdiff_t>(begin),
                                 chars.begin() + static_cast<std::ptrdiff_t>(end));

  // White space at the ends of each stretch goes outside it.
  for (uint8_t e : kNesting) {
    size_t i = 0;
    while (i < chars.size()) {
      if ((chars[i].emphasis & e) == 0) {
        ++i;
        continue;
      }
      size_t j = i;
      while (j < chars.size() && (chars[j].emphasis & e) != 0)
        ++j;
      size_t a = i;
      while (a < j && IsUnicodeSpace(chars[a].cp))
        chars[a++].emphasis &= static_cast<uint8_t>(~e);
      size_t b = j;
      while (b > a && IsUnicodeSpace(chars[b - 1].cp))
        chars[--b].emphasis &= static_cast<uint8_t>(~e);
      i = j;
    }
  }

  size_t spans = 0;
  const std::vector<Token> tokens = Tokenize(chars, &spans);
  const std::vector<bool> html = ChooseHtml(tokens, spans);
  std::string line;
  for (const Token &t : tokens) {
    if (t.kind == Token::Kind::Text)
      line += t.text;
    else if (html[t.span])
      line += Tag(t.emphasis, t.kind == Token::Kind::Open);
    else
      line += Delimiter(t.emphasis);
  }
  return line;
}

std::string EscapeProse(const std::string &utf8) {
  std::string out;
  size_t pos = 0;
  std::optional<char32_t> c = DecodeUtf8(utf8, &pos);
  while (c) {
    const std::optional<char32_t> next = DecodeUtf8(utf8, &pos);
    // At the end of the text the next character is unknown: assume the worst.
    if (NeedsEscape(*c, next.value_or(U'#')))
      out += '\\';
    AppendUtf8(out, *c);
    c = next;
  }
  return out;
}

} // namespace ewphost
