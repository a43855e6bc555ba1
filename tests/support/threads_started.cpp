// Windows test executables only: before a run ends, every thread of the
// process has started.
//
// GoogleTest on Windows gives every thread that first uses its per-thread
// state (a SCOPED_TRACE, a failure) a watcher thread, which waits for that
// thread to end. Wine's 32-bit loader can die of SIGSEGV, in its own signal
// handling, when the process ends while such a thread is still starting:
// ctest then reports a crash after every test passed. An executable whose
// last test opens a SCOPED_TRACE a millisecond before the end met it about
// once in 150 runs. A thread counts as started once the loader has called
// the executable's TLS callback for it; after that, ending the process
// stops it as it stops any other thread.
#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <atomic>

namespace {

// Threads other than the first that have started and not yet ended (a
// thread killed from outside is never taken off, which only ends the wait
// sooner).
std::atomic<long> startedThreads{0};

void NTAPI OnThread(PVOID, DWORD reason, PVOID) {
  if (reason == DLL_THREAD_ATTACH)
    startedThreads.fetch_add(1);
  else if (reason == DLL_THREAD_DETACH)
    startedThreads.fetch_sub(1);
}

} // namespace

// The C runtime's TLS directory calls every callback placed between its
// markers in .CRT$XLA and .CRT$XLZ, in the order of the sections' names.
extern "C" __attribute__((section(".CRT$XLF"), used)) const PIMAGE_TLS_CALLBACK
    ewp_test_thread_callback = OnThread;

namespace {

// The threads of this process that the system knows, or -1.
long SystemThreads() {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE)
    return -1;
  const DWORD self = GetCurrentProcessId();
  long count = 0;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
    count += entry.th32OwnerProcessID == self ? 1 : 0;
  CloseHandle(snapshot);
  return count;
}

class ThreadsStarted : public ::testing::Environment {
public:
  void TearDown() override {
    // A thread that never reaches the callback costs the run this long.
    constexpr int kMostWaitMs = 5000;
    constexpr int kStepMs = 2;
    for (int waited = 0; waited < kMostWaitMs; waited += kStepMs) {
      const long known = SystemThreads();
      if (known < 0 || known <= 1 + startedThreads.load())
        return;
      Sleep(kStepMs);
    }
  }
};

[[maybe_unused]] const ::testing::Environment *const registered =
    ::testing::AddGlobalTestEnvironment(new ThreadsStarted);

} // namespace
