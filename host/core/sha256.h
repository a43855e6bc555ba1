// SHA-256, for the checksums of a batch report: an archivist keeps them
// beside the converted files to show later that neither side has changed.
// Small and self-contained so that both builds have it without a library.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace ewphost {

class Sha256 {
public:
  static constexpr size_t kDigestBytes = 32;
  using Digest = std::array<uint8_t, kDigestBytes>;

  Sha256();
  void Update(const void *data, size_t size);
  void Update(std::string_view bytes) { Update(bytes.data(), bytes.size()); }
  // Ends the message; the object then starts over.
  Digest Finish();

  // The digest as 64 lower-case hexadecimal digits.
  static std::string Hex(const Digest &digest);

private:
  static constexpr size_t kBlockBytes = 64;
  void Reset();
  void Block(const uint8_t *block);

  std::array<uint32_t, 8> state_;
  std::array<uint8_t, kBlockBytes> buffer_;
  size_t buffered_ = 0;
  uint64_t totalBytes_ = 0;
};

// The hexadecimal digest of what is left to read in `stream`, and its size;
// false with the reason in *error on a read error.
bool HashStream(std::FILE *stream, std::string *hex, uint64_t *size, std::string *error);

// The hexadecimal digest of the file at the UTF-8 `path` and its size;
// false with the reason in *error when it cannot be read.
bool HashFile(const std::string &path, std::string *hex, uint64_t *size, std::string *error);

} // namespace ewphost
