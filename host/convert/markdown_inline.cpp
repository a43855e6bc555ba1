#include "host/convert/markdown_inline.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>

#include "host/convert/copy_to_stops.h"
#include "host/core/byte_blocks.h"
#include "host/core/charset.h"
#include "host/core/utf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
constexpr std::string_view kAlwaysEscaped = "\\`*_~|[<";
constexpr int kMaxListNumberDigits = 9;

constexpr bool IsUnicodeSpace(char32_t c) {
  return c == U' ' || c == U'\t' || c == U'\n' || c == U'\f' || c == U'\r' || c == 0x00A0 ||
         c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The class of every ASCII character: asked for every character of a line.
constexpr std::array<CharClass, 0x80> kAsciiClass = [] {
  std::array<CharClass, 0x80> table{};
  for (char32_t c = 0; c < 0x80; ++c)
    table[c] = IsUnicodeSpace(c) ? CharClass::Space : CharClass::Other; // letters, digits
  for (char c : kAsciiPunct)
    table[static_cast<size_t>(c)] = CharClass::Punct;
  return table;
}();

CharClass Classify(char32_t c) {
  if (c < 0x80)
    return kAsciiClass[c];
  if (IsUnicodeSpace(c))
    return CharClass::Space;
  const bool latinLetter = (c >= 0x00C0 && c <= 0x024F && c != 0x00D7 && c != 0x00F7);
  const bool greekLetter = (c >= 0x0386 && c <= 0x03FF && c != 0x0387);
  if (latinLetter || greekLetter)
    return CharClass::Other;
  return CharClass::Unknown;
}

bool IsAsciiAlnum(char32_t c) {
  return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}

// kAlwaysEscaped as a table of the ASCII characters: asked for every one.
using AsciiSet = std::array<bool, 0x80>;
constexpr AsciiSet kAlwaysEscapedSet = [] {
  AsciiSet set{};
  for (char c : kAlwaysEscaped)
    set[static_cast<size_t>(c)] = true;
  return set;
}();

// `next` is the character that follows c, or 0.
bool NeedsEscape(char32_t c, char32_t next) {
  if (c == U'&')
    return IsAsciiAlnum(next) || next == U'#';
  return c < 0x80 && kAlwaysEscapedSet[c];
}

// ---- Tokens -------------------------------------------------------------------

struct Token {
  enum class Kind : uint8_t { Text, Open, Close };
  Kind kind = Kind::Text;
  // Text: where its bytes, escaped, are in the line's tokens' text (each
  // token's after the one before it: only the last token grows).
  size_t begin = 0;
  size_t end = 0;
  CharClass first = CharClass::Space;
  CharClass last = CharClass::Space;
  uint8_t emphasis = 0; // Open, Close: kProseStrong or kProseEmphasis
  size_t span = 0;      // Open, Close: which stretch
};

// How each style is written; a style without a delimiter is always a tag.
struct ProseStyle {
  uint8_t bit;
  std::string_view delimiter;
  std::string_view open;
  std::string_view close;
};
// In nesting order, outermost first (as the HTML writer nests them).
constexpr std::array<ProseStyle, 5> kStyles = {{
    {kProseStrong, "**", "<strong>", "</strong>"},
    {kProseEmphasis, "*", "<em>", "</em>"},
    {kProseUnderline, "", "<u>", "</u>"},
    {kProseStrike, "~~", "<del>", "</del>"},
    {kProseHighlight, "", "<mark>", "</mark>"},
}};

// Where each style is in kStyles, by its bit's place: asked for every
// delimiter of a line again and again.
constexpr int kStyleBitPlaces = 8;
constexpr std::array<uint8_t, kStyleBitPlaces> kStyleAt = [] {
  std::array<uint8_t, kStyleBitPlaces> at{};
  for (size_t k = 0; k < kStyles.size(); ++k)
    at[static_cast<size_t>(std::countr_zero(kStyles[k].bit))] = static_cast<uint8_t>(k);
  return at;
}();

const ProseStyle &StyleOf(uint8_t bit) {
  const int place = std::countr_zero(bit);
  if (place < kStyleBitPlaces && kStyles[kStyleAt[static_cast<size_t>(place)]].bit == bit)
    return kStyles[kStyleAt[static_cast<size_t>(place)]];
  return kStyles[0];
}

// The character of a style's delimiter run; 0 for a style that has none.
char DelimiterChar(uint8_t bit) {
  const std::string_view d = StyleOf(bit).delimiter;
  return d.empty() ? '\0' : d[0];
}

// The characters delimiter runs are made of, and each one's place among
// them.
constexpr std::string_view kDelimiterChars = "*~";
static_assert(
    [] {
      for (const ProseStyle &s : kStyles)
        if (!s.delimiter.empty() && kDelimiterChars.find(s.delimiter[0]) == std::string_view::npos)
          return false;
      return true;
    }(),
    "every delimiter is of a character kDelimiterChars has");
size_t DelimiterSlot(char c) { return kDelimiterChars.find(c); }

// Adds c to the text token `t`, the last of those whose text is `text`.
void EscapeInto(std::string &text, Token &t, char32_t c, char32_t next, bool escapeAnyway) {
  const bool escape = NeedsEscape(c, next) || escapeAnyway;
  const CharClass cls = Classify(c);
  if (t.begin == t.end)
    t.first = escape ? CharClass::Punct : cls;
  t.last = cls;
  if (escape)
    text += '\\';
  if (c < 0x80)
    text += static_cast<char>(c);
  else
    AppendUtf8(text, c);
  t.end = text.size();
}

// A line's characters by index, as the checks of where a line begins take
// them: of characters, or of the UTF-8 of a plain line, whose bytes stand
// for its characters there (each check asks for ASCII characters, which are
// a byte each; a byte of any other character is above them all).
char32_t CodeAt(std::span<const ProseChar> chars, size_t i) { return chars[i].cp; }
char32_t CodeAt(std::string_view utf8, size_t i) { return static_cast<uint8_t>(utf8[i]); }

template <class Line> bool EndsMarker(const Line &line, size_t i) {
  return i == line.size() || CodeAt(line, i) == U' ' || CodeAt(line, i) == U'\t';
}

// Index of the '.' or ')' after a leading number, which would make the line
// an ordered list item; npos when there is none.
template <class Line> size_t ListNumberEnd(const Line &line) {
  size_t i = 0;
  while (i < line.size() && CodeAt(line, i) >= U'0' && CodeAt(line, i) <= U'9')
    ++i;
  if (i == 0 || i > kMaxListNumberDigits || i == line.size())
    return std::string::npos;
  const bool marker =
      (CodeAt(line, i) == U'.' || CodeAt(line, i) == U')') && EndsMarker(line, i + 1);
  return marker ? i : std::string::npos;
}

// Whether the first character would begin a block: a heading, a quote, a
// list item (+ or - and a space), or a line of one character (a thematic
// break or a heading's underline: - or =).
template <class Line> bool BeginsBlock(const Line &line) {
  if (line.size() == 0)
    return false;
  const char32_t c = CodeAt(line, 0);
  if (c == U'#' || c == U'>')
    return true;
  if (c != U'+' && c != U'-' && c != U'=')
    return false;
  if (c != U'=' && EndsMarker(line, 1))
    return true;
  for (size_t i = 0; i < line.size(); ++i)
    if (CodeAt(line, i) != c && CodeAt(line, i) != U' ')
      return false;
  return true;
}

char *PutPlain(std::span<const ProseChar> line, size_t from, size_t to, char *p);
char *PutChar(char32_t c, char *p);

// Characters [from, to) of `line` added to the text token `t`, which has
// its first character: escaped as EscapeInto escapes them one at a time,
// the list number's end at `listEnd` for where it stands, but written many
// at a time through `room`.
void EscapeRunInto(std::string &text, Token &t, std::span<const ProseChar> line, size_t from,
                   size_t to, size_t listEnd, std::vector<char> &room) {
  if (from == to)
    return;
  t.last = Classify(line[to - 1].cp);
  // As PlainLine: room for the most each character takes.
  const size_t most = (to - from) * (1 + kMaxUtf8Bytes);
  if (room.size() < most)
    room.resize(most);
  char *const start = room.data();
  char *p = start;
  if (listEnd >= from && listEnd < to) {
    p = PutPlain(line, from, listEnd, p);
    *p++ = '\\';
    p = PutChar(line[listEnd].cp, p);
    from = listEnd + 1;
  }
  p = PutPlain(line, from, to, p);
  text.append(start, static_cast<size_t>(p - start));
  t.end = text.size();
}

// The line's tokens, their text appended to `text`.
std::vector<Token> Tokenize(const std::vector<ProseChar> &chars, size_t *spans,
                            std::vector<char> &room, std::string &text) {
  std::vector<Token> tokens;
  struct Open {
    uint8_t emphasis;
    size_t span;
  };
  std::vector<Open> open;
  // Block markup is read only at the very start of the line: not after an
  // emphasis delimiter or tag.
  const bool textStartsLine = !chars.empty() && chars[0].emphasis == 0;
  const std::span<const ProseChar> line(chars);
  const size_t listEnd = textStartsLine ? ListNumberEnd(line) : std::string::npos;
  const bool escapeFirst = textStartsLine && BeginsBlock(line);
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
    for (const ProseStyle &style : kStyles) {
      const uint8_t e = style.bit;
      bool isOpen = false;
      for (const Open &o : open)
        isOpen = isOpen || o.emphasis == e;
      if ((want & e) != 0 && !isOpen) {
        Token t;
        t.kind = Token::Kind::Open;
        t.emphasis = e;
        t.span = (*spans)++;
        open.push_back({e, t.span});
        tokens.push_back(t);
      }
    }
    if (i == chars.size())
      break;
    if (tokens.empty() || tokens.back().kind != Token::Kind::Text) {
      Token t;
      t.begin = t.end = text.size();
      tokens.push_back(t);
    }
    const char32_t next = i + 1 < chars.size() ? chars[i + 1].cp : 0;
    EscapeInto(text, tokens.back(), chars[i].cp, next, i == listEnd || (i == 0 && escapeFirst));
    // The characters after it that want the same open and close nothing:
    // the text token goes on with them, taken at once.
    size_t end = i + 1;
    while (end < chars.size() && chars[end].emphasis == want)
      ++end;
    EscapeRunInto(text, tokens.back(), line, i + 1, end, listEnd, room);
    i = end - 1;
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

// A run of openers must be able to open, and a run of closers to close,
// whichever way an unknown neighbour is read. A run that could do both is
// read as a closer first: a closer then pairs with its own opener, the
// nearest one open, and an opener only holds when nothing of its character
// is open around it that it could close instead (`enclosed`).
bool RunHolds(bool opens, CharClass prev, CharClass next, bool enclosed) {
  const CharClass prevWays[2] = {prev == CharClass::Unknown ? CharClass::Punct : prev,
                                 prev == CharClass::Unknown ? CharClass::Other : prev};
  const CharClass nextWays[2] = {next == CharClass::Unknown ? CharClass::Punct : next,
                                 next == CharClass::Unknown ? CharClass::Other : next};
  for (CharClass p : prevWays)
    for (CharClass n : nextWays) {
      const bool left = LeftFlanking(p, n);
      const bool right = RightFlanking(p, n);
      if (opens ? (!left || (right && enclosed)) : !right)
        return false;
    }
  return true;
}

// Marks as HTML every stretch whose delimiters would not be read as meant.
// Adjacent delimiters of one character (** and *) form one run; a run of
// another character next to it counts as punctuation, as does a tag. The
// marks are a byte per stretch, not a packed bit: they are asked for again
// and again.
std::vector<uint8_t> ChooseHtml(const std::vector<Token> &tokens, size_t spans) {
  std::vector<uint8_t> html(spans, 0);
  for (const Token &t : tokens)
    if (t.kind != Token::Kind::Text && DelimiterChar(t.emphasis) == '\0')
      html[t.span] = 1;
  auto isDelimiter = [&](size_t i) {
    return tokens[i].kind != Token::Kind::Text && !html[tokens[i].span];
  };
  auto runChar = [&](size_t i) { return DelimiterChar(tokens[i].emphasis); };
  bool changed = true;
  while (changed) {
    changed = false;
    // The stretches open before token `counted`, per delimiter character:
    // counted on as the pass goes, as nothing changes within it before the
    // run that ends it.
    std::array<int, kDelimiterChars.size()> enclosing{};
    size_t counted = 0;
    for (size_t i = 0; i < tokens.size() && !changed; ++i) {
      if (!isDelimiter(i) || (i > 0 && isDelimiter(i - 1) && runChar(i - 1) == runChar(i)))
        continue;
      size_t end = i;
      bool opens = false;
      bool closes = false;
      while (end < tokens.size() && isDelimiter(end) && runChar(end) == runChar(i)) {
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
      // Stretches of this character written with delimiters and open here.
      for (; counted < i; ++counted)
        if (isDelimiter(counted))
          enclosing[DelimiterSlot(runChar(counted))] +=
              tokens[counted].kind == Token::Kind::Open ? 1 : -1;
      const bool mixed = opens && closes;
      if (!mixed && RunHolds(opens, prev, next, enclosing[DelimiterSlot(runChar(i))] > 0))
        continue;
      // A run that both closes and opens is split: its openers become tags.
      for (size_t k = i; k < end; ++k)
        if (!mixed || tokens[k].kind == Token::Kind::Open)
          html[tokens[k].span] = 1;
      changed = true;
    }
  }
  return html;
}

// A line without styles: only its escapes (as Tokenize makes them). The
// lines a writer holds as characters (rows written as lines, a table's
// cells, the pieces of a paragraph too long to hold) pass here; they are
// written through a pointer into room for the most they can take (an
// escape and UTF-8 each).
// The ASCII characters never escaped, wherever they stand: asked for every
// character of a plain line. Its entries are 1 or 0, so that those of
// several characters can be and'ed.
constexpr std::array<uint8_t, 0x80> kNeverEscapedSet = [] {
  std::array<uint8_t, 0x80> set{};
  for (size_t c = 0; c < set.size(); ++c)
    set[c] = !kAlwaysEscapedSet[c] && c != '&';
  return set;
}();

char *PutChar(char32_t c, char *p) {
  if (c < 0x80) {
    *p = static_cast<char>(c);
    return p + 1;
  }
  return EncodeUtf8(c, p);
}

// The character at `q`, escaped as what it is; `lineEnd` is the end of its
// line.
char *PutOne(const ProseChar *q, const ProseChar *lineEnd, char *p) {
  const char32_t c = q->cp;
  if (c < 0x80 && kNeverEscapedSet[c]) {
    *p++ = static_cast<char>(c);
    return p;
  }
  if (NeedsEscape(c, q + 1 != lineEnd ? q[1].cp : 0))
    *p++ = '\\';
  return PutChar(c, p);
}

#if defined(__SSE2__)
// Sixteen characters at a time, where the target has SSE2 (every x86-64):
// their code points narrowed to a byte each, with saturation, so that one
// not ASCII stays above 0x7F (points are below 2^31), then a test for those
// and for the ASCII characters ever escaped. The bytes are stored whatever
// the test finds: those before the first found are the output, and each
// found is written as PutOne writes it, the bytes after it stored again.
constexpr size_t kBlockChars = 16;
static_assert(sizeof(ProseChar) == 8 && offsetof(ProseChar, cp) == 0,
              "a block of characters is eight loads of two");

__m128i CodeBytes(const ProseChar *q) {
  __m128i fours[4];
  for (size_t k = 0; k < 4; ++k) {
    // Two loads of two characters: their points are lanes 0 and 2.
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q + 4 * k));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q + 4 * k + 2));
    fours[k] = _mm_unpacklo_epi64(_mm_shuffle_epi32(a, _MM_SHUFFLE(3, 1, 2, 0)),
                                  _mm_shuffle_epi32(b, _MM_SHUFFLE(3, 1, 2, 0)));
  }
  return _mm_packus_epi16(_mm_packs_epi32(fours[0], fours[1]), _mm_packs_epi32(fours[2], fours[3]));
}

