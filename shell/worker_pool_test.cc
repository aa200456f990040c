/*
 * Runs the pool on real threads with tasks that record into atomics, checking the totals after
 * Finish() has joined the workers.
 */
#include "shell/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

namespace kestrova {
namespace {

using std::chrono::milliseconds;

TEST(WorkerPoolTest, ASlowTaskDoesNotHoldUpTheOnesBehindIt) {
  WorkerPool pool(4);
  std::promise<void> second_ran;
  std::future<void> seen = second_ran.get_future();
  std::atomic<bool> first_saw_second{false};
  // If the second task never got a thread, this would give up after ten seconds and store false,
  // not hang.
  pool.Push([&] { first_saw_second = seen.wait_for(std::chrono::seconds(10)) == std::future_status::ready; });
  pool.Push([&] { second_ran.set_value(); });
  pool.Finish();
  EXPECT_TRUE(first_saw_second);
}

TEST(WorkerPoolTest, NeverRunsMoreThanItsLimitAtOnce) {
  WorkerPool pool(3);
  std::atomic<int> running{0}, peak{0}, done{0};
  for (int i = 0; i < 12; ++i) {
    pool.Push([&] {
      int now = ++running;
      // A failed exchange reloads p, so the loop ends once peak is at least now: with now 3 and
      // peak 2, it stores 3.
      for (int p = peak; now > p && !peak.compare_exchange_weak(p, now);) {
      }
      std::this_thread::sleep_for(milliseconds(20));
      --running;
      ++done;
    });
  }
  // Joins before the counters go: pool is declared first, so its destructor runs after theirs.
  pool.Finish();
  EXPECT_EQ(done, 12);
  EXPECT_LE(peak, 3);
  EXPECT_GE(peak, 2);  // the queued tasks did spread over threads
}

TEST(WorkerPoolTest, FinishRunsWhatIsQueuedThenRefusesMore) {
  WorkerPool pool(1);
  std::atomic<int> done{0};
  for (int i = 0; i < 30; ++i) {
    ASSERT_TRUE(pool.Push([&] {
      std::this_thread::sleep_for(milliseconds(1));
      ++done;
    }));
  }
  pool.Finish();
  EXPECT_EQ(done, 30);
  EXPECT_FALSE(pool.Push([&] { ++done; }));
  pool.Finish();  // again: nothing left to do
  EXPECT_EQ(done, 30);
}

}  // namespace
}  // namespace kestrova
