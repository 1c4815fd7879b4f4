#include "common/ordered_pool.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace samdsk {
namespace {

TEST(OrderedPool, ResultsComeBackInTheOrderGivenWithAtMostTheWindowInFlight) {
  std::vector<int> delivered;
  std::atomic<int> running{0}, mostRunning{0};
  {
    OrderedPool<int> pool(4, 6, [&](int&& k) { delivered.push_back(k); });
    for (int k = 0; k < 60; ++k) {
      pool.submit([&, k] {
        mostRunning = std::max(mostRunning.load(), ++running);
        // Early jobs are the slow ones, so later ones finish first.
        std::this_thread::sleep_for(std::chrono::microseconds((60 - k) % 9 * 300));
        --running;
        return k;
      });
      EXPECT_LE(static_cast<int>(k + 1 - delivered.size()), 6);
    }
    pool.finish();
  }
  std::vector<int> expected(60);
  for (int k = 0; k < 60; ++k) expected[static_cast<std::size_t>(k)] = k;
  EXPECT_EQ(delivered, expected);
  EXPECT_LE(mostRunning.load(), 4);
}

// The giving thread runs jobs too, and threads are started only as jobs pile
// up: one job runs on the giving thread alone, and no more threads run than
// there are jobs or than the pool allows.
TEST(OrderedPool, ThreadsAreStartedOnlyAsJobsPileUp) {
  struct Case {
    unsigned threads;
    int jobs;
  };
  for (const Case c : {Case{15, 1}, Case{15, 2}, Case{15, 3}, Case{4, 60}, Case{1, 20}}) {
    const std::thread::id giver = std::this_thread::get_id();
    std::vector<int> delivered;
    std::atomic<int> onGiver{0};
    std::size_t started = 0;
    {
      OrderedPool<int> pool(c.threads, 8, [&](int&& k) { delivered.push_back(k); });
      for (int k = 0; k < c.jobs; ++k) {
        pool.submit([&, k] {
          if (std::this_thread::get_id() == giver) ++onGiver;
          std::this_thread::sleep_for(std::chrono::microseconds(200));
          return k;
        });
      }
      pool.finish();
      started = pool.threadsStarted();
    }
    const std::string what =
        std::to_string(c.jobs) + " jobs, at most " + std::to_string(c.threads) + " threads";
    EXPECT_EQ(delivered.size(), static_cast<std::size_t>(c.jobs)) << what;
    EXPECT_TRUE(std::is_sorted(delivered.begin(), delivered.end())) << what;
    EXPECT_LE(started + 1, std::min<std::size_t>(c.threads, static_cast<std::size_t>(c.jobs)))
        << what;
    EXPECT_GE(onGiver.load(), 1) << what;
    if (c.jobs == 1 || c.threads == 1) EXPECT_EQ(started, 0u) << what;
  }
}

// Standard output that fails ends the run from inside the delivery: the
// threads stop and the exception leaves the pool.
TEST(OrderedPool, ADeliveryThatThrowsStopsThePool) {
  int delivered = 0;
  EXPECT_THROW(
      {
        OrderedPool<int> pool(3, 2, [&](int&&) {
          if (++delivered == 3) throw std::runtime_error("output failed");
        });
        for (int k = 0; k < 100; ++k) pool.submit([k] { return k; });
        pool.finish();
      },
      std::runtime_error);
  EXPECT_EQ(delivered, 3);
}

}  // namespace
}  // namespace samdsk