// The characters of the block that are not ASCII or may be escaped ('&'
// among them, whatever follows it), a bit each.
uint32_t NotPlain(__m128i bytes) {
  __m128i found = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('&'));
  for (const char c : kAlwaysEscaped)
    found = _mm_or_si128(found, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)));
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_or_si128(found, bytes)));
}
#endif

// Characters [from, to) of a plain line, escaped as what they are.
char *PutPlain(std::span<const ProseChar> line, size_t from, size_t to, char *p) {
  const ProseChar *q = line.data() + from;
  const ProseChar *const end = line.data() + to;
  const ProseChar *const lineEnd = line.data() + line.size();
#if defined(__SSE2__)
  // Each character takes a byte of room at least, and four at most of the
  // five it has: a block's sixteen bytes fit wherever they are stored.
  for (; static_cast<size_t>(end - q) >= kBlockChars; q += kBlockChars) {
    const __m128i bytes = CodeBytes(q);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p), bytes);
    uint32_t found = NotPlain(bytes);
    if (found == 0) {
      p += kBlockChars;
      continue;
    }
    // Between the characters found, the block's bytes as they are, stored
    // again after each (from a copy with room past it).
    alignas(kBlockChars) std::array<char, 2 * kBlockChars> block{};
    _mm_store_si128(reinterpret_cast<__m128i *>(block.data()), bytes);
    size_t done = 0;
    do {
      const auto at = static_cast<size_t>(std::countr_zero(found));
      std::memcpy(p, block.data() + done, kBlockChars);
      p = PutOne(q + at, lineEnd, p + (at - done));
      done = at + 1;
      found &= found - 1;
    } while (found != 0);
    std::memcpy(p, block.data() + done, kBlockChars);
    p += kBlockChars - done;
  }
