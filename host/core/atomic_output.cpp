#include "host/core/atomic_output.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <random>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "host/core/interrupt_cleanup.h"
#include "host/core/stream_position.h"
#include "host/core/system_error.h"
#include "host/core/utf8_path.h"

namespace ewphost {

namespace {

constexpr const char *kTempSuffix = ".tmp";
// Enough tries that only a folder full of planted names runs out of them.
constexpr int kMaxNameAttempts = 64;
constexpr size_t kRandomNameLength = 10;
// The destination's name in the temporary one is cut short so that the
// additions never make a name the file system refuses.
constexpr size_t kMaxStemBytes = 120;
constexpr size_t kCopyChunk = 64 * 1024;

std::string RandomName() {
  // One generator a thread: a batch opens outputs on several at once.
  thread_local std::mt19937_64 generator = [] {
    std::random_device device;
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
#if defined(_WIN32)
    const unsigned long pid = GetCurrentProcessId();
#else
    const unsigned long pid = static_cast<unsigned long>(getpid());
#endif
    const size_t thread = std::hash<std::thread::id>()(std::this_thread::get_id());
    std::seed_seq seed{device(),
                       device(),
                       static_cast<unsigned>(now),
                       static_cast<unsigned>(now >> 32),
                       static_cast<unsigned>(pid),
                       static_cast<unsigned>(thread),
                       static_cast<unsigned>(static_cast<uint64_t>(thread) >> 32)};
    return std::mt19937_64(seed);
  }();
  constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string name;
  for (size_t i = 0; i < kRandomNameLength; ++i)
    name += kAlphabet[generator() % kAlphabet.size()];
  return name;
}

#if defined(_WIN32)
constexpr const char *kSeparators = "\\/:";
#else
constexpr const char *kSeparators = "/";
#endif

// `path` up to and including its last separator, and the name after it.
std::pair<std::string, std::string> SplitName(const std::string &path) {
  const size_t cut = path.find_last_of(kSeparators);
  if (cut == std::string::npos)
    return {std::string(), path};
  return {path.substr(0, cut + 1), path.substr(cut + 1)};
}

std::string Shortened(std::string name) {
  if (name.size() <= kMaxStemBytes)
    return name;
  size_t end = kMaxStemBytes;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
    --end; // not inside a UTF-8 sequence
  name.resize(end);
  return name;
}

// Why a file cannot be made in `folder` (the destination's, with its
// separator): a folder that is missing, or is no folder, is named as such.
std::string CreateError(const std::string &folder) {
  const std::string why = LastSystemError();
  std::string name = folder.empty() ? "." : folder;
  if (name.size() > 1 && (name.back() == '/' || name.back() == '\\') &&
      name[name.size() - 2] != ':')
    name.pop_back(); // "dir/", but "/" and "C:\\" stay
  std::error_code ec;
  const std::filesystem::file_status status =
      std::filesystem::status(std::filesystem::path(std::u8string(name.begin(), name.end())), ec);
  if (status.type() == std::filesystem::file_type::not_found)
    return "the folder " + name + " does not exist";
  if (std::filesystem::exists(status) && !std::filesystem::is_directory(status))
    return name + " is not a folder";
  return why;
}

bool CopyStream(std::FILE *from, std::FILE *to) {
  std::vector<char> chunk(kCopyChunk);
  for (;;) {
    const size_t n = std::fread(chunk.data(), 1, chunk.size(), from);
    if (n > 0 && std::fwrite(chunk.data(), 1, n, to) != n)
      return false;
    if (n < chunk.size())
      return !std::ferror(from);
  }
}

// ---- The system's file calls

#if defined(_WIN32)

HANDLE HandleOf(std::FILE *stream) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
}

std::FILE *StreamOver(HANDLE handle, int flags, const char *mode) {
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    return nullptr;
  }
  std::FILE *stream = _fdopen(fd, mode);
  if (!stream)
    _close(fd);
  return stream;
}

std::FILE *CreateExclusive(const std::string &path, bool *exists) {
  // Shared for deletion, so that an interruption can remove it while open.
  const HANDLE handle = CreateFileW(Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    *exists = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
    return nullptr;
  }
  std::FILE *stream = StreamOver(handle, _O_RDWR, "w+b");
  if (!stream)
    DeleteFileW(Widen(path).c_str());
  return stream;
}

