#include "host/core/charset.h"

#include "host/core/byte_blocks.h"
#include "host/core/byte_words.h"
#include "host/core/cp437.h"
#include "host/core/utf8.h"

#include <array>
#include <bit>
#include <cctype>
#include <cstring>
#include <iterator>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ewphost {
namespace {

constexpr char32_t kNone = kReplacementChar;
constexpr uint32_t kHighHalfStart = 0x80;
constexpr uint32_t kByteValues = 0x100;
constexpr uint32_t kControlEnd = 0x20; // 0x00 to 0x1F
constexpr uint32_t kDelete = 0x7F;
constexpr uint32_t kLatin1ControlsEnd = 0xA0;

static_assert(std::tuple_size_v<Utf8Table> == kByteValues, "a table entry for every byte value");
static_assert(kFirstPlainAscii == kControlEnd && kLastPlainAscii + 1 == kDelete,
              "the bytes every set reads as themselves lie between the controls and delete");

using HighHalf = std::array<char32_t, kByteValues - kHighHalfStart>;
using LowControls = std::array<char32_t, kControlEnd>;

// Tables of eight values a row, as code page charts are printed.
// clang-format off
// What a DOS screen shows for the control values.
constexpr LowControls kDosControlGlyphs = {
    kNone,  0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};
constexpr char32_t kDosDeleteGlyph = 0x2302;

constexpr HighHalf kCp850High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};
constexpr HighHalf kCp1252High = {
    0x20AC, kNone, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, kNone, 0x017D, kNone,
    kNone, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, kNone, 0x017E, 0x0178,
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
    0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,
    0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,
};

// clang-format on

// The characters of the bytes 0x80 to 0xFF, one function per set.
char32_t Cp437High(uint8_t byte) { return Cp437ToUnicode(byte); }
char32_t Cp850High(uint8_t byte) { return kCp850High[byte - kHighHalfStart]; }
char32_t Cp1252High(uint8_t byte) { return kCp1252High[byte - kHighHalfStart]; }
// 0x80 to 0x9F are the C1 controls, which print nothing.
char32_t Latin1High(uint8_t byte) { return byte < kLatin1ControlsEnd ? kNone : char32_t{byte}; }

struct CharsetInfo {
  Charset set;
  std::string_view name;
  bool dosGlyphs; // the controls are shown as DOS screen symbols
  char32_t (*high)(uint8_t byte);
};

constexpr CharsetInfo kCharsets[] = {
    {Charset::Cp437, "cp437", true, &Cp437High},
    {Charset::Cp850, "cp850", true, &Cp850High},
    {Charset::Cp1252, "cp1252", false, &Cp1252High},
    {Charset::Latin1, "latin1", false, &Latin1High},
};

const CharsetInfo &Info(Charset set) {
  for (const CharsetInfo &info : kCharsets)
    if (info.set == set)
      return info;
  return kCharsets[0];
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

} // namespace

std::optional<Charset> ParseCharset(std::string_view name) {
  for (const CharsetInfo &info : kCharsets)
    if (EqualIgnoringCase(info.name, name))
      return info.set;
  return std::nullopt;
}

std::string_view CharsetName(Charset set) { return Info(set).name; }

const std::string &CharsetNames() {
  static const std::string names = [] {
    std::string all;
    for (const CharsetInfo &info : kCharsets) {
      if (!all.empty())
        all += '|';
      all += info.name;
    }
    return all;
  }();
  return names;
}

char32_t ToUnicode(Charset set, uint32_t code) {
  const CharsetInfo &info = Info(set);
  if (code >= kByteValues)
    return kNone;
  if (code < kControlEnd)
    return info.dosGlyphs ? kDosControlGlyphs[code] : kNone;
  if (code == kDelete)
    return info.dosGlyphs ? kDosDeleteGlyph : kNone;
  if (code < kHighHalfStart)
    return code;
  return info.high(static_cast<uint8_t>(code));
}