#endif
  // Four at a time while all four are ASCII and never escaped: each stored
  // as it is read (a store between the loads, so that they are not merged
  // into one through shifts), then one test of them all for the range, one
  // of their table entries together. A group that fails the test is taken
  // one character at a time, its bytes stored again.
  constexpr ptrdiff_t kGroup = 4;
  while (q != end) {
    const bool whole = end - q >= kGroup;
    if (whole) {
      const char32_t c0 = q[0].cp;
      p[0] = static_cast<char>(c0);
      const char32_t c1 = q[1].cp;
      p[1] = static_cast<char>(c1);
      const char32_t c2 = q[2].cp;
      p[2] = static_cast<char>(c2);
      const char32_t c3 = q[3].cp;
      p[3] = static_cast<char>(c3);
      if ((c0 | c1 | c2 | c3) < 0x80 && (kNeverEscapedSet[c0] & kNeverEscapedSet[c1] &
                                         kNeverEscapedSet[c2] & kNeverEscapedSet[c3])) {
        p += kGroup;
        q += kGroup;
        continue;
      }
    }
    for (const ProseChar *const stop = whole ? q + kGroup : end; q != stop; ++q)
      p = PutOne(q, lineEnd, p);
  }
  return p;
}

// The styles a line has: its characters or'ed together a whole character,
// eight bytes, at a time (which the compiler takes a vector at a time),
// their style the byte it is at in the result. The bytes between a
// character's fields are or'ed into bytes of their own.
uint8_t StylesOf(std::span<const ProseChar> line) {
  static_assert(sizeof(ProseChar) == sizeof(uint64_t), "a character is a word");
  uint64_t all = 0;
  for (const ProseChar &c : line) {
    uint64_t word;
    std::memcpy(&word, &c, sizeof word);
    all |= word;
  }
  std::array<uint8_t, sizeof all> bytes;
  std::memcpy(bytes.data(), &all, sizeof all);
  return bytes[offsetof(ProseChar, emphasis)];
}

