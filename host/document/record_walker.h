// The record walk of record_walk.h with the visitor's type known, so that a
// visitor that looks at every record (the document check) is called
// directly, its calls inlined into the walk. Only the walk's own sources and
// the check include this.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <type_traits>
#include <vector>

#include "host/core/read_buffer.h"
#include "host/core/stream_position.h"
#include "host/document/record_layout.h"
#include "host/document/record_walk.h"

namespace ewphost::record_walk {

inline constexpr int kEnd = -1;

enum class LastMarked : uint8_t { None, Line, Skip };

// Where the walk stands in the chunk it reads, and what the last marked
// header left for the continuation headers after it. The walk keeps it in a
// local of its own, and so in registers, rather than in the input or the
// walker, which every store the visitor makes might change as far as the
// compiler knows.
struct Cursor {
  const uint8_t *next = nullptr;
  const uint8_t *end = nullptr;
  LastMarked last = LastMarked::None;
  uint8_t lineFlags = 0; // of the last marked header
};

// The walk's bytes, a chunk at a time: all of a file in memory, or what a C
// stream gives. Reading through a buffer of our own keeps the walk of a large
// file at memory speed. Every chunk is followed by kTextReadAhead bytes that
// may be read: a buffer of ours has room for them after the chunk, and a file
// in memory is given in two chunks, all but its last kTextReadAhead bytes
// where they lie, then those copied into a buffer of ours.
class Input {
public:
  Input(std::span<const uint8_t> file, uint64_t start)
      : base_(std::min<uint64_t>(start, file.size())) {
    const size_t split = file.size() - std::min(file.size(), kTextReadAhead);
    const auto from = static_cast<size_t>(base_);
    chunk_ = file.subspan(from, from < split ? split - from : 0);
    tail_ = file.subspan(from + chunk_.size());
  }
  Input(std::FILE *stream, uint64_t start)
      : stream_(stream), base_(start), buffer_(MakeReadBuffer(kWalkReadBytes + kTextReadAhead)) {
    std::fill_n(buffer_.get() + kWalkReadBytes, kTextReadAhead, 0);
  }
  Input(const Input &) = delete;
  Input &operator=(const Input &) = delete;

  // The cursor at the walk's start.
  Cursor Start() const { return {chunk_.data(), chunk_.data() + chunk_.size()}; }

  // The position in the file of `at`, a place in the chunk or its end.
  uint64_t Position(const uint8_t *at) const {
    return base_ + static_cast<uint64_t>(at - chunk_.data());
  }