std::FILE *OpenExisting(const std::string &path) {
  const HANDLE handle =
      CreateFileW(Widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  return handle == INVALID_HANDLE_VALUE ? nullptr : StreamOver(handle, _O_WRONLY, "wb");
}

bool Sync(std::FILE *stream) { return FlushFileBuffers(HandleOf(stream)) != 0; }

int64_t SizeOf(std::FILE *stream) {
  LARGE_INTEGER size;
  return GetFileSizeEx(HandleOf(stream), &size) ? size.QuadPart : -1;
}

bool Resize(std::FILE *stream, int64_t size) {
  LARGE_INTEGER at;
  at.QuadPart = size;
  const HANDLE handle = HandleOf(stream);
  return SetFilePointerEx(handle, at, nullptr, FILE_BEGIN) && SetEndOfFile(handle);
}

// Growing the file claims its room.
bool Reserve(std::FILE *stream, int64_t size) { return Resize(stream, size); }

bool KeepMetadata(std::FILE *, const OutputTarget &) { return true; }

// The attributes a user set and expects to find again.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

bool RenameOver(const std::string &from, const OutputTarget &target) {
  const std::wstring wideFrom = Widen(from);
  if (target.kind == OutputTarget::Kind::Regular && (target.mode & kKeptAttributes) != 0)
    SetFileAttributesW(wideFrom.c_str(), target.mode & kKeptAttributes);
  return MoveFileExW(wideFrom.c_str(), Widen(target.path).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

void RemoveFile(const std::string &path) { DeleteFileW(Widen(path).c_str()); }

#else

std::FILE *StreamOver(int fd, const char *mode) {
  std::FILE *stream = fdopen(fd, mode);
  if (!stream)
    close(fd);
  return stream;
}

std::FILE *CreateExclusive(const std::string &path, bool *exists) {
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    *exists = errno == EEXIST;
    return nullptr;
  }
  std::FILE *stream = StreamOver(fd, "w+b");
  if (!stream)
    unlink(path.c_str());
  return stream;
}

std::FILE *OpenExisting(const std::string &path) {
  const int fd = open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  return fd < 0 ? nullptr : StreamOver(fd, "wb");
}

bool Sync(std::FILE *stream) {
  // Some file systems cannot sync and say so; there is nothing to wait for.
  return fsync(fileno(stream)) == 0 || errno == EINVAL || errno == ENOTSUP;
}

int64_t SizeOf(std::FILE *stream) {
  struct stat st;
  return fstat(fileno(stream), &st) == 0 ? st.st_size : -1;
}

bool Resize(std::FILE *stream, int64_t size) { return ftruncate(fileno(stream), size) == 0; }

bool Reserve(std::FILE *stream, int64_t size) {
  const int status = posix_fallocate(fileno(stream), 0, size);
  errno = status;
  return status == 0 || status == EOPNOTSUPP || status == EINVAL;
}

// The old file's owner where this user may give it (root), its group where
// this user belongs to it, and its permissions.
bool KeepMetadata(std::FILE *stream, const OutputTarget &target) {
  const int fd = fileno(stream);
  struct stat st;
  if (fstat(fd, &st) != 0)
    return false;
  if ((st.st_uid != target.owner || st.st_gid != target.group) &&
      fchown(fd, target.owner, target.group) != 0 && fchown(fd, -1, target.group) != 0) {
    // Keeping the owner is a courtesy; the contents are what was asked for.
  }
  return fchmod(fd, static_cast<mode_t>(target.mode)) == 0;
}

bool RenameOver(const std::string &from, const OutputTarget &target) {
  return std::rename(from.c_str(), target.path.c_str()) == 0;
}

void RemoveFile(const std::string &path) { unlink(path.c_str()); }

#endif

} // namespace

AtomicOutput::AtomicOutput(std::string destination, std::string tag, NameSource names)
    : destination_(std::move(destination)), tag_(std::move(tag)), names_(std::move(names)) {}

AtomicOutput::~AtomicOutput() { Abandon(); }

bool AtomicOutput::Open(std::string *error) {
  if (!InspectOutput(destination_, &target_, error))
    return false;
  if (target_.kind == OutputTarget::Kind::Other) {
    method_ = Method::Direct;
#if defined(_WIN32)
    stream_ = OpenExisting(target_.path);
#else
    // Appending: through /dev/stdout to a file, what the shell wrote stays.
    const int fd = open(target_.path.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC);
    stream_ = fd < 0 ? nullptr : StreamOver(fd, "ab");
#endif
    if (!stream_)
      *error = LastSystemError();
    return stream_ != nullptr;
  }
  method_ = target_.kind == OutputTarget::Kind::Regular && target_.links > 1 ? Method::InPlace
                                                                             : Method::Replace;
  return CreateTemporary(error);
}

bool AtomicOutput::CreateTemporary(std::string *error) {
  const auto [folder, name] = SplitName(target_.path);
  const std::string stem = folder + Shortened(name) + "." + tag_ + "-";
  for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
    const std::string candidate = stem + (names_ ? names_() : RandomName()) + kTempSuffix;
    // Registered for removal only once it is this program's own file, and
    // before an interruption can find it unregistered.
    DeferInterrupts defer;
    bool exists = false;
    stream_ = CreateExclusive(candidate, &exists);
    if (!stream_) {
      if (exists)
        continue; // someone else's, or a link planted there: another name
      *error = CreateError(folder);
      return false;
    }
    temp_ = candidate;
    cleanup_ = std::make_unique<RemoveOnInterrupt>(temp_);
    if (!cleanup_->registered()) {
      Abandon();
      *error = "too many outputs open at once";
      return false;
    }
    return true;
  }
  *error = "no free temporary name beside it";
  return false;
}

