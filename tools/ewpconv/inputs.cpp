#include "tools/ewpconv/inputs.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

#include "host/document/record_walk.h"
#include "tools/ewpconv/common.h"

namespace ewpconv {

using ewphost::StdioFile;

namespace {

// The buffer an input is read through. The filter asks for a few KiB at a
// time, and the document check reads the whole file before it: through the
// C library's buffer of a few KiB that is a system call every few KiB. The
// check's reads, as long as its own, pass the buffer by.
constexpr size_t kInputBufferBytes = ewphost::kWalkReadBytes;

#if defined(_WIN32)
// A scratch file in the temporary directory, deleted when closed.
std::FILE *OpenScratchFile() {
  wchar_t dir[MAX_PATH + 1];
  wchar_t name[MAX_PATH + 1];
  if (GetTempPathW(MAX_PATH + 1, dir) == 0 || GetTempFileNameW(dir, L"ewp", 0, name) == 0)
    return nullptr;
  return _wfopen(name, L"w+bTD");
}
#else
std::FILE *OpenScratchFile() { return std::tmpfile(); }
#endif

// The filter seeks in its input, which a pipe cannot do: standard input is
// copied, chunk by chunk, into a scratch file first.
std::unique_ptr<StdioFile> SpoolStandardInput(std::string *error) {
#if defined(_WIN32)
  _setmode(_fileno(stdin), _O_BINARY);
#endif
  std::FILE *scratch = OpenScratchFile();
  if (!scratch) {
    *error = std::string("cannot make a scratch file: ") + std::strerror(errno);
    return nullptr;
  }
  auto file = std::make_unique<StdioFile>(scratch, true, kInputBufferBytes);
  std::vector<char> chunk(kCopyChunk);
  for (;;) {
    const size_t n = std::fread(chunk.data(), 1, chunk.size(), stdin);
    if (n > 0 && std::fwrite(chunk.data(), 1, n, scratch) != n) {
      *error = std::string("cannot write a scratch file: ") + std::strerror(errno);
      return nullptr;
    }
    if (n < chunk.size())
      break;
  }
  if (std::ferror(stdin)) {
    *error = "cannot read standard input";
    return nullptr;
  }
  if (std::fflush(scratch) != 0 || std::fseek(scratch, 0, SEEK_SET) != 0) {
    *error = std::string("cannot rewind a scratch file: ") + std::strerror(errno);
    return nullptr;
  }
  return file;
}

} // namespace

std::unique_ptr<StdioFile> OpenInput(const std::string &input, std::string *error) {
  if (input == kStdinName)
    return SpoolStandardInput(error);
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(PathOf(input), ec);
  if (std::filesystem::is_directory(status)) {
    *error = "is a directory";
    return nullptr;
  }
  // Opening a FIFO waits for a writer, and what comes through it cannot be
  // read again from its start as the filter does: standard input can.
  if (std::filesystem::is_fifo(status) || std::filesystem::is_socket(status)) {
    *error = "is a pipe or socket, which cannot be read again from its start; give it as - "
             "(standard input)";
    return nullptr;
  }
  std::string reason;
  std::unique_ptr<StdioFile> file = StdioFile::Open(input, &reason, kInputBufferBytes);
  if (!file)
    *error = reason.empty() ? "cannot open" : reason;
  return file;
}

std::string TitleOf(const std::string &input) {
  if (input == kStdinName)
    return kStdinTitle;
  return Utf8Of(PathOf(input).filename());
}

} // namespace ewpconv
