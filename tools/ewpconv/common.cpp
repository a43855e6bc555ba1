#include "tools/ewpconv/common.h"

#include <cstdio>

#include "host/core/utf8_path.h"

namespace ewpconv {

namespace {

constexpr int kExitSeverity[] = {kExitOk, kExitDamaged, kExitFile, kExitRefused};

// Where the messages about the input being converted on this thread go:
// standard error, or in a batch the input's own messages, told in input
// order once it is done.
thread_local std::string *tMessages = nullptr;

} // namespace

int Worse(int a, int b) {
  for (int s : kExitSeverity)
    if (a == s || b == s)
      return a == s ? b : a;
  return a > b ? a : b;
}

void Complain(const std::string &subject, const std::string &reason) {
  const std::string line =
      std::string(kProgram) + ": " + subject + (subject.empty() ? "" : ": ") + reason;
  if (tMessages) {
    *tMessages += (tMessages->empty() ? "" : "\n") + line;
    return;
  }
  std::fprintf(stderr, "%s\n", line.c_str());
}

MessagesOf::MessagesOf(std::string *into) : before_(tMessages) { tMessages = into; }
MessagesOf::~MessagesOf() { tMessages = before_; }

std::filesystem::path PathOf(const std::string &utf8) { return ewphost::PathFromUtf8(utf8); }
std::string Utf8Of(const std::filesystem::path &path) { return ewphost::Utf8FromPath(path); }

} // namespace ewpconv
