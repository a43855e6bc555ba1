#include "host/core/output_target.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "host/core/file_identity.h"
#include "host/core/system_error.h"
#include "host/core/utf8_path.h"

namespace ewphost {

namespace {

constexpr const char *kIsDirectory = "is a directory";

#if !defined(_WIN32)

// As many links as the system itself follows before it gives up.
constexpr int kMaxLinkHops = 40;

std::string ParentOf(const std::string &path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// /dev/stdout, /dev/fd/N and /proc/self/fd/N are links only in name: they
// stand for a descriptor the program already has, whatever the file behind
// it. Replacing that file would pull it from under the descriptor.
bool IsDescriptorLink(const std::string &link) {
  std::unique_ptr<char, decltype(&std::free)> dir(realpath(ParentOf(link).c_str(), nullptr),
                                                  &std::free);
  return dir && std::strncmp(dir.get(), "/proc/", 6) == 0;
}

bool ReadLink(const std::string &link, std::string *into) {
  std::string buffer(PATH_MAX, '\0');
  for (;;) {
    const ssize_t n = readlink(link.c_str(), buffer.data(), buffer.size());
    if (n < 0)
      return false;
    if (static_cast<size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<size_t>(n));
      break;
    }
    buffer.resize(buffer.size() * 2);
  }
  *into = buffer[0] == '/' ? buffer : ParentOf(link) + "/" + buffer;
  return true;
}

#endif

#if defined(_WIN32)

constexpr std::wstring_view kLongPrefix = L"\\\\?\\";
constexpr std::wstring_view kLongUncPrefix = L"\\\\?\\UNC\\";

// The path of an open file, links followed, in the form a user writes it.
std::optional<std::string> FinalPath(HANDLE handle) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                              FILE_NAME_NORMALIZED);
    if (n == 0)
      return std::nullopt;
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(n);
  }
  if (path.starts_with(kLongUncPrefix))
    path = L"\\\\" + path.substr(kLongUncPrefix.size());
  else if (path.starts_with(kLongPrefix) && path.size() > kLongPrefix.size() + 1 &&
           path[kLongPrefix.size() + 1] == L':')
    path.erase(0, kLongPrefix.size());
  return Narrow(path);
}

#endif

} // namespace

#if defined(_WIN32)

bool InspectOutput(const std::string &destination, OutputTarget *target, std::string *error) {
  const std::wstring wide = Widen(destination);
  *target = OutputTarget{};
  target->path = destination;
  constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE handle = CreateFileW(wide.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
      return true; // a new file; a missing folder shows when it is created
    // A console (CON) opens only for reading or writing.
    handle = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      SetLastError(code);
      *error = LastSystemError();
      return false;
    }
  }
  BY_HANDLE_FILE_INFORMATION info;
  bool ok = true;
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    target->kind = OutputTarget::Kind::Other;
  } else if (!GetFileInformationByHandle(handle, &info)) {
    *error = LastSystemError();
    ok = false;
  } else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    *error = kIsDirectory;
    ok = false;
  } else {
    target->kind = OutputTarget::Kind::Regular;
    target->links = info.nNumberOfLinks;
    target->mode = info.dwFileAttributes;
    // The name the file has where it lies: a link (which Wine does not
    // always show as one) is followed, so that its target is replaced.
    if (std::optional<std::string> final = FinalPath(handle))
      target->path = *final;
    else {
      *error = LastSystemError();
      ok = false;
    }
  }
  CloseHandle(handle);
  return ok;
}

#else

bool InspectOutput(const std::string &destination, OutputTarget *target, std::string *error) {
  *target = OutputTarget{};
  std::string path = destination;
  for (int hop = 0;; ++hop) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
      if (errno != ENOENT && errno != ENOTDIR) {
        *error = LastSystemError();
        return false;
      }
      // A new file (perhaps at the end of a dangling link); a folder that
      // is missing, or is no folder, shows when the file is created.
      target->path = path;
      return true;
    }
    if (S_ISLNK(st.st_mode)) {
      if (IsDescriptorLink(path)) {
        target->kind = OutputTarget::Kind::Other;
        target->path = destination;
        return true;
      }
      if (hop == kMaxLinkHops) {
        *error = std::strerror(ELOOP);
        return false;
      }
      if (!ReadLink(path, &path)) {
        *error = LastSystemError();
        return false;
      }
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      *error = kIsDirectory;
      return false;
    }
    if (!S_ISREG(st.st_mode)) {
      target->kind = OutputTarget::Kind::Other;
      target->path = destination;
      return true;
    }
    target->kind = OutputTarget::Kind::Regular;
    target->path = path;
    target->links = static_cast<uint32_t>(st.st_nlink);
    target->mode = static_cast<uint32_t>(st.st_mode & 07777);
    target->owner = static_cast<uint32_t>(st.st_uid);
    target->group = static_cast<uint32_t>(st.st_gid);
    return true;
  }
}

#endif

namespace {

// A name not there yet as one place, however it is spelt: "out/x.txt" and
// "./out/x.txt" are one file to be.
std::string PlaceOf(const std::string &path) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(PathFromUtf8(path), ec);
  return ec ? path : Utf8FromPath(absolute.lexically_normal());
}

} // namespace

bool SameOutput(const std::string &a, const std::string &b) {
  OutputTarget first, second;
  std::string ignored;
  if (!InspectOutput(a, &first, &ignored) || !InspectOutput(b, &second, &ignored) ||
      first.kind != second.kind)
    return false;
  switch (first.kind) {
  case OutputTarget::Kind::New:
    return FileNameKey(PlaceOf(first.path)) == FileNameKey(PlaceOf(second.path));
  case OutputTarget::Kind::Regular: {
    const std::optional<FileIdentity> one = RegularFileIdentity(first.path);
    const std::optional<FileIdentity> two = RegularFileIdentity(second.path);
    return one && two && one->SameFileAs(*two);
  }
  case OutputTarget::Kind::Other:
    return false;
  }
  return false;
}

} // namespace ewphost
