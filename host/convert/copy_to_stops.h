// Text written as a format writes it, where nearly every byte stands for
// itself: the bytes between those the format writes otherwise are copied
// sixteen at a time. The Markdown and JSON writers take their plain lines
// this way, each with its own stops.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "host/core/byte_blocks.h"
#include "host/core/charset.h"
#include "host/core/utf8.h"

namespace ewphost {

// Where a stop's writing left the text (the index of what follows it) and
// the output (the end of what it wrote): returned whole, in two registers,
// so that neither is kept in memory across the loop.
struct StopEnd {
  size_t i;
  char *p;
};

// The character that begins at text[at], a byte that is not ASCII, written
// at `p` as it is where it is well-formed; otherwise the byte is one
// character, U+FFFD, as a writer reads it.
inline StopEnd PutUtf8At(std::string_view text, size_t at, char *p) {
  size_t pos = at;
  if (!DecodeUtf8(text, &pos))
    return {at + 1, EncodeUtf8(kReplacementChar, p)};
  // Most are two bytes (a block's last lead, whose byte after it the block
  // did not see): stored as they are, without a call.
  const size_t length = pos - at;
  if (length == 2)
    std::memcpy(p, text.data() + at, 2);
  else
    std::memcpy(p, text.data() + at, length);
  return {pos, p + length};
}

// Every byte value a format stops at, to write what begins there itself.
using ByteStops = std::array<bool, 0x100>;

// Bytes [from, to) of `text`, at whole characters, written at `p`; returns
// the end of what was written. A byte of `stops` goes to `putStop(text, i,
// p)`, which writes what begins at text[i] and returns where it ended (the
// text's index at `to` at most); every other byte is copied.
// `blockStops(block)` gives the stops among a block's sixteen bytes, a bit
// a lane (lane 0 the lowest): it may leave out stops that `putStop` would
// only copy, so that the blocks pass over them. A block is stored as it is,
// and again after each stop in it, the bytes from the stop on to be stored
// over: `p` needs room for a block past what is written while a block is
// left to read.
template <class BlockStops, class PutStop>
char *CopyToStops(std::string_view text, size_t from, size_t to, char *p, const ByteStops &stops,
                  BlockStops blockStops, PutStop putStop) {
  const char *const bytes = text.data();
  size_t i = from;
  if (to - from >= kBlockBytes) {
    // On a cursor against the last block's start, not on what is left.
    const char *at = bytes + from;
    const char *const lastBlock = bytes + to - kBlockBytes;
    for (;;) {
      Bytes16 v;
      uint32_t found = 0;
      for (; at <= lastBlock; at += kBlockBytes, p += kBlockBytes) {
        LoadBlock(at, v);
        std::memcpy(p, &v, sizeof v);
        found = blockStops(v);
        if (found != 0)
          break;
      }
      if (found == 0)
        break;
      // Past a stop the block is stored again, from a copy with room after
      // it (the text may end with the block): what lands past the copy's
      // sixteen bytes, zeros, is stored over, or is past the end.
      alignas(kBlockBytes) std::array<char, 2 * kBlockBytes> block;
      std::memcpy(block.data(), &v, sizeof v);
      std::memset(block.data() + kBlockBytes, 0, kBlockBytes);
      const auto base = static_cast<size_t>(at - bytes);
      auto stop = static_cast<size_t>(std::countr_zero(found));
      p += stop;
      size_t taken;
      for (;;) {
        const StopEnd end = putStop(text, base + stop, p);
        p = end.p;
        // A stop may take bytes up to and past the block's end.
        taken = end.i - base;
        found = taken < kBlockBytes ? found & (~uint32_t{0} << taken) : 0;
        if (found == 0)
          break;
        stop = static_cast<size_t>(std::countr_zero(found));
        std::memcpy(p, block.data() + taken, kBlockBytes);
        p += stop - taken;
      }
      if (taken < kBlockBytes) {
        std::memcpy(p, block.data() + taken, kBlockBytes);
        p += kBlockBytes - taken;
        taken = kBlockBytes;
      }
      at += taken;
    }
    i = static_cast<size_t>(at - bytes);
  }
  // Fewer than a block left: a byte at a time.
  while (i < to) {
    while (i < to && !stops[static_cast<uint8_t>(bytes[i])])
      *p++ = bytes[i++];
    if (i < to) {
      const StopEnd end = putStop(text, i, p);
      i = end.i;
      p = end.p;
    }
  }
  return p;
}

} // namespace ewphost
