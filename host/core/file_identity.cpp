/*
 * Works out which file a path or a standard stream reaches, and keeps the identities of the inputs
 * for later comparison. On Windows both lookups end in IdentityOfHandle, elsewhere in
 * IdentityOfStat; either gives no identity for something other than a regular file. InputFiles
 * stores only inputs that have an identity, and its lookups return null when there is nothing to
 * compare or no match.
 */
#include "host/core/file_identity.h"

#include <cstring>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "host/core/utf8_path.h"

namespace ewphost {

namespace {

#if defined(_WIN32)

std::optional<FileIdentity> IdentityOfHandle(HANDLE handle) {
  // Pipes and consoles stop here. A directory can also be a disk handle, so its attribute is
  // tested separately below.
  if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK)
    return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(handle, &info)) {
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      return std::nullopt;
    // The index arrives in two halves: high 1 and low 2 make 0x100000002. The high half is widened
    // first, as a 32-bit value cannot be shifted by 32.
    return FileIdentity{info.dwVolumeSerialNumber,
                        (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  }
  // Wine refuses the call above for a handle inherited from a Unix shell's
  // redirection, and names no volume for it here.
  FILE_ID_INFO id;
  FILE_BASIC_INFO basic;
  if (!GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id) ||
      !GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) ||
      (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return std::nullopt;
  // The system's id is longer than the index kept here, so only its first eight bytes count. The
  // assertion keeps the copy inside the id.
  uint64_t index = 0;
  static_assert(sizeof id.FileId.Identifier >= sizeof index);
  std::memcpy(&index, id.FileId.Identifier, sizeof index);
  return FileIdentity{id.VolumeSerialNumber, index};
}

#else

std::optional<FileIdentity> IdentityOfStat(const struct stat &st) {
  if (!S_ISREG(st.st_mode))
    return std::nullopt;
  return FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

#endif

} // namespace

#if defined(_WIN32)

std::optional<FileIdentity> RegularFileIdentity(const std::string &path) {
  // No access is asked for, so that a file open elsewhere, or one this user
  // may not read, still tells what it is.
  const HANDLE handle =
      CreateFileW(Widen(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return std::nullopt;
  // Backup semantics let the open above succeed on directories too, and this call turns them away.
  // The handle has to stay open until it returns.
  const std::optional<FileIdentity> identity = IdentityOfHandle(handle);
  CloseHandle(handle);
  return identity;
}

// The C runtime owns this handle, so it is not closed here.
std::optional<FileIdentity> RegularFileIdentity(StandardStream stream) {
  return IdentityOfHandle(
      reinterpret_cast<HANDLE>(_get_osfhandle(stream == StandardStream::Input ? 0 : 1)));
}

std::string FileNameKey(const std::string &name) {
  // Ordinal upper case, as the file system compares names, not the user's
  // language's rules.
  const std::wstring wide = Widen(name);
  std::wstring upper(wide.size(), L'\0');
  // LCMapStringW does not accept a length of 0, so an empty name skips it. If the mapping fails,
  // the name is its own key.
  if (!wide.empty() &&
      LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, wide.data(), static_cast<int>(wide.size()),
                   upper.data(), static_cast<int>(upper.size())) == 0)
    return name;
  return Narrow(upper);
}

#else

// stat follows symbolic links, so a link and its target get the same identity.
std::optional<FileIdentity> RegularFileIdentity(const std::string &path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0)
    return std::nullopt;
  return IdentityOfStat(st);
}

std::optional<FileIdentity> RegularFileIdentity(StandardStream stream) {
  struct stat st;
  if (fstat(stream == StandardStream::Input ? STDIN_FILENO : STDOUT_FILENO, &st) != 0)
    return std::nullopt;
  return IdentityOfStat(st);
}

std::string FileNameKey(const std::string &name) { return name; }

#endif

// An input without an identity, such as a pipe, is dropped because it could never match.
void InputFiles::Add(const std::string &name, std::optional<FileIdentity> identity) {
  if (identity)
    inputs_.push_back({name, *identity});
}

// The result points into inputs_ and holds only until the next Add, which may move the elements.
// When a file was added under two names, the first one is returned.
const std::string *InputFiles::Find(const std::optional<FileIdentity> &identity) const {
  if (!identity)
    return nullptr;
  for (const Input &input : inputs_)
    if (input.identity.SameFileAs(*identity))
      return &input.name;
  return nullptr;
}

// The path is looked up at the time of the call, so one that does not exist yet gives null.
const std::string *InputFiles::FindPath(const std::string &path) const {
  return Find(RegularFileIdentity(path));
}

} // namespace ewphost
