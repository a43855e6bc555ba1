#include "host/convert/writer.h"

#include "host/core/attributes.h"

namespace ewphost {

int AttributeSet::Count() const {
  int count = 0;
  for (const AttributeInfo &info : kAttributes)
    count += Has(info.attribute) ? 1 : 0;
  return count;
}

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
    failed_ = true;
}

bool FileSink::Finish() {
  WriteOut(pending_);
  pending_.clear();
  if (std::fflush(stream_) != 0 || std::ferror(stream_))
    failed_ = true;
  return !failed_;
}

} // namespace ewphost
