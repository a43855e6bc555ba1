// What a tool leaves behind when it is interrupted (INT, TERM, HUP; Ctrl-C,
// Ctrl-Break and closing the console on Windows): the temporary files it was
// writing are removed and it exits with 128 + the signal's number (130, 143,
// 129), so that an interrupted conversion leaves the old destination as it
// was and no stray file.
#pragma once

#include <string>

namespace ewphost {

// Installs the handlers, once, at the start of main. A signal that was
// ignored when the program started (nohup, a background job of a script)
// stays ignored.
void InstallInterruptCleanup();

// A file to remove if the program is interrupted while this lives. The
// handler may run at any instruction, so it only removes names prepared
// here beforehand.
class RemoveOnInterrupt {
public:
  explicit RemoveOnInterrupt(const std::string &utf8Path);
  ~RemoveOnInterrupt();
  RemoveOnInterrupt(const RemoveOnInterrupt &) = delete;
  RemoveOnInterrupt &operator=(const RemoveOnInterrupt &) = delete;
  // False when too many files are registered at once to be looked after.
  bool registered() const { return slot_ >= 0; }

private:
#if defined(_WIN32)
  std::wstring path_;
#else
  std::string path_;
#endif
  int slot_ = -1;
};

// While one lives, an interruption waits: a step that must not be cut short
// (a rename, a file being rewritten in place) ends first, and then the
// program exits as it would have.
class DeferInterrupts {
public:
  DeferInterrupts();
  ~DeferInterrupts();
  DeferInterrupts(const DeferInterrupts &) = delete;
  DeferInterrupts &operator=(const DeferInterrupts &) = delete;
};

} // namespace ewphost