// ---- A plain line from its UTF-8 -------------------------------------------------

// The bytes a plain line's UTF-8 is stopped at, to be written one character
// at a time: those that may be escaped, and those of characters that are
// not ASCII, which are written as they are only where they are well-formed.
// A few bytes more (']', '^', '}' and DEL) are stopped at too, as the test
// takes them in ranges; they stand for themselves.
constexpr ByteStops kPlainStops = [] {
  ByteStops set{};
  for (size_t b = 0; b < set.size(); ++b)
    set[b] = b == '&' || b == '*' || b == '<' || (b >= '[' && b <= '`') || b >= '|';
  return set;
}();
static_assert(
    [] {
      for (const char c : kAlwaysEscaped)
        if (!kPlainStops[static_cast<uint8_t>(c)])
          return false;
      return true;
    }(),
    "every byte ever escaped is stopped at");

// The bytes of the block that kPlainStops has, a bit each, but for those of
// two-byte characters (TwoByteLeads), which are always well-formed. A lead
// byte that ends the block is stopped at, its character to be taken whole.
uint32_t PlainStops(const Bytes16 &v) {
  const Bytes16 fromBracket = v - static_cast<uint8_t>('[');
  const uint32_t stops =
      LaneBits((v == '&') | (v == '*') | (v == '<') |
               (fromBracket <= static_cast<uint8_t>('`' - '[')) | (v >= static_cast<uint8_t>('|')));
  if (stops == 0)
    return 0;
  const uint32_t pairs = TwoByteLeads(v);
  return stops & ~(pairs | pairs << 1);
}

