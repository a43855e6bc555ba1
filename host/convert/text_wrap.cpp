#include "host/convert/text_wrap.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "host/convert/tab_layout.h"
#include "host/core/byte_blocks.h"
#include "host/core/byte_words.h"
#include "host/core/utf8.h"

namespace ewphost {
namespace {

bool StartsCharacter(char c) {
  return !IsUtf8Continuation(static_cast<uint8_t>(c));
}

// The bytes of the first `columns` characters of `text`.
size_t BytesOfColumns(std::string_view text, int32_t columns) {
  size_t i = 0;
  int32_t seen = 0;
  for (; i < text.size(); ++i) {
    if (StartsCharacter(text[i])) {
      if (seen == columns)
        break;
      ++seen;
    }
  }
  return i;
}

// The bytes of `text` from `at` on, up to a word of them; bytes past its
// end read as zero, which neither continues a character nor is a space.
ByteWord WordFrom(std::string_view text, size_t at) {
  const size_t left = text.size() - at;
  return left >= kWordBytes ? LoadWord(text.data() + at) : LoadUpToWord(text.data() + at, left);
}

// The byte where character `n` begins, or the end of `text` when it has no
// more; `n` is less than the size of `text`. Each character takes a byte at
// least, and each byte among the first `n` that continues one puts character
// `n` one character further on: those are counted in one pass whose length
// is the same for every line of a paragraph, and the few characters still to
// pass are then mostly found in the next word without a branch.
size_t ByteOfCharacter(std::string_view text, size_t n) {
  size_t at = n;
  size_t left = CountContinuations(text.substr(0, n)); // characters still to pass
  while (at < text.size()) {
    const ByteWord starts = ~Utf8Continuations(WordFrom(text, at)) & kTopBits;
    const size_t begun = CountFound(starts);
    if (begun > left) {
      // Each byte the count of characters begun up to it (at most eight,
      // so no byte carries into the next); the bytes before the one where
      // the count passes `left` are those still short of left + 1.
      const ByteWord upTo = (starts >> 7) * kEachByte;
      const ByteWord reached = (upTo + kEachByte * (0x80 - (left + 1))) & kTopBits;
      return std::min(at + kWordBytes - CountFound(reached), text.size());
    }
    left -= begun;
    at += kWordBytes;
  }
  return text.size();
}

// The first byte at or after `at` that is not a space: the run's length from
// the low bytes of a word, as a run of spaces is mostly none or one.
size_t SkipSpaces(std::string_view text, size_t at) {
  while (at < text.size()) {
    const ByteWord others = ~BytesEqual(WordFrom(text, at), ' ') & kTopBits;
    if (others != 0)
      return at + static_cast<size_t>(std::countr_zero(others)) / 8;
    at += kWordBytes;
  }
  return text.size();
}

// One past the last space before byte `end` of `text`, or 0 when there is
// none: two words at a time from the end, the last space of the later one
// that has any found by its top bit, so that a line of prose costs no branch
// on where its last word begins.
size_t LastSpaceBefore(std::string_view text, size_t end) {
  const char *const p = text.data();
  constexpr size_t kPair = 2 * kWordBytes;
  while (end >= kPair) {
    const ByteWord near = BytesEqual(LoadWord(p + end - kWordBytes), ' ');
    const ByteWord far = BytesEqual(LoadWord(p + end - kPair), ' ');
    const ByteWord spaces = near != 0 ? near : far;
    const size_t base = near != 0 ? end - kWordBytes : end - kPair;
    if (spaces != 0)
      return base + static_cast<size_t>(63 - std::countl_zero(spaces)) / 8 + 1;
    end -= kPair;
  }
  while (end > 0 && p[end - 1] != ' ')
    --end;
  return end;
}

#if defined(__SSE2__)
// The line breaks of prose, sixteen bytes at a test where the target has
// SSE2 (every x86-64): each line of a paragraph is searched, and the search
// below counts its bytes up to the edge in blocks, with no branch on what
// they hold, while the two blocks about the edge, whose places do not hang
// on that count, give where the line breaks: the few bytes there that
// continue a character, the spaces, the last word before the edge. The
// 32-bit and WebAssembly builds take the search that follows it, which
// every case this one leaves alone takes too.

__m128i Block(const char *at) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(at)); }

