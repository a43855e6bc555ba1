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
  // Writes what is gathered and flushes; false when this or any earlier
  // write failed.
  bool Finish();
  bool failed() const { return failed_; }
  // The errno of the first failed write (0 when the C library gave none):
  // later calls, and a flush that fails again, must not hide the reason.
  int failure() const { return failure_; }

private:
  // Write for bytes that fill the chunk or more.
  [[gnu::noinline]] void WriteAtTheBound(std::string_view bytes);
  void WriteOut(std::string_view bytes);
  void Fail();

  std::FILE *stream_;
  // What is gathered: the first pendingBytes_ of a buffer of kChunkBytes.
  std::unique_ptr<char[]> pending_;
  size_t pendingBytes_ = 0;
  bool failed_ = false;
  int failure_ = 0;
};

} // namespace ewphost