// The character at line[at], whose first byte kPlainStops has, written as
// PutOne writes it.
StopEnd PutStop(std::string_view line, size_t at, char *p) {
  const auto byte = static_cast<uint8_t>(line[at]);
  if (byte >= 0x80)
    return PutUtf8At(line, at, p);
  // The next character is above ASCII where its byte is: it is no letter,
  // digit or '#' either way.
  const char32_t next = at + 1 < line.size() ? static_cast<uint8_t>(line[at + 1]) : 0;
  if (NeedsEscape(byte, next))
    *p++ = '\\';
  *p++ = static_cast<char>(byte);
  return {at + 1, p};
}

// Bytes [from, to) of a plain line's UTF-8, at whole characters, escaped as
// the characters they stand for are.
char *PutPlain(std::string_view line, size_t from, size_t to, char *p) {
  return CopyToStops(line, from, to, p, kPlainStops, PlainStops, PutStop);
}

// A plain line (its characters, or its UTF-8) written at `p`: the
// characters escaped for where they stand, not for what they are (the
// first, when it would begin a block, and a list number's end, which
// follows digits, so never the first: both ASCII), and between them the
// loop of the rest.
template <class Line> char *PutPlainLine(const Line &line, char *p) {
  const size_t forced[] = {BeginsBlock(line) ? 0 : std::string::npos, ListNumberEnd(line)};
  size_t from = 0;
  for (const size_t at : forced) {
    if (at >= line.size())
      continue;
    p = PutPlain(line, from, at, p);
    *p++ = '\\';
    *p++ = static_cast<char>(CodeAt(line, at));
    from = at + 1;
  }
  return PutPlain(line, from, line.size(), p);
}