// The `left` bytes at `at`, up to a block; bytes past the end read as zero,
// which is neither a space nor continues a character.
__m128i BlockUpTo(const char *at, size_t left) {
  if (left >= kBlockBytes) [[likely]]
    return Block(at);
  alignas(kBlockBytes) char bytes[kBlockBytes] = {};
  std::memcpy(bytes, at, left);
  return _mm_load_si128(reinterpret_cast<const __m128i *>(bytes));
}

// A block's bytes that continue a character: 0x80 to 0xBF, and only they,
// are below 0xC0 taken as signed bytes. A lane all ones for each.
__m128i ContinuationLanes(__m128i v) {
  return _mm_cmplt_epi8(v, _mm_set1_epi8(static_cast<char>(0xC0)));
}
uint32_t Bits(__m128i lanes) { return static_cast<uint32_t>(_mm_movemask_epi8(lanes)); }
uint32_t SpaceBits(__m128i v) { return Bits(_mm_cmpeq_epi8(v, _mm_set1_epi8(' '))); }

// FindBreak of a line longer than `room` bytes, when it fits, or breaks at
// a run of spaces after `floor` that lies, with the word after it, in the
// sixteen bytes either side of byte `room`; false, with nothing found, in
// every other case.
bool FindProseBreak(std::string_view line, size_t room, size_t floor, BreakSearch *found) {
  // The counts below are kept a lane each for the bytes of a block.
  constexpr size_t kMaxCountedRoom = 255 * kBlockBytes;
  if (room < kBlockBytes || room > kMaxCountedRoom)
    return false;
  const char *const p = line.data();
  const size_t size = line.size();
  // The window: the block before byte `room` and the block from it.
  const size_t window = room - kBlockBytes;
  const __m128i before = Block(p + window);
  const __m128i from = BlockUpTo(p + room, size - room);
  const uint32_t spaces = SpaceBits(before) | SpaceBits(from) << kBlockBytes;
  uint32_t continuing = Bits(ContinuationLanes(from));
  // The bytes before the edge that continue a character: the last block
  // counted is the window's first, the bytes the others counted dropped.
  __m128i counts = _mm_setzero_si128();
  size_t i = 0;
  for (; i + kBlockBytes < room; i += kBlockBytes)
    counts = _mm_sub_epi8(counts, ContinuationLanes(Block(p + i)));
  const __m128i lanes = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m128i unseen =
      _mm_cmpgt_epi8(lanes, _mm_set1_epi8(static_cast<char>(kBlockBytes - 1 - (room - i))));
  counts = _mm_sub_epi8(counts, _mm_and_si128(ContinuationLanes(before), unseen));
  const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128()); // one in each half
  // Where character `room` begins: each byte before it that continues a
  // character puts it a byte further on, and so does one at it.
  size_t at = room + static_cast<size_t>(_mm_cvtsi128_si32(sums)) +
              static_cast<size_t>(_mm_extract_epi16(sums, 4));
  for (; continuing != 0 && room + static_cast<size_t>(std::countr_zero(continuing)) <= at;
       continuing &= continuing - 1)
    ++at;
  if (at >= size) {
    *found = {}; // it fits
    return true;
  }
  if (at >= room + kBlockBytes)
    return false;
  // The first character other than a space from there, in the window (the
  // bytes past the line's end in it are zero), and the run of spaces and
  // the word before it.
  const uint32_t others = ~spaces & (~uint32_t{0} << (at - window));
  if (others == 0)
    return false;
  const size_t over = window + static_cast<size_t>(std::countr_zero(others));
  if (over >= size) {
    *found = {};
    return true;
  }
  const uint32_t spacesBefore = spaces & ((uint32_t{1} << (over - window)) - 1);
  if (spacesBefore == 0)
    return false;
  const int last = 31 - std::countl_zero(spacesBefore);
  const uint32_t word = ~spaces & ((uint32_t{1} << last) - 1);
  if (word == 0)
    return false;
  const size_t begins = window + static_cast<size_t>(32 - std::countl_zero(word));
  if (begins <= floor)
    return false;
  *found = {true, {begins, window + static_cast<size_t>(last) + 1, true}};
  return true;
}
#endif

} // namespace