  // A new chunk after the one read through; empty at the end of the data.
  // A chunk ends where the file's blocks of its size do: once the first one
  // has brought the reading to such an end, a C library whose buffer divides
  // the size reads the next ones into ours directly, not through its own.
  std::span<const uint8_t> Next() {
    const uint64_t at = base_ + chunk_.size();
    size_t n = 0;
    if (stream_) {
      n = std::fread(buffer_.get(), 1, kWalkReadBytes - at % kWalkReadBytes, stream_);
    } else {
      n = tail_.size();
      std::copy(tail_.begin(), tail_.end(), tailCopy_.begin());
      tail_ = {};
    }
    if (n == 0)
      return {};
    base_ = at;
    chunk_ = std::span<const uint8_t>(stream_ ? buffer_.get() : tailCopy_.data(), n);
    return chunk_;
  }

private:
  std::FILE *stream_ = nullptr;
  uint64_t base_; // the position of the chunk's first byte
  ReadBuffer buffer_; // kWalkReadBytes and the bytes after them, when reading a stream
  std::span<const uint8_t> chunk_;
  std::span<const uint8_t> tail_; // of a file in memory, until it is copied
  std::array<uint8_t, 2 * kTextReadAhead> tailCopy_{};
};

enum class HeaderEnd : uint8_t { Whole, EndOfText, BrokeOff };

template <class Visitor> class Walker {
public:
  Walker(Input &in, Visitor *visitor) : in_(in), visitor_(visitor) {}

  RecordWalk Run() {
    RecordWalk walk;
    Cursor c = in_.Start();
    Tally tally;
    bool stopped = false;
    Visitor *const visitor = visitor_;
    for (;;) {
      if (!WithinChunk(c, visitor, &tally)) {
        stopped = true;
        break;
      }
      // A record that the chunk's end cuts, or the end-of-text mark.
      tally.lastRecord = in_.Position(c.next);
      RecordHeader header;
      header.offset = tally.lastRecord;
      const HeaderEnd how =
          Header<Within::Data>(c, &header, [](const RecordHeader &) { return HeaderEnd::Whole; });
      if (how != HeaderEnd::Whole) {
        (how == HeaderEnd::EndOfText ? walk.endOfText : walk.brokeOff) = true;
        break;
      }
      ++tally.records;
      if (visitor && !visitor->Record(header)) {
        stopped = true;
        break;
      }
      const bool bodyWhole = Body(c, visitor, header, &stopped);
      if (stopped)
        break;
      if (!bodyWhole) {
        walk.brokeOff = true;
        break;
      }
    }
    walk.records = tally.records;
    walk.lastRecord = tally.lastRecord;
    walk.stopped = stopped;
    walk.end = in_.Position(c.next);
    return walk;
  }

private:
  // The most bytes a header takes: flags, marker, length, and a count, a
  // high byte or the byte after a long length.
  static constexpr size_t kLongestHeader = 4;
  // Where the bytes a header reads are known to lie: inside the chunk (at
  // least kLongestHeader of them left), or anywhere up to the end of the data.
  enum class Within : uint8_t { Chunk, Data };

  struct Tally {
    uint64_t records = 0;
    uint64_t lastRecord = 0;
  };

  // The bytes of a record's body, and of its text, which lies in the body; a
  // negative length (which the visitor is told of) counts as none.
  static size_t BodyBytes(const RecordHeader &h) {
    return static_cast<size_t>(std::max<int32_t>(h.length, 0));
  }
  static size_t TextBytes(const RecordHeader &h) {
    return std::min(BodyBytes(h), static_cast<size_t>(std::max<int32_t>(h.textLength, 0)));
  }

  // Walks the records that lie whole in the chunk from `c` on, header and
  // body, as Run's loop does, with no test for the chunk's end inside a
  // record and no read between them: nothing in the loop calls out, so the
  // walk's state stays in registers. Leaves `c` at the first header that
  // does not lie whole in the chunk, or at the end-of-text mark, for Run to
  // read again; false when the visitor stopped the walk.
  bool WithinChunk(Cursor &c, Visitor *visitor, Tally *tally) {
    // A visitor that can be copied is walked through the chunk as a copy in
    // a local, written back at the end: what it counts then stays in
    // registers, where in memory every store it makes might change it as far
    // as the compiler knows.
    if constexpr (std::is_trivially_copyable_v<Visitor> && !std::is_polymorphic_v<Visitor>) {
      Visitor local = *visitor;
      const bool going = WithinChunkBy(c, &local, tally);
      *visitor = local;
      return going;
    } else {
      return WithinChunkBy(c, visitor, tally);
    }
  }

  // WithinChunk's walk, with the visitor it is given.
  bool WithinChunkBy(Cursor &c, Visitor *visitor, Tally *tally) {
    // The position of a place in the chunk is its address plus this (as
    // unsigned numbers, wrapping): one register and one addition.
    const uint64_t origin = in_.Position(c.next) - reinterpret_cast<uintptr_t>(c.next);
    const auto at = [origin](const uint8_t *p) { return origin + reinterpret_cast<uintptr_t>(p); };
    Cursor d = c;
    uint64_t records = tally->records;
    const uint8_t *last = nullptr; // the last header begun here
    bool going = true;
    while (static_cast<size_t>(d.end - d.next) >= kLongestHeader) {
      const Cursor before = d;
      RecordHeader header;
      // What follows a header read whole: a body that the chunk's end cuts
      // is left to Run, as is the header; otherwise the visitor sees the
      // record, and when it stops the walk the cursor stays after what it saw.
      const HeaderEnd how = Header<Within::Chunk>(d, &header, [&](RecordHeader &h) {
        const size_t body = BodyBytes(h);
        if (body > static_cast<size_t>(d.end - d.next))
          return HeaderEnd::BrokeOff;
        h.offset = at(before.next);
        ++records;
        last = before.next;
        if (visitor) {
          if (!visitor->Record(h)) {
            going = false;
            return HeaderEnd::BrokeOff;
          }
          const size_t text = TextBytes(h);
          if (text > 0 && !visitor->Text(h, std::span<const uint8_t>(d.next, text))) {
            d.next += text;
            going = false;
            return HeaderEnd::BrokeOff;
          }
        }
        d.next += body;
        return HeaderEnd::Whole;
      });
      if (how != HeaderEnd::Whole) {
        if (going)
          d = before;
        break;
      }
    }
    c = d;
    tally->records = records;
    if (last)
      tally->lastRecord = at(last);
    return going;
  }

  // The next byte, or kEnd at the end of the data.
  template <Within W> int Get(Cursor &c) {
    if constexpr (W == Within::Data)
      if (c.next == c.end && !Refill(c))
        return kEnd;
    return *c.next++;
  }

  // Gives back the byte Get has just returned (nothing after the end): the
  // first byte of a chunk can be put back too, which is all Get's callers need.
  static void PutBack(Cursor &c, int b) {
    if (b != kEnd)
      --c.next;
  }

  // Moves the cursor to a new chunk; false at the end of the data.
  bool Refill(Cursor &c) {
    const std::span<const uint8_t> chunk = in_.Next();
    if (chunk.empty())
      return false;
    c.next = chunk.data();
    c.end = chunk.data() + chunk.size();
    return true;
  }

  // Takes up to n bytes, into *into when it is given; how many there were.
  size_t Take(Cursor &c, size_t n, std::vector<uint8_t> *into) {
    size_t taken = 0;
    while (taken < n) {
      if (c.next == c.end && !Refill(c))
        break;
      const size_t k = std::min(n - taken, static_cast<size_t>(c.end - c.next));
      if (into)
        into->insert(into->end(), c.next, c.next + k);
      c.next += k;
      taken += k;
    }
    return taken;
  }

  // Reads the body of `header` through; false when the data run out first.
  bool Body(Cursor &c, Visitor *visitor, const RecordHeader &header, bool *stopped) {
    const size_t body = BodyBytes(header);
    size_t text = 0;
    if (visitor) {
      text = TextBytes(header);
      // Copied only where a chunk ends inside it, or the data do.
      std::span<const uint8_t> bytes;
      if (static_cast<size_t>(c.end - c.next) >= text) {
        bytes = std::span<const uint8_t>(c.next, text);
        c.next += text;
      } else {
        text_.clear();
        const size_t got = Take(c, text, &text_);
        text_.resize(got + kTextReadAhead); // what a visitor may read past the text
        bytes = std::span<const uint8_t>(text_.data(), got);
      }
      const size_t taken = bytes.size();
      if (taken > 0 && !visitor->Text(header, bytes)) {
        *stopped = true;
        return true;
      }
      if (taken < text)
        return false;
    }
    const size_t rest = body - text;
    if (static_cast<size_t>(c.end - c.next) >= rest) {
      c.next += rest;
      return true;
    }
    return Take(c, rest, nullptr) == rest;
  }

  static bool HasCount(uint8_t flags, int length) {
    return flags != 0 && (flags & kFlagsWithoutCount) == 0 && length != 0;
  }

  template <Within W, class Whole>
  HeaderEnd LineLength(Cursor &c, uint8_t flags, int length, RecordHeader *h, const Whole &whole) {
    h->length = h->textLength = length;
    if (!HasCount(flags, length))
      return whole(*h);
    const int count = Get<W>(c);
    if (count == kEnd)
      return HeaderEnd::BrokeOff;
    h->length = length - 1;
    h->textLength = count;
    return whole(*h);
  }

  // Lengths are signed 16-bit values.
  template <Within W, class Whole>
  HeaderEnd SkipLength(Cursor &c, uint8_t low, RecordHeader *h, const Whole &whole) {
    int32_t length = low;
    if (c.lineFlags & kLongLengthBit) {
      const int high = Get<W>(c);
      if (high == kEnd)
        return HeaderEnd::BrokeOff;
      length += high << 8;
    }
    h->skip = true;
    h->length = static_cast<int16_t>(static_cast<uint16_t>(length));
    h->textLength = 0;
    return whole(*h);
  }

  // Reads a header. A header read whole is handed to `whole`, whose answer
  // is Header's: it is called where each form is read, so that what it does
  // with the header is compiled for each form apart, what the form fixes
  // (a length that cannot be negative, a text as long as the body) known.
  template <Within W, class Whole>
  HeaderEnd Header(Cursor &c, RecordHeader *h, const Whole &whole) {
    const int first = Get<W>(c);
    if (first == kEnd)
      return HeaderEnd::BrokeOff;
    const auto b0 = static_cast<uint8_t>(first);
    const int b1 = Get<W>(c);
    if (b1 == kEnd)
      return HeaderEnd::BrokeOff; // whatever form it has, nothing follows
    if (b1 != kMarker && c.last != LastMarked::None) {
      PutBack(c, b1); // a continuation header: the length alone
      h->form = RecordHeader::Form::Continuation;
      h->flags = c.lineFlags;
      return c.last == LastMarked::Skip ? SkipLength<W>(c, b0, h, whole)
                                        : LineLength<W>(c, c.lineFlags, b0, h, whole);
    }
    c.lineFlags = b0;
    h->flags = b0;
    if (b1 != kMarker) {
      PutBack(c, b1); // a plain header: flags and length in one byte
      h->form = RecordHeader::Form::Plain;
      h->length = h->textLength = b0;
      return whole(*h);
    }
    h->form = RecordHeader::Form::Marked;
    const int length = Get<W>(c);
    if (length == kEnd)
      return HeaderEnd::BrokeOff;
    if (b0 & kSkipBit) {
      c.last = LastMarked::Skip;
      return SkipLength<W>(c, static_cast<uint8_t>(length), h, whole);
    }
    c.last = LastMarked::Line;
    if (length != kLongLength)
      return LineLength<W>(c, b0, length, h, whole);
    const int next = Get<W>(c);
    if (next == kMarker)
      return HeaderEnd::EndOfText;
    if (next == kEnd)
      return HeaderEnd::BrokeOff;
    if (b0 & kFlagWithoutCountAtLongLength) {
      PutBack(c, next); // the first body byte
      h->length = h->textLength = kLongLength;
    } else {
      h->length = kLongLengthCounted;
      h->textLength = next;
    }
    return whole(*h);
  }

  Input &in_;
  Visitor *visitor_;
  std::vector<uint8_t> text_;
};

// Walks `stream` (or bytes in memory) from the record header at
// `firstRecord`, as WalkRecords does, calling `visitor` (when not null)
// without a virtual call.
template <class Visitor>
RecordWalk Walk(std::FILE *stream, uint32_t firstRecord, Visitor *visitor) {
  if (SeekStream(stream, firstRecord, SEEK_SET) != 0) {
    RecordWalk walk;
    walk.brokeOff = true;
    walk.lastRecord = walk.end = firstRecord;
    return walk;
  }
  Input in(stream, firstRecord);
  return Walker<Visitor>(in, visitor).Run();
}

template <class Visitor>
RecordWalk Walk(std::span<const uint8_t> file, uint32_t firstRecord, Visitor *visitor) {
  Input in(file, firstRecord);
  return Walker<Visitor>(in, visitor).Run();
}

} // namespace ewphost::record_walk