// Appends the line to `out`, written first into `room`.
void PlainLine(std::span<const ProseChar> line, std::string &out, std::vector<char> &room) {
  // Room for the most a character can take: grown, and so cleared, only
  // for a line longer than any before.
  const size_t most = line.size() * (1 + kMaxUtf8Bytes);
  if (room.size() < most)
    room.resize(most);
  char *const start = room.data();
  const char *const end = PutPlainLine(line, start);
  out.append(start, static_cast<size_t>(end - start));
}

// The most bytes a plain line's byte becomes: U+FFFD for one that does not
// begin a well-formed character (an escape and the byte make two). A block
// is stored where at least its sixteen bytes are left to read, so no
// further than this many times the bytes read before it.
constexpr size_t kMostPerPlainByte = 3;

// The line without its own leading and trailing white space, as AppendProse
// trims its characters.
std::string_view TrimPlain(std::string_view utf8) {
  size_t begin = 0;
  while (begin < utf8.size()) {
    size_t pos = begin;
    const std::optional<char32_t> c = DecodeUtf8(utf8, &pos);
    if (!c || !IsUnicodeSpace(*c))
      break;
    begin = pos;
  }
  size_t end = utf8.size();
  while (end > begin) {
    // The last character begins at the last byte within reach that does
    // not continue one; without such a byte, or when what begins there is
    // not one well-formed character up to the end, the last is U+FFFD.
    size_t lead = end - 1;
    while (lead > begin && end - lead < kMaxUtf8Bytes && IsUtf8Continuation(utf8[lead]))
      --lead;
    size_t pos = lead;
    const std::optional<char32_t> c = DecodeUtf8(utf8.substr(0, end), &pos);
    if (!c || pos != end || !IsUnicodeSpace(*c))
      break;
    end = lead;
  }
  return utf8.substr(begin, end - begin);
}

} // namespace