BreakSearch FindBreak(std::string_view line, int32_t start, int32_t edge, size_t floor, bool hard) {
  // A character takes a byte at least, so a line no longer in bytes than the
  // room left fits.
  if (line.size() <= static_cast<size_t>(edge > start ? edge - start : 0))
    return {};
  // The first character other than a space at the edge or past it: the line
  // breaks before it, or it runs on. Before it, every space run but one at
  // the line's start begins by the edge.
  const size_t room = edge > start ? static_cast<size_t>(edge - start) : 0;
#if defined(__SSE2__)
  if (BreakSearch quick; FindProseBreak(line, room, floor, &quick))
    return quick;
#endif
  const size_t over = SkipSpaces(line, ByteOfCharacter(line, room));
  if (over == line.size())
    return {}; // it fits; spaces at the end wait for what follows them
  // The last run of spaces before it.
  size_t after = LastSpaceBefore(line, over);
  if (after > 0) {
    size_t at = after - 1;
    while (at > 0 && line[at - 1] == ' ')
      --at;
    if (at > floor)
      return {true, {at, after, true}};
  }
  if (hard && over > floor)
    return {true, {over, over, false}};
  // Nothing fitted: the first break after the overlong word.
  size_t i = over + 1;
  while (i < line.size()) {
    if (line[i] == ' ') {
      size_t end = i;
      while (end < line.size() && line[end] == ' ')
        ++end;
      if (end == line.size())
        return {};
      if (i > floor)
        return {true, {i, end, true}};
      i = end;
      continue;
    }
    if (hard && i > floor && StartsCharacter(line[i]))
      return {true, {i, i, false}};
    ++i;
  }
  return {};
}

std::string Justify(std::string_view line, int32_t columns, int32_t target, size_t floor) {
  struct Gap {
    size_t at;
  };
  std::vector<Gap> gaps;
  for (size_t i = floor; i < line.size(); ++i)
    if (line[i] == ' ' && i > floor && line[i - 1] != ' ')
      gaps.push_back({i});
  const int32_t extra = target - columns;
  if (gaps.empty() || extra <= 0)
    return std::string(line);
  const int32_t count = static_cast<int32_t>(gaps.size());
  const int32_t each = extra / count;
  const int32_t longer = extra % count; // the rightmost gaps take one more
  std::string out;
  out.reserve(line.size() + static_cast<size_t>(extra));
  size_t from = 0;
  for (int32_t g = 0; g < count; ++g) {
    const size_t at = gaps[static_cast<size_t>(g)].at;
    out.append(line, from, at - from);
    out.append(static_cast<size_t>(each + (g >= count - longer ? 1 : 0)), ' ');
    from = at;
  }
  out.append(line, from);
  return out;
}

std::vector<std::string> FillWords(std::string_view text, int32_t width) {
  std::vector<std::string> lines;
  std::string line;
  int32_t lineColumns = 0;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ')
      ++i;
    const size_t end = std::min(text.find(' ', i), text.size());
    std::string_view word = text.substr(i, end - i);
    i = end;
    while (!word.empty()) {
      const int32_t wordColumns = ColumnsOf(word);
      if (lineColumns > 0 && lineColumns + 1 + wordColumns <= width) {
        line += ' ';
        line += word;
        lineColumns += 1 + wordColumns;
        break;
      }
      if (lineColumns > 0) {
        lines.push_back(std::move(line));
        line.clear();
        lineColumns = 0;
      }
      const size_t take = wordColumns > width ? BytesOfColumns(word, width) : word.size();
      line.assign(word.substr(0, take));
      lineColumns = ColumnsOf(line);
      word.remove_prefix(take);
      if (!word.empty()) {
        lines.push_back(std::move(line));
        line.clear();
        lineColumns = 0;
      }
    }
  }
  if (lineColumns > 0)
    lines.push_back(std::move(line));
  return lines;
}

} // namespace ewphost
