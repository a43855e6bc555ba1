#include "host/document/record_walk.h"

#include <optional>

namespace ewphost {
namespace {

constexpr uint8_t kMarker = 0xFF;
constexpr uint8_t kSkipFlag = 0x01;       // a marked header of a record to pass over
constexpr uint8_t kLongLengthFlag = 0x08; // its length has a high byte
constexpr uint8_t kNoCountFlags = 0x26;   // flags that leave out the text-count byte
constexpr uint8_t kNoCountAtMaxFlag = 0x02;
constexpr uint8_t kMaxLengthByte = 255;
constexpr int32_t kMaxLengthWithCount = 254;

enum class LastMarked : uint8_t { None, Line, Skip };

class Walker {
public:
  explicit Walker(std::FILE *stream) : in_(stream) {}

  RecordWalk Run() {
    RecordWalk walk;
    for (;;) {
      const int b0 = Get();
      if (b0 == EOF) {
        walk.brokeOff = true;
        return walk;
      }
      bool endOfText = false;
      const std::optional<int32_t> body = Header(static_cast<uint8_t>(b0), &endOfText);
      if (endOfText) {
        walk.endOfText = true;
        return walk;
      }
      ++walk.records;
      if (!body || !Skip(*body)) {
        walk.brokeOff = true;
        return walk;
      }
    }
  }

private:
  int Get() { return std::fgetc(in_); }
  void PutBack(int c) {
    if (c != EOF)
      std::ungetc(c, in_);
  }

  bool Skip(int32_t n) {
    for (int32_t i = 0; i < n; ++i)
      if (Get() == EOF)
        return false;
    return true;
  }

  static bool HasCount(uint8_t flags, int length) {
    return flags != 0 && (flags & kNoCountFlags) == 0 && length != 0;
  }

  // Lengths are signed 16-bit values: one of 0x8000 or more has no body.
  static int32_t Signed16(int32_t v) {
    const auto s = static_cast<int16_t>(static_cast<uint16_t>(v));
    return s > 0 ? s : 0;
  }

  std::optional<int32_t> LineLength(uint8_t flags, int length) {
    if (!HasCount(flags, length))
      return length;
    if (Get() == EOF)
      return std::nullopt;
    return length - 1;
  }

  std::optional<int32_t> SkipLength(uint8_t low) {
    int32_t length = low;
    if (lineFlags_ & kLongLengthFlag) {
      const int high = Get();
      if (high == EOF)
        return std::nullopt;
      length += high << 8;
    }
    return Signed16(length);
  }

  // Reads the rest of a header that began with b0; the body's length.
  std::optional<int32_t> Header(uint8_t b0, bool *endOfText) {
    const int b1 = Get();
    if (b1 != kMarker && last_ != LastMarked::None) {
      PutBack(b1); // a continuation header: the length alone
      return last_ == LastMarked::Skip ? SkipLength(b0) : LineLength(lineFlags_, b0);
    }
    lineFlags_ = b0;
    if (b1 != kMarker) {
      PutBack(b1); // a plain header: flags and length in one byte
      return b0;
    }
    const int length = Get();
    if (length == EOF)
      return std::nullopt;
    if (b0 & kSkipFlag) {
      last_ = LastMarked::Skip;
      return SkipLength(static_cast<uint8_t>(length));
    }
    last_ = LastMarked::Line;
    if (length != kMaxLengthByte)
      return LineLength(b0, length);
    const int next = Get();
    if (next == kMarker) {
      *endOfText = true;
      return 0;
    }
    if (next == EOF)
      return std::nullopt;
    if (b0 & kNoCountAtMaxFlag) {
      PutBack(next);
      return kMaxLengthByte;
    }
    return kMaxLengthWithCount;
  }

  std::FILE *in_;
  LastMarked last_ = LastMarked::None;
  uint8_t lineFlags_ = 0;
};

} // namespace

RecordWalk WalkRecords(std::FILE *stream, uint32_t firstRecord) {
  if (std::fseek(stream, static_cast<long>(firstRecord), SEEK_SET) != 0) {
    RecordWalk walk;
    walk.brokeOff = true;
    return walk;
  }
  return Walker(stream).Run();
}

} // namespace ewphost