std::string RenderProse(const std::vector<ProseChar> &chars, bool lineEnds) {
  std::string line;
  std::vector<char> room;
  AppendProse(line, chars, lineEnds, room);
  return line;
}

void AppendProse(std::string &line, const std::vector<ProseChar> &input, bool lineEnds,
                 std::vector<char> &room) {
  // The line's own leading and trailing white space.
  size_t begin = 0;
  size_t end = input.size();
  while (begin < end && IsUnicodeSpace(input[begin].cp))
    ++begin;
  while (lineEnds && end > begin && IsUnicodeSpace(input[end - 1].cp))
    --end;
  const std::span<const ProseChar> trimmed(input.data() + begin, end - begin);
  const uint8_t present = StylesOf(trimmed);
  if (present == 0) {
    PlainLine(trimmed, line, room);
    return;
  }
  std::vector<ProseChar> chars(trimmed.begin(), trimmed.end());

  // White space at the ends of each stretch goes outside it. A stretch
  // begins and ends where the characters' styles change: it is found from
  // the runs of one set of styles, which the moves made for the other
  // styles leave as they are for this one.
  std::vector<size_t> runs; // where each begins, then the line's end
  for (size_t i = 0; i < chars.size(); ++i)
    if (i == 0 || chars[i].emphasis != chars[i - 1].emphasis)
      runs.push_back(i);
  const size_t runCount = runs.size();
  runs.push_back(chars.size());
  for (const ProseStyle &style : kStyles) {
    const uint8_t e = style.bit;
    if ((present & e) == 0)
      continue;
    size_t r = 0;
    while (r < runCount) {
      if ((chars[runs[r]].emphasis & e) == 0) {
        ++r;
        continue;
      }
      size_t q = r;
      while (q < runCount && (chars[runs[q]].emphasis & e) != 0)
        ++q;
      const size_t i = runs[r];
      const size_t j = runs[q];
      size_t a = i;
      while (a < j && IsUnicodeSpace(chars[a].cp))
        chars[a++].emphasis &= static_cast<uint8_t>(~e);
      size_t b = j;
      while (b > a && IsUnicodeSpace(chars[b - 1].cp))
        chars[--b].emphasis &= static_cast<uint8_t>(~e);
      r = q;
    }
  }

  size_t spans = 0;
  std::string text;
  const std::vector<Token> tokens = Tokenize(chars, &spans, room, text);
  const std::vector<uint8_t> html = ChooseHtml(tokens, spans);
  for (const Token &t : tokens) {
    if (t.kind == Token::Kind::Text)
      line.append(text, t.begin, t.end - t.begin);
    else if (html[t.span])
      line += ProseTag(t.emphasis, t.kind == Token::Kind::Open);
    else
      line += StyleOf(t.emphasis).delimiter;
  }
}

std::string_view RenderPlainProse(std::string_view utf8, std::vector<char> &room) {
  const std::string_view line = TrimPlain(utf8);
  // Grown, and so cleared, only for a line longer than any before; the
  // last block stored may reach past the most the line takes.
  const size_t most = line.size() * kMostPerPlainByte + kBlockBytes;
  if (room.size() < most)
    room.resize(most);
  char *const start = room.data();
  const char *const end = PutPlainLine(line, start);
  return {start, static_cast<size_t>(end - start)};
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

std::string_view ProseTag(uint8_t style, bool open) {
  const ProseStyle &s = StyleOf(style);
  return open ? s.open : s.close;
}

} // namespace ewphost
