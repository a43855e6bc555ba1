/*
 * Chooses the path of the filter library: the option first, then the environment, then a search
 * around the running program's own folder. The path returned is not guaranteed to exist.
 */
#include "tools/ewpconv/filter_path.h"

#include <cstdlib>
#include <filesystem>
#include <optional>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "tools/ewpconv/common.h"

#ifndef EWPCONV_INSTALL_LIBDIR
#define EWPCONV_INSTALL_LIBDIR "lib"
#endif

namespace ewpconv {

namespace {

constexpr const char *kLibraryEnv = "EWPFILTER_LIBRARY";
#if defined(_WIN32)
constexpr const char *kLibraryNames[] = {"ewpfilter.dll"};
#else
constexpr const char *kLibraryNames[] = {"libewpfilter.so", "libewpfilter.so.1"};
#endif

std::optional<std::filesystem::path> ProgramDirectory() {
#if defined(_WIN32)
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0)
      return std::nullopt;
    // A path that does not fit is cut off and n equals the buffer size, so only a smaller n is a
    // whole path; otherwise the buffer doubles, 260 to 520 characters, and the call is repeated.
    if (n < buffer.size()) {
      buffer.resize(n);
      break;
    }
    buffer.resize(buffer.size() * 2);
  }
  return std::filesystem::path(buffer).parent_path();
#else
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec)
    return std::nullopt;
  return self.parent_path();
#endif
}

} // namespace

std::string FilterPath(const Options &o) {
  if (o.filter)
    return *o.filter;
  // A variable set to nothing counts as unset.
  if (const char *env = std::getenv(kLibraryEnv); env && *env)
    return env;
  const std::optional<std::filesystem::path> dir = ProgramDirectory();
  if (!dir)
    return kLibraryNames[0];
  // For /opt/bin with the default "lib", this tries /opt/bin, then /opt/bin/../lib; an absolute
  // EWPCONV_INSTALL_LIBDIR replaces the whole prefix.
  for (const std::filesystem::path &place : {*dir, *dir / ".." / EWPCONV_INSTALL_LIBDIR}) {
    for (const char *name : kLibraryNames) {
      std::error_code ec;
      const std::filesystem::path candidate = place / name;
      if (std::filesystem::exists(candidate, ec))
        return Utf8Of(candidate);
    }
  }
  return Utf8Of(*dir / kLibraryNames[0]);
}

} // namespace ewpconv
