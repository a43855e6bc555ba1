// Runs a batch of independent jobs on several threads and hands their
// results back in the order of the jobs, on the calling thread: a batch
// converted with -j 8 prints the same messages in the same order as one
// converted with -j 1.
//
// At most `window` results wait for delivery at any time, so that a slow
// job at the head does not let the others pile up results without bound.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace ewphost {

struct OrderedRunOptions {
  unsigned threads = 1;
  size_t window = 0; // 0: four per thread
  // Called on the calling thread between deliveries, and at least this
  // often while it waits (for a progress line); empty for none.
  std::chrono::milliseconds tickEvery{100};
  std::function<void()> onTick;
};

// The number of threads a batch uses by default.
unsigned DefaultThreads();

// work(i) runs for every i in [0, count), on any thread; deliver(i, result)
// runs on the calling thread for i = 0, 1, 2, ... as each becomes ready.
// With one thread everything runs on the calling thread. An exception from
// work reaches the caller at the delivery of its job, after the running
// jobs have finished.
template <class Result>
void RunInOrder(size_t count, const OrderedRunOptions &options,
                const std::function<Result(size_t)> &work,
                const std::function<void(size_t, Result &&)> &deliver) {
  auto tick = [&] {
    if (options.onTick)
      options.onTick();
  };
  const unsigned threads = options.threads == 0 ? 1 : options.threads;
  if (threads == 1 || count <= 1) {
    for (size_t i = 0; i < count; ++i) {
      deliver(i, work(i));
      tick();
    }
    return;
  }
  constexpr size_t kWindowPerThread = 4;
  const size_t window = options.window ? options.window : kWindowPerThread * threads;

  struct Slot {
    std::optional<Result> result;
    std::exception_ptr error;
  };
  std::vector<Slot> ring(window);
  std::mutex mutex;
  std::condition_variable ready;     // a job finished
  std::condition_variable roomFreed; // a result was delivered (or stop)
  size_t nextJob = 0;
  size_t delivered = 0;
  bool stop = false;

  auto worker = [&] {
    std::unique_lock lock(mutex);
    for (;;) {
      roomFreed.wait(lock, [&] { return stop || nextJob >= count || nextJob < delivered + window; });
      if (stop || nextJob >= count)
        return;
      const size_t i = nextJob++;
      lock.unlock();
      Slot done;
      try {
        done.result.emplace(work(i));
      } catch (...) {
        done.error = std::current_exception();
      }
      lock.lock();
      ring[i % window] = std::move(done);
      ready.notify_all();
    }
  };

  std::vector<std::thread> pool;
  const size_t started = threads < count ? threads : count;
  for (size_t t = 0; t < started; ++t)
    pool.emplace_back(worker);
  auto join = [&] {
    {
      std::lock_guard lock(mutex);
      stop = true;
    }
    roomFreed.notify_all();
    for (std::thread &t : pool)
      t.join();
  };

  std::exception_ptr failure;
  try {
    std::unique_lock lock(mutex);
    while (delivered < count) {
      Slot &slot = ring[delivered % window];
      if (!slot.result && !slot.error) {
        ready.wait_for(lock, options.tickEvery);
        if (!slot.result && !slot.error) {
          lock.unlock();
          tick();
          lock.lock();
        }
        continue;
      }
      Slot taken = std::move(slot);
      slot = Slot{};
      const size_t i = delivered++;
      roomFreed.notify_all();
      lock.unlock();
      if (taken.error)
        std::rethrow_exception(taken.error);
      deliver(i, std::move(*taken.result));
      tick();
      lock.lock();
    }
  } catch (...) {
    failure = std::current_exception();
  }
  join();
  if (failure)
    std::rethrow_exception(failure);
}

} // namespace ewphost
