// The ordered parallel runner: every job once, results in job order
// whatever order the jobs finish in, a bounded number waiting.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "host/convert/ordered_runner.h"

namespace {

using ewphost::OrderedRunOptions;
using ewphost::RunInOrder;

// Jobs that finish in an order unlike their own: early ones sleep longest.
std::string SlowFirst(size_t i, size_t count) {
  // The remainder sets the delay in steps of 300 microseconds: with 200 jobs, job 0 sleeps 1200,
  // job 3 sleeps 300, job 4 not at all and job 5 sleeps 1800, so neighbours overtake each other.
  std::this_thread::sleep_for(std::chrono::microseconds(((count - i) % 7) * 300));
  return "job " + std::to_string(i);
}

TEST(OrderedRunner, DeliversEveryResultOnceInJobOrder) {
  constexpr size_t kJobs = 200;
  for (unsigned threads : {1u, 2u, 3u, 8u}) {
    // Atomic because jobs on different threads may raise their counts at the same time; `order`
    // can be a plain vector since results must arrive on the calling thread, which the delivery
    // callback checks.
    std::vector<std::atomic<int>> ran(kJobs);
    std::vector<size_t> order;
    const std::thread::id caller = std::this_thread::get_id();
    OrderedRunOptions options;
    options.threads = threads;
    RunInOrder<std::string>(
        kJobs, options,
        [&](size_t i) {
          ++ran[i];
          return SlowFirst(i, kJobs);
        },
        [&](size_t i, std::string &&result) {
          EXPECT_EQ(std::this_thread::get_id(), caller);
          EXPECT_EQ(result, "job " + std::to_string(i));
          order.push_back(i);
        });
    // Stops the test here on a short delivery, as the loop below would otherwise index past the
    // end of `order`.
    ASSERT_EQ(order.size(), kJobs) << threads << " threads";
    for (size_t i = 0; i < kJobs; ++i) {
      EXPECT_EQ(order[i], i) << threads << " threads";
      EXPECT_EQ(ran[i].load(), 1) << "job " << i << ", " << threads << " threads";
    }
  }
}

TEST(OrderedRunner, RunsJobsAtOnceButNeverMoreThanTheWindowAhead) {
  constexpr size_t kJobs = 60;
  constexpr size_t kWindow = 5;
  std::atomic<size_t> delivered{0};
  std::atomic<size_t> furthestAhead{0};
  std::atomic<int> running{0}, mostRunning{0};
  OrderedRunOptions options;
  options.threads = 4;
  options.window = kWindow;
  RunInOrder<size_t>(
      kJobs, options,
      [&](size_t i) {
        const int now = ++running;
        // Keeps the maximum without a lock: a failed exchange reloads `seen`, so the loop ends
        // once `now` is stored or another job has stored at least as much.
        for (int seen = mostRunning; now > seen && !mostRunning.compare_exchange_weak(seen, now);)
          ;
        // Cannot wrap below zero while delivery is in order, since a job's own result is not out
        // yet: job 7 with 3 delivered is 4 ahead.
        const size_t ahead = i - delivered.load();
        for (size_t seen = furthestAhead;
             ahead > seen && !furthestAhead.compare_exchange_weak(seen, ahead);)
          ;
        // The head job is slow, so the others run into the window's end.
        std::this_thread::sleep_for(std::chrono::milliseconds(i % kWindow == 0 ? 20 : 1));
        --running;
        return i;
      },
      [&](size_t, size_t &&) { ++delivered; });
  EXPECT_EQ(delivered.load(), kJobs);
  // The count here lags the runner's own by the delivery under way.
  EXPECT_LE(furthestAhead.load(), kWindow);
  EXPECT_GT(mostRunning.load(), 1);
}

TEST(OrderedRunner, TicksWhileTheHeadJobIsStillRunning) {
  std::atomic<int> ticks{0};
  OrderedRunOptions options;
  options.threads = 2;
  options.tickEvery = std::chrono::milliseconds(5);
  // Raises the count that job 0 polls from its own thread, hence the atomic.
  options.onTick = [&] { ++ticks; };
  RunInOrder<int>(
      2, options,
      [&](size_t i) {
        // The 2000 spins bound the wait, so a runner that never ticks fails the check below
        // instead of hanging.
        if (i == 0) // holds the head until the caller has ticked while waiting
          for (int spins = 0; ticks.load() < 3 && spins < 2000; ++spins)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 0;
      },
      [](size_t, int &&) {});
  EXPECT_GE(ticks.load(), 3);
}

TEST(OrderedRunner, PassesAJobsExceptionOnAtItsTurnAfterTheEarlierResults) {
  for (unsigned threads : {1u, 4u}) {
    std::vector<size_t> delivered;
    OrderedRunOptions options;
    options.threads = threads;
    EXPECT_THROW(RunInOrder<size_t>(
                     20, options,
                     [](size_t i) {
                       if (i == 7)
                         throw std::runtime_error("job 7");
                       return i;
                     },
                     [&](size_t i, size_t &&) { delivered.push_back(i); }),
                 std::runtime_error);
    // Jobs 0 to 6 make seven results; with four threads later jobs may have finished too, but
    // theirs must not be delivered.
    EXPECT_EQ(delivered.size(), 7u) << threads << " threads";
  }
}

} // namespace
