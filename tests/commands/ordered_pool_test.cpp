#include "commands/ordered_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>

namespace samdsk::commands {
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
}  // namespace samdsk::commands
