#include "host/convert/output_sink.h"

#include <cerrno>
#include <cstring>

namespace ewphost {

char *OutputSink::Room(size_t most) {
  if (room_.size() < most)
    room_.resize(most);
  return room_.data();
}

void OutputSink::Wrote(size_t count) { Write(std::string_view(room_.data(), count)); }

FileSink::FileSink(std::FILE *stream)
    : stream_(stream), pending_(new char[kChunkBytes]) {}

void FileSink::Write(std::string_view bytes) {
  // A line or less at a time: what fits in the chunk, short of filling it,
  // is gathered without a stack frame, the copy a tail call.
  const size_t at = pendingBytes_;
  if (bytes.size() >= kChunkBytes - at) [[unlikely]] {
    WriteAtTheBound(bytes);
    return;
  }
  pendingBytes_ = at + bytes.size();
  if (!bytes.empty()) // an empty view's data may be null, which memcpy must not get
    std::memcpy(pending_.get() + at, bytes.data(), bytes.size());
}

char *FileSink::Room(size_t most) {
  // As Write gathers bytes that fit short of filling the chunk; the rest is
  // apart, so that this needs no stack frame.
  if (most >= kChunkBytes - pendingBytes_) [[unlikely]]
    return RoomAtTheBound(most);
  lentChunk_ = true;
  return pending_.get() + pendingBytes_;
}

char *FileSink::RoomAtTheBound(size_t most) {
  lentChunk_ = most < kChunkBytes;
  if (!lentChunk_)
    return OutputSink::Room(most);
  WriteOut(std::string_view(pending_.get(), pendingBytes_));
  pendingBytes_ = 0;
  return pending_.get();
}

void FileSink::Wrote(size_t count) {
  if (lentChunk_)
    pendingBytes_ += count;
  else
    OutputSink::Wrote(count);
}

void FileSink::WriteAtTheBound(std::string_view bytes) {
  if (pendingBytes_ + bytes.size() > kChunkBytes) {
    WriteOut(std::string_view(pending_.get(), pendingBytes_));
    pendingBytes_ = 0;
  }
  if (bytes.size() >= kChunkBytes) {
    WriteOut(bytes);
    return;
  }
  if (!bytes.empty()) // an empty view's data may be null, which memcpy must not get
    std::memcpy(pending_.get() + pendingBytes_, bytes.data(), bytes.size());
  pendingBytes_ += bytes.size();
}

void FileSink::WriteOut(std::string_view bytes) {
  if (failed_ || bytes.empty())
    return;
  if (std::fwrite(bytes.data(), 1, bytes.size(), stream_) != bytes.size())
    Fail();
}

void FileSink::Fail() {
  if (!failed_)
    failure_ = errno;
  failed_ = true;
}

bool FileSink::Finish() {
  WriteOut(std::string_view(pending_.get(), pendingBytes_));
  pendingBytes_ = 0;
  if (std::fflush(stream_) != 0 || std::ferror(stream_))
    Fail();
  return !failed_;
}

} // namespace ewphost