namespace {

// The UTF-8 of the first `length` bytes of a unit of kUnitBytes (a word, a
// block or a span) that holds bytes outside printable ASCII, given them as
// a mask of kBitsPerByte bits a byte, each byte found marked by the lowest
// set bit of its own: the bytes found go through the table (right for a
// plain one found too), and the plain bytes between them are copied a unit
// at a time (the slack takes what is copied past them).
template <size_t kUnitBytes, size_t kBitsPerByte, class Found>
char *ToUtf8Unit(const Utf8Table &table, const uint8_t *bytes, Found outside, char *out,
                 size_t length = kUnitBytes) {
  size_t done = 0;
  do {
    const size_t at = static_cast<size_t>(std::countr_zero(outside)) / kBitsPerByte;
    std::memcpy(out, bytes + done, kUnitBytes);
    out += at - done;
    const PackedUtf8 ch = table[bytes[at]];
    std::memcpy(out, &ch, kPackedUtf8Bytes);
    out += PackedLength(ch);
    done = at + 1;
    outside &= outside - 1;
  } while (outside != 0);
  std::memcpy(out, bytes + done, kUnitBytes);
  return out + (length - done);
}

// The units below are read kBytes at a test; Outside gives the bytes of
// one outside printable ASCII, kBitsPerByte bits a byte.
#if defined(__SSE2__)
// A block at a test where the target has SSE2 (every x86-64): one load, an
// add, a compare and the bytes' top bits gathered into a mask, a bit a
// byte. The 32-bit and WebAssembly builds go a word at a time.
// Four blocks are taken as one span of 64 bytes, with a bit a byte: prose
// has a byte to convert every few dozen bytes, so that whether a block
// holds one is a branch no predictor can learn, and an ill-predicted exit
// from the loop over the bytes found; whether a span holds one is most
// often yes.
constexpr size_t kSpanBlocks = 4;
using SpanMask = uint64_t;
static_assert(kSpanBlocks * kBlockBytes == 8 * sizeof(SpanMask), "a bit for every byte of a span");

// The bytes of the block at `at` below kFirstPlainAscii or above
// kLastPlainAscii: one more than each byte, taken as signed, is below
// kFirstPlainAscii + 1 just for those (0x7F to 0xFF wrap to negatives).
SpanMask OutsidePlainAsciiBlock(const uint8_t *at) {
  static_assert(kLastPlainAscii == 0x7E, "one more than the last plain byte is the first negative");
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
  const __m128i next = _mm_add_epi8(v, _mm_set1_epi8(1));
  const __m128i outside = _mm_cmplt_epi8(next, _mm_set1_epi8(kFirstPlainAscii + 1));
  return static_cast<uint32_t>(_mm_movemask_epi8(outside));
}

// kBlocks blocks as one unit.
template <size_t kBlocks> struct Blocks {
  static constexpr size_t kBytes = kBlocks * kBlockBytes;
  static constexpr size_t kBitsPerByte = 1;
  static SpanMask Outside(const uint8_t *at) {
    SpanMask outside = 0;
    for (size_t b = 0; b < kBlocks; ++b)
      outside |= OutsidePlainAsciiBlock(at + b * kBlockBytes) << (b * kBlockBytes);
    return outside;
  }
};
using Span = Blocks<kSpanBlocks>;
using Unit = Blocks<1>; // the unit a short run is read as
#else
struct Unit {
  static constexpr size_t kBytes = kWordBytes;
  static constexpr size_t kBitsPerByte = 8;
  static ByteWord Outside(const uint8_t *at) { return OutsidePlainAscii(LoadWord(at)); }
};
#endif

// ToUtf8 of the whole units of U from `bytes`, which move past them
// (`count` less them). A unit of plain bytes is copied whole.
template <class U>
char *ToUtf8Whole(const Utf8Table &table, const uint8_t *&bytes, size_t &count, char *out) {
  static_assert(kUtf8SlackBytes >= U::kBytes);
  for (; count >= U::kBytes; count -= U::kBytes, bytes += U::kBytes) {
    const auto outside = U::Outside(bytes);
    if (outside == 0) {
      std::memcpy(out, bytes, U::kBytes);
      out += U::kBytes;
      continue;
    }
    out = ToUtf8Unit<U::kBytes, U::kBitsPerByte>(table, bytes, outside, out);
  }
  return out;
}

// Fewer bytes than a Unit, read as one (as the slack allows), the bytes
// past the end not counted: all a table's short runs take.
char *ToUtf8Part(const Utf8Table &table, const uint8_t *bytes, size_t left, char *out) {
  using Mask = decltype(Unit::Outside(bytes));
  const Mask outside = Unit::Outside(bytes) & ((Mask{1} << (Unit::kBitsPerByte * left)) - 1);
  if (outside == 0) {
    std::memcpy(out, bytes, Unit::kBytes);
    return out + left;
  }
  return ToUtf8Unit<Unit::kBytes, Unit::kBitsPerByte>(table, bytes, outside, out, left);
}

// ToUtf8 of a Unit or more: apart, so that the short runs between a
// table's tabs take none of its registers.
[[gnu::noinline]] char *ToUtf8Units(const Utf8Table &table, const uint8_t *bytes, size_t count,
                                    char *out) {
#if defined(__SSE2__)
  out = ToUtf8Whole<Span>(table, bytes, count, out);
#endif
  out = ToUtf8Whole<Unit>(table, bytes, count, out);
  return ToUtf8Part(table, bytes, count, out);
}

} // namespace

char *ToUtf8(const Utf8Table &table, const uint8_t *bytes, size_t count, char *out) {
  static_assert(kUtf8SlackBytes >= kPackedUtf8Bytes);
  if (count < Unit::kBytes)
    return ToUtf8Part(table, bytes, count, out);
  return ToUtf8Units(table, bytes, count, out);
}

std::string Unpacked(PackedUtf8 c) {
  std::string bytes;
  for (size_t i = 0; i < PackedLength(c) && i < kMaxUtf8InPacked; ++i)
    bytes += static_cast<char>(c >> (8 * i));
  return bytes;
}

const Utf8Table &Utf8TableOf(Charset set) {
  static const std::array<Utf8Table, std::size(kCharsets)> tables = [] {
    std::array<Utf8Table, std::size(kCharsets)> all{};
    for (size_t s = 0; s < all.size(); ++s) {
      for (uint32_t code = 0; code < kByteValues; ++code) {
        std::string utf8;
        AppendUtf8(utf8, ToUnicode(kCharsets[s].set, code));
        PackedUtf8 packed = kReplacementUtf8;
        if (utf8.size() <= kMaxUtf8InPacked) {
          packed = static_cast<PackedUtf8>(utf8.size()) << kPackedLengthShift;
          for (size_t i = 0; i < utf8.size(); ++i)
            packed |= static_cast<PackedUtf8>(static_cast<uint8_t>(utf8[i])) << (8 * i);
        }
        all[s][code] = packed;
      }
    }
    return all;
  }();
  for (size_t s = 0; s < tables.size(); ++s)
    if (kCharsets[s].set == set)
      return tables[s];
  return tables[0];
}

} // namespace ewphost
