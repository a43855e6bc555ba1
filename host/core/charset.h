// The character sets a document's bytes can be read in, and their conversion
// to UTF-8.
//
// The filter hands the host the document's own byte values. Documents of this
// word processor were written on DOS machines, so code page 437 is the
// default; 850, Windows-1252 and ISO 8859-1 cover documents moved elsewhere.
//
// Nothing the filter sends is dropped. A value with no printable meaning in
// the chosen set (a control code, a byte the set leaves undefined, or a value
// above 255) becomes U+FFFD REPLACEMENT CHARACTER, so that it shows where it
// stood. In the two DOS code pages the values 0x01 to 0x1F and 0x7F are the
// symbols a DOS screen shows for them (smileys, arrows, the house), as the
// word processor displayed them; 0x00 has none and is replaced.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/core/byte_words.h"

namespace ewphost {

enum class Charset : uint8_t { Cp437, Cp850, Cp1252, Latin1 };

inline constexpr Charset kDefaultCharset = Charset::Cp437;
inline constexpr char32_t kReplacementChar = 0xFFFD;

// "cp437", "cp850", "cp1252", "latin1" (case-insensitive), or nothing.
std::optional<Charset> ParseCharset(std::string_view name);
// The name ParseCharset takes for `set`.
std::string_view CharsetName(Charset set);
// The names of every set, separated by '|', for messages.
const std::string &CharsetNames();

// The code point of a character value the filter sent, read in `set`.
char32_t ToUnicode(Charset set, uint32_t code);

// One character in UTF-8, packed in a word, so that the converter takes it
// with one load and puts it with one store: its bytes in the low three
// bytes, in memory order, its length in the top byte. Stored whole, the word
// puts the character and one byte more, which the next character covers.
// Every character of every set lies in the first plane: three bytes at most.
using PackedUtf8 = uint32_t;
static_assert(std::endian::native == std::endian::little,
              "a packed character's bytes are its first three in memory");
inline constexpr size_t kPackedUtf8Bytes = sizeof(PackedUtf8);
inline constexpr size_t kMaxUtf8InPacked = 3;
inline constexpr int kPackedLengthShift = 24;

inline constexpr size_t PackedLength(PackedUtf8 c) { return c >> kPackedLengthShift; }
// The character's bytes.
std::string Unpacked(PackedUtf8 c);

inline constexpr PackedUtf8 kReplacementUtf8 = 0x03BDBFEF; // U+FFFD: EF BF BD

// The UTF-8 form of every byte value read in one set, indexed by the byte:
// what ToUnicode and AppendUtf8 give, worked out once rather than for every
// character. Values above 255 are kReplacementUtf8.
using Utf8Table = std::array<PackedUtf8, 256>;
const Utf8Table &Utf8TableOf(Charset set);

// Every set reads the printable ASCII bytes as themselves: their UTF-8 is
// the byte alone.
inline constexpr uint8_t kFirstPlainAscii = 0x20;
inline constexpr uint8_t kLastPlainAscii = 0x7E;

// The bytes of `w` below kFirstPlainAscii or above kLastPlainAscii (the
// classic "has less" and "has more" word tests): each such byte is found;
// a borrow or carry from one may flag a plain byte after it as well, never
// before it.
constexpr ByteWord OutsidePlainAscii(ByteWord w) {
  const ByteWord below = (w - kEachByte * kFirstPlainAscii) & ~w;
  const ByteWord above = (w + kEachByte * (0x7F - kLastPlainAscii)) | w;
  return (below | above) & kTopBits;
}

// Whether the `count` bytes at `bytes`, two words at most and readable for
// two words, are all printable ASCII: what every set reads as itself. A byte
// past them flags none of them.
inline bool ShortIsPlainAscii(const uint8_t *bytes, size_t count) {
  const auto within = [count](size_t from) {
    const size_t n = count > from ? count - from : 0;
    return n >= kWordBytes ? ~ByteWord{0} : (ByteWord{1} << (8 * n)) - 1;
  };
  return ((OutsidePlainAscii(LoadWord(bytes)) & within(0)) |
          (OutsidePlainAscii(LoadWord(bytes + kWordBytes)) & within(kWordBytes))) == 0;
}

// The UTF-8 of `count` bytes, each read with `table`, written at `out`; the
// end of what was written is returned. Printable ASCII is taken in spans
// of 64 bytes and blocks of 16 where the target has SSE2, in words of 8
// elsewhere, also at the end: `bytes` must be readable for kUtf8SlackBytes
// past `count`, and `out` needs room for kMaxUtf8InPacked * count +
// kUtf8SlackBytes bytes.
inline constexpr size_t kUtf8SlackBytes = 64;
char *ToUtf8(const Utf8Table &table, const uint8_t *bytes, size_t count, char *out);

} // namespace ewphost
