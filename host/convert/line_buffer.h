// The text of a line being made, appended to a few bytes at a time (a
// table's cells and the spaces of its tabs): its storage only grows, so that
// an append is a test of the room left and a copy, with no call into the
// string for each.
#pragma once

#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "host/core/byte_words.h"
#include "host/core/charset.h"

namespace ewphost {

// A run of spaces to copy from: it covers most tabs and indents.
inline constexpr size_t kSpaceRunBytes = 128;
inline constexpr std::array<char, kSpaceRunBytes> kSpaceRun = [] {
  std::array<char, kSpaceRunBytes> spaces{};
  spaces.fill(' ');
  return spaces;
}();

class LineBuffer {
public:
  // A few bytes (a table's cell) are stored as one word, into room kept
  // past the line for it, without a call.
  void Append(std::string_view bytes) {
    if (bytes.size() + kWordBytes > storage_.size() - size_)
      Grow(bytes.size() + kWordBytes);
    char *const at = storage_.data() + size_;
    if (bytes.size() <= kWordBytes) {
      const ByteWord word = LoadUpToWord(bytes.data(), bytes.size());
      std::memcpy(at, &word, kWordBytes);
    } else {
      std::memcpy(at, bytes.data(), bytes.size());
    }
    size_ += bytes.size();
  }
  // The UTF-8 of `count` of a document's bytes, read with `table` (as
  // ToUtf8 reads them: readable for kUtf8SlackBytes past them).
  void AppendUtf8Of(const Utf8Table &table, const uint8_t *bytes, size_t count) {
    size_ =
        static_cast<size_t>(ToUtf8(table, bytes, count, RoomForUtf8Of(count)) - storage_.data());
  }
  // A tab's spaces, mostly a few: those are stored as one block of
  // kSpaceBlock, into room kept past the line for it.
  void AppendSpaces(size_t count) {
    if (count + kSpaceBlock > storage_.size() - size_)
      Grow(count + kSpaceBlock);
    char *const at = storage_.data() + size_;
    if (count <= kSpaceBlock)
      std::memcpy(at, kSpaceRun.data(), kSpaceBlock);
    else
      std::memset(at, ' ', count);
    size_ += count;
  }
  // Whether the storage has `bytes` of room past the line, as the stores
  // below need: a word for a word's text, a block for a tab's spaces.
  bool HasRoom(size_t bytes) const { return bytes <= storage_.size() - size_; }
  // Append of a word's text and AppendSpaces of a block's spaces, where
  // HasRoom has said there is room: without a call, so that a caller can
  // do without saving registers.
  // The word's text is given loaded (LoadUpToWord), with its length.
  void AppendLoadedWordUnchecked(ByteWord word, size_t bytes) {
    std::memcpy(storage_.data() + size_, &word, kWordBytes);
    size_ += bytes;
  }
  void AppendSpacesUnchecked(size_t count) {
    std::memcpy(storage_.data() + size_, kSpaceRun.data(), kSpaceBlock);
    size_ += count;
  }
  // Both, the spaces first, where HasRoom(kSpaceBlock + kWordBytes) has
  // said there is room: from one place worked out once, as a store into
  // the storage may be a store into anything, and would have it read again.
  void AppendSpacesAndWordUnchecked(size_t count, ByteWord word, size_t bytes) {
    char *const at = storage_.data() + size_;
    std::memcpy(at, kSpaceRun.data(), kSpaceBlock);
    std::memcpy(at + count, &word, kWordBytes);
    size_ += count + bytes;
  }
  static constexpr size_t kSpaceBlock = 16;

  // Drops the first `count` bytes.
  void EraseFront(size_t count) {
    if (count == 0)
      return;
    std::memmove(storage_.data(), storage_.data() + count, size_ - count);
    size_ -= count;
  }
  void clear() { size_ = 0; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::string_view view() const { return {storage_.data(), size_}; }
  // The bytes held, to be changed in place.
  char *data() { return storage_.data(); }

private:
  static_assert(kSpaceBlock <= kSpaceRunBytes);

  // Where the UTF-8 of `count` bytes goes, with the room ToUtf8 needs.
  char *RoomForUtf8Of(size_t count) {
    const size_t most = kMaxUtf8InPacked * count + kUtf8SlackBytes;
    if (most > storage_.size() - size_)
      Grow(most);
    return storage_.data() + size_;
  }

  // Room for `more` bytes past those held, at least doubling the storage.
  void Grow(size_t more) {
    const size_t doubled = 2 * storage_.size();
    storage_.resize(doubled > size_ + more ? doubled : size_ + more);
  }

  std::string storage_; // its whole size is room; the line is its first size_ bytes
  size_t size_ = 0;
};

} // namespace ewphost
