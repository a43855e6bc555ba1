#include "host/convert/output_sink.h"

#include <cerrno>

namespace ewphost {

FileSink::FileSink(std::FILE *stream) : stream_(stream) { pending_.reserve(kChunkBytes); }

void FileSink::Write(std::string_view bytes) {
  if (pending_.size() + bytes.size() > kChunkBytes) {
    WriteOut(pending_);
    pending_.clear();
  }
  if (bytes.size() >= kChunkBytes)
    WriteOut(bytes);
  else
    pending_.append(bytes);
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
  WriteOut(pending_);
  pending_.clear();
  if (std::fflush(stream_) != 0 || std::ferror(stream_))
    Fail();
  return !failed_;
}

} // namespace ewphost
