// Character sets: what each byte value the filter sends becomes, and that no
// value is dropped or turned into an invisible control.
#include <gtest/gtest.h>

#include <vector>

#include "host/core/charset.h"
#include "host/core/utf8.h"

namespace {

using ewphost::Charset;
using ewphost::kReplacementChar;
using ewphost::ToUnicode;

struct Case {
  Charset set;
  uint32_t code;
  char32_t expected;
};

TEST(Charset, MapsEachSetsOwnCharacters) {
  const Case cases[] = {
      {Charset::Cp437, 'A', U'A'},
      {Charset::Cp437, 0x82, U'é'},
      {Charset::Cp437, 0x9C, U'£'},
      {Charset::Cp437, 0xC4, U'─'},
      {Charset::Cp437, 0xFF, 0x00A0},
      {Charset::Cp437, 0x01, U'☺'},
      {Charset::Cp437, 0x10, U'►'},
      {Charset::Cp437, 0x7F, U'⌂'},
      {Charset::Cp437, 0x00, kReplacementChar},
      {Charset::Cp850, 0x9B, U'ø'},
      {Charset::Cp850, 0xD5, U'ı'},
      {Charset::Cp850, 0x11, U'◄'},
      {Charset::Cp1252, 0x80, U'€'},
      {Charset::Cp1252, 0x93, U'“'},
      {Charset::Cp1252, 0x81, kReplacementChar},
      {Charset::Cp1252, 0x10, kReplacementChar},
      {Charset::Cp1252, 0x7F, kReplacementChar},
      {Charset::Latin1, 0xE9, U'é'},
      {Charset::Latin1, 0x85, kReplacementChar},
      {Charset::Latin1, 0x1E, kReplacementChar},
      {Charset::Cp437, 0x100, kReplacementChar},
      {Charset::Latin1, 0xFFFF, kReplacementChar},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ToUnicode(c.set, c.code), c.expected)
        << ewphost::CharsetName(c.set) << " 0x" << std::hex << c.code;
}

// Nothing the filter can send vanishes: every value becomes a character that
// shows, never NUL or another control code.
TEST(Charset, EveryValueBecomesAVisibleCharacter) {
  for (Charset set : {Charset::Cp437, Charset::Cp850, Charset::Cp1252, Charset::Latin1}) {
    for (uint32_t code = 0; code <= 0x1FF; ++code) {
      const char32_t cp = ToUnicode(set, code);
      const bool control = cp < 0x20 || (cp >= 0x7F && cp < 0xA0);
      EXPECT_FALSE(control) << ewphost::CharsetName(set) << " 0x" << std::hex << code;
    }
  }
}

// The converter takes its UTF-8 from a table per set: it must say what the
// conversion itself says, for every byte of every set.
TEST(Charset, Utf8TableAgreesWithTheConversion) {
  for (Charset set : {Charset::Cp437, Charset::Cp850, Charset::Cp1252, Charset::Latin1}) {
    const ewphost::Utf8Table &table = ewphost::Utf8TableOf(set);
    for (uint32_t code = 0; code < table.size(); ++code) {
      std::string expected;
      ewphost::AppendUtf8(expected, ToUnicode(set, code));
      EXPECT_EQ(ewphost::Unpacked(table[code]), expected)
          << ewphost::CharsetName(set) << " 0x" << std::hex << code;
    }
  }
  std::string replacement;
  ewphost::AppendUtf8(replacement, kReplacementChar);
  EXPECT_EQ(ewphost::Unpacked(ewphost::kReplacementUtf8), replacement);
}

// The bulk conversion takes printable ASCII in spans of 64 bytes and blocks
// of 16, or in words of 8, and anything else through the table: every byte
// value, at every place in a span, a block and a word (with other bytes to
// convert near it) and in the tail after the last whole block or word, must
// come out as the table says, and what lies past the end (read, as the
// slack allows) must not come out.
TEST(Charset, BulkConversionAgreesWithTheTable) {
  constexpr size_t kBytes = 91; // a span, a block, a word and a tail
  for (Charset set : {Charset::Cp437, Charset::Cp850, Charset::Cp1252, Charset::Latin1}) {
    const ewphost::Utf8Table &table = ewphost::Utf8TableOf(set);
    for (uint32_t code = 0; code < table.size(); ++code) {
      for (size_t at = 0; at < kBytes; ++at) {
        std::vector<uint8_t> bytes(kBytes, 'k');
        bytes[at] = static_cast<uint8_t>(code);
        bytes[(at + 5) % kBytes] = 0x7E; // the last plain byte, beside others
        bytes[(at + 2) % kBytes] = 0xE1; // another in the word: two bytes in every set
        bytes[(at + 11) % kBytes] = 0x09; // a third in the block
        bytes[(at + 37) % kBytes] = 0xFF; // and a fourth in the span
        // The whole, and the part up to the byte swept: every length from
        // a span and more down to one byte.
        for (const size_t count : {kBytes, at + 1}) {
          std::vector<uint8_t> input(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(count));
          std::string expected;
          for (uint8_t b : input)
            expected += ewphost::Unpacked(table[b]);
          input.resize(count + ewphost::kUtf8SlackBytes, 0x01); // not plain in any set
          std::string out(ewphost::kMaxUtf8InPacked * count + ewphost::kUtf8SlackBytes, '\0');
          const char *end = ewphost::ToUtf8(table, input.data(), count, out.data());
          out.resize(static_cast<size_t>(end - out.data()));
          ASSERT_EQ(out, expected) << ewphost::CharsetName(set) << " 0x" << std::hex << code
                                   << " at " << std::dec << at << " of " << count;
        }
      }
    }
  }
}

TEST(Charset, NamesParseWhateverTheirCase) {
  EXPECT_EQ(ewphost::ParseCharset("CP850"), Charset::Cp850);
  EXPECT_EQ(ewphost::ParseCharset("latin1"), Charset::Latin1);
  EXPECT_FALSE(ewphost::ParseCharset("utf-8"));
  EXPECT_FALSE(ewphost::ParseCharset(""));
  for (Charset set : {Charset::Cp437, Charset::Cp850, Charset::Cp1252, Charset::Latin1}) {
    EXPECT_EQ(ewphost::ParseCharset(ewphost::CharsetName(set)), set);
    EXPECT_NE(ewphost::CharsetNames().find(ewphost::CharsetName(set)), std::string::npos);
  }
}

} // namespace
