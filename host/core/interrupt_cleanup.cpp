#include "host/core/interrupt_cleanup.h"

#include <atomic>
#include <csignal>
#include <cstdlib>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "host/core/utf8_path.h"

namespace ewphost {

namespace {

#if defined(_WIN32)
using PathChar = wchar_t;
// Windows has no hangup signal; closing the console is its counterpart.
constexpr int kHangup = 1;
#else
using PathChar = char;
constexpr int kHangup = SIGHUP;
#endif

constexpr int kSignalExitBase = 128;
// A tool writes one output at a time, or in a batch one per thread and its
// report; a slot costs a pointer.
constexpr int kSlots = 512;

// The handler reads these and nothing else. On Windows it runs on a thread
// of its own, hence the atomics and the states below.
std::atomic<const PathChar *> gPending[kSlots];
static_assert(std::atomic<const PathChar *>::is_always_lock_free);

enum State : int { kIdle, kDeferring, kExiting };
std::atomic<int> gState{kIdle};
std::atomic<int> gDeferredSignal{0};
std::atomic<int> gDeferDepth{0};
static_assert(std::atomic<int>::is_always_lock_free);

void RemovePending() {
  for (std::atomic<const PathChar *> &slot : gPending)
    if (const PathChar *path = slot.load())
#if defined(_WIN32)
      DeleteFileW(path);
#else
      unlink(path);
#endif
}

[[noreturn]] void ExitFor(int signal) {
  RemovePending();
#if !defined(_WIN32)
  // Dying of the signal itself, rather than only exiting 128 + its number,
  // tells a shell running a loop of conversions that the user interrupted.
  // The handler runs with the signal blocked; unblocked, it is delivered at
  // once.
  std::signal(signal, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  std::raise(signal);
#endif
  std::_Exit(kSignalExitBase + signal);
}

// Exits, or when a step must end first, leaves the signal for it.
void Interrupted(int signal) {
  for (;;) {
    int state = kIdle;
    if (gState.compare_exchange_strong(state, kExiting))
      ExitFor(signal);
    if (state == kExiting)
      break; // another thread is already on its way out
    gDeferredSignal.store(signal);
    if (gState.load() == kDeferring)
      return;
    // The step ended meanwhile, perhaps without seeing the signal: try again.
  }
#if defined(_WIN32)
  Sleep(INFINITE);
#endif
}

#if defined(_WIN32)

BOOL WINAPI ConsoleEvent(DWORD event) {
  switch (event) {
  case CTRL_C_EVENT:
  case CTRL_BREAK_EVENT:
    Interrupted(SIGINT);
    return TRUE;
  case CTRL_CLOSE_EVENT:
    Interrupted(kHangup);
    return TRUE;
  case CTRL_LOGOFF_EVENT:
  case CTRL_SHUTDOWN_EVENT:
    Interrupted(SIGTERM);
    return TRUE;
  }
  return FALSE;
}

#else

void OnSignal(int signal) { Interrupted(signal); }

#endif

} // namespace

void InstallInterruptCleanup() {
  static bool installed = false;
  if (installed)
    return;
  installed = true;
#if defined(_WIN32)
  SetConsoleCtrlHandler(ConsoleEvent, TRUE);
#else
  for (int signal : {SIGINT, SIGTERM, kHangup}) {
    struct sigaction old {};
    if (sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN)
      continue;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    // A signal that waits for a step to end must not break that step's calls.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    // One handler at a time: a second signal waits for the first's exit.
    for (int other : {SIGINT, SIGTERM, kHangup})
      sigaddset(&action.sa_mask, other);
    sigaction(signal, &action, nullptr);
  }
#endif
}

RemoveOnInterrupt::RemoveOnInterrupt(const std::string &utf8Path)
#if defined(_WIN32)
    : path_(Widen(utf8Path))
#else
    : path_(utf8Path)
#endif
{
  for (int i = 0; i < kSlots; ++i) {
    const PathChar *expected = nullptr;
    if (gPending[i].compare_exchange_strong(expected, path_.c_str())) {
      slot_ = i;
      return;
    }
  }
}

RemoveOnInterrupt::~RemoveOnInterrupt() {
  if (slot_ >= 0)
    gPending[slot_].store(nullptr);
}

DeferInterrupts::DeferInterrupts() {
  if (gDeferDepth.fetch_add(1) > 0)
    return;
  int state = kIdle;
  if (!gState.compare_exchange_strong(state, kDeferring)) {
    // Interrupted on another thread, which is removing files and exiting.
#if defined(_WIN32)
    Sleep(INFINITE);
#endif
  }
}

DeferInterrupts::~DeferInterrupts() {
  if (gDeferDepth.fetch_sub(1) > 1)
    return;
  gState.store(kIdle);
  if (const int signal = gDeferredSignal.exchange(0)) {
    int state = kIdle;
    if (gState.compare_exchange_strong(state, kExiting))
      ExitFor(signal);
#if defined(_WIN32)
    Sleep(INFINITE);
#endif
  }
}

} // namespace ewphost
