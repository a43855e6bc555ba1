// An output sink that passes everything on and keeps the count and the
// SHA-256 of what went through, so that a report can state what was written
// without reading the output back.
#pragma once

#include <cstdint>
#include <string>

#include "host/core/sha256.h"
#include "host/convert/writer.h"

namespace ewphost {

class DigestSink : public OutputSink {
public:
  explicit DigestSink(OutputSink &next) : next_(next) {}
  void Write(std::string_view bytes) override {
    sha_.Update(bytes);
    bytes_ += bytes.size();
    next_.Write(bytes);
  }
  uint64_t bytes() const { return bytes_; }
  // The digest of everything written; call once, at the end.
  std::string FinishHex() { return Sha256::Hex(sha_.Finish()); }

private:
  OutputSink &next_;
  Sha256 sha_;
  uint64_t bytes_ = 0;
};

} // namespace ewphost
