#include "host/core/utf8_path.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace ewphost {

#if defined(_WIN32)

std::wstring Widen(const std::string &utf8) {
  if (utf8.empty())
    return {};
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  return wide;
}

std::FILE *OpenUtf8(const std::string &path, const char *mode) {
  return _wfopen(Widen(path).c_str(), Widen(mode).c_str());
}

#else

std::FILE *OpenUtf8(const std::string &path, const char *mode) {
  return std::fopen(path.c_str(), mode);
}

#endif

} // namespace ewphost