bool AtomicOutput::Commit(std::string *error) {
  bool ok = false;
  switch (method_) {
  case Method::Direct:
    ok = CloseStream(error);
    break;
  case Method::Replace:
    ok = Replace(error);
    break;
  case Method::InPlace:
    ok = RewriteInPlace(error);
    break;
  }
  if (!ok)
    Abandon();
  return ok;
}

bool AtomicOutput::Replace(std::string *error) {
  // An existing file is synced first: a crash soon after the rename must
  // not leave an empty file where the old one was.
  const bool replacing = target_.kind == OutputTarget::Kind::Regular;
  if (std::fflush(stream_) != 0 || (replacing && !Sync(stream_)) ||
      (replacing && !KeepMetadata(stream_, target_))) {
    *error = LastSystemError();
    return false;
  }
  if (!CloseStream(error))
    return false;
  DeferInterrupts defer;
  if (!RenameOver(temp_, target_)) {
    *error = LastSystemError();
    return false;
  }
  cleanup_.reset();
  temp_.clear();
  return true;
}

bool AtomicOutput::RewriteInPlace(std::string *error) {
  const int64_t size = std::fflush(stream_) == 0 ? TellStream(stream_) : -1;
  std::FILE *file = size < 0 ? nullptr : OpenExisting(target_.path);
  if (!file) {
    *error = LastSystemError();
    return false;
  }
  // Room for the new contents is claimed before the old are touched, so
  // that a full disk leaves the file as it was.
  const int64_t oldSize = SizeOf(file);
  if (oldSize < 0 || (size > oldSize && !Reserve(file, size)) ||
      std::fseek(file, 0, SEEK_SET) != 0) {
    *error = LastSystemError();
    if (oldSize >= 0)
      Resize(file, oldSize);
    std::fclose(file);
    return false;
  }
  DeferInterrupts defer;
  bool ok = std::fseek(stream_, 0, SEEK_SET) == 0 && CopyStream(stream_, file) &&
            std::fflush(file) == 0 && Resize(file, size) && Sync(file);
  const std::string why = ok ? std::string() : LastSystemError();
  ok = std::fclose(file) == 0 && ok;
  if (!ok) {
    // The old contents are partly overwritten; the new ones are whole in
    // the temporary file, which is kept for the user.
    std::string ignored;
    CloseStream(&ignored);
    cleanup_.reset();
    *error = "rewriting it in place failed (" + (why.empty() ? LastSystemError() : why) +
             "); the complete output is in " + temp_;
    temp_.clear();
    return false;
  }
  std::string ignored;
  CloseStream(&ignored);
  RemoveTemporary();
  return true;
}

bool AtomicOutput::CloseStream(std::string *error) {
  if (!stream_)
    return true;
  const bool closed = std::fclose(stream_) == 0;
  stream_ = nullptr;
  if (!closed)
    *error = LastSystemError();
  return closed;
}

void AtomicOutput::Abandon() {
  std::string ignored;
  CloseStream(&ignored);
  RemoveTemporary();
}

void AtomicOutput::RemoveTemporary() {
  if (temp_.empty())
    return;
  RemoveFile(temp_);
  cleanup_.reset();
  temp_.clear();
}

} // namespace ewphost
