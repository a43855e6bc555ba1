/*
 * Carries file names and program arguments between the host's UTF-8 and the form the system takes.
 * On Windows they pass through Widen and Narrow; elsewhere the bytes go through as they are. The
 * path functions use char8_t strings, which std::filesystem reads as UTF-8 on every platform.
 */
#include "host/core/utf8_path.h"

#if defined(_WIN32)
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>
#endif

namespace ewphost {

#if defined(_WIN32)

std::wstring Widen(const std::string &utf8) {
  // The Windows call takes a length of 0 for an error.
  if (utf8.empty())
    return {};
  // This call only counts. With the length given, no terminating null is counted, so n is the
  // exact size of the result.
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  return wide;
}

std::string Narrow(const std::wstring &wide) {
  if (wide.empty())
    return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                    nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n,
                      nullptr, nullptr);
  return utf8;
}

std::FILE *OpenUtf8(const std::string &path, const char *mode) {
  return _wfopen(Widen(path).c_str(), Widen(mode).c_str());
}

std::vector<std::string> Utf8Arguments(int, char **) {
  std::vector<std::string> args;
  int count = 0;
  wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count);
  for (int i = 1; wide && i < count; ++i)
    args.push_back(Narrow(wide[i]));
  // One block holds both the pointers and the strings, so one call frees them all; a null from a
  // failed split does no harm.
  LocalFree(wide);
  return args;
}

#else

std::FILE *OpenUtf8(const std::string &path, const char *mode) {
  return std::fopen(path.c_str(), mode);
}

std::vector<std::string> Utf8Arguments(int argc, char **argv) {
  // With an argc of 0 there is no name to skip, and argv + 1 would lie past the end.
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

#endif

std::filesystem::path PathFromUtf8(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8FromPath(const std::filesystem::path &path) {
  const std::u8string s = path.u8string();
  return std::string(s.begin(), s.end());
}

} // namespace ewphost
