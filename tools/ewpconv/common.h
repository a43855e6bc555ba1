// What every part of ewpconv shares: its exit statuses, its names for
// standard input and output, and the messages it tells.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace ewpconv {

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFile = 1;    // a file (input, output or the filter) cannot be used
inline constexpr int kExitRefused = 2; // not a document, or one refused (--strict: damaged)
inline constexpr int kExitDamaged = 3; // converted, but the document is damaged
inline constexpr int kExitUsage = 64;

// With several inputs the status is that of the worst file: a refusal, then a
// file that cannot be used, then damage.
int Worse(int a, int b);

inline constexpr const char *kProgram = "ewpconv";
inline constexpr const char *kStdinName = "-";
inline constexpr const char *kStdinTitle = "stdin";
inline constexpr const char *kStdinDescription = "standard input";
inline constexpr const char *kStdoutDescription = "standard output";
inline constexpr size_t kCopyChunk = 64 * 1024;
// Why the filter refuses a file: its open looks at nothing but the header.
inline constexpr const char *kRefusedWhy = "its header is not one of the format's";

// Tells `reason` about `subject` (none when empty): on standard error, or
// while a MessagesOf lives on this thread, into its messages.
void Complain(const std::string &subject, const std::string &reason);

// Gathers the messages of one input while it lives.
class MessagesOf {
public:
  explicit MessagesOf(std::string *into);
  ~MessagesOf();
  MessagesOf(const MessagesOf &) = delete;
  MessagesOf &operator=(const MessagesOf &) = delete;

private:
  std::string *before_;
};

std::filesystem::path PathOf(const std::string &utf8);
std::string Utf8Of(const std::filesystem::path &path);

} // namespace ewpconv
