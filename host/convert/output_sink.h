// Where a writer's output goes.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace ewphost {

class OutputSink {
public:
  virtual ~OutputSink() = default;
  virtual void Write(std::string_view bytes) = 0;
  // Room for up to `most` bytes, made in place and then written by
  // Wrote(count), `count` at most `most`, with nothing written between the
  // two: a sink that gathers what it is given lends its own room, so that
  // what is made there is not made elsewhere and copied; any other lends a
  // buffer, which Wrote writes.
  virtual char *Room(size_t most);
  virtual void Wrote(size_t count);

private:
  std::string room_;
};

// Appends to a string (tests, and buffers).
class StringSink : public OutputSink {
public:
  void Write(std::string_view bytes) override { text_.append(bytes); }
  const std::string &text() const { return text_; }
  std::string Take() { return std::move(text_); }

private:
  std::string text_;
};

// Writes to a C stream; remembers whether any write failed. Writers hand on
// many small pieces (a line end, the spaces of a tab), so they are gathered
// and written in chunks of kChunkBytes; Finish writes the rest.
class FileSink : public OutputSink {
public:
  static constexpr size_t kChunkBytes = 256 * 1024;

  explicit FileSink(std::FILE *stream);
  void Write(std::string_view bytes) override;
  char *Room(size_t most) override;
  void Wrote(size_t count) override;
  // Writes what is gathered and flushes; false when this or any earlier
  // write failed.
  bool Finish();
  bool failed() const { return failed_; }
  // The errno of the first failed write (0 when the C library gave none):
  // later calls, and a flush that fails again, must not hide the reason.
  int failure() const { return failure_; }

private:
  // Write for bytes that fill the chunk or more, and Room for room that would.
  [[gnu::noinline]] void WriteAtTheBound(std::string_view bytes);
  [[gnu::noinline]] char *RoomAtTheBound(size_t most);
  void WriteOut(std::string_view bytes);
  void Fail();

  std::FILE *stream_;
  // What is gathered: the first pendingBytes_ of a buffer of kChunkBytes.
  std::unique_ptr<char[]> pending_;
  size_t pendingBytes_ = 0;
  bool lentChunk_ = false; // the last Room was in the chunk
  bool failed_ = false;
  int failure_ = 0;
};

} // namespace ewphost
