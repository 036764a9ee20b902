#include "env_lock.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

TEST(env_lock, release_after_success_does_not_poison) {
  vc::env_lock lock;
  { const auto guard = lock.acquire(); }
  EXPECT_FALSE(lock.poisoned());
}

TEST(env_lock, failing_holder_poisons_and_the_next_acquisition_still_succeeds) {
  vc::env_lock lock;
  try {
    const auto guard = lock.acquire();
    throw std::runtime_error("case failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(lock.poisoned());
  { const auto guard = lock.acquire(); }
  EXPECT_TRUE(lock.poisoned()) << "the flag is never cleared";
}

TEST(env_lock, failure_caught_inside_the_holder_does_not_poison) {
  vc::env_lock lock;
  {
    const auto guard = lock.acquire();
    try {
      throw std::runtime_error("handled");
    } catch (const std::runtime_error&) {
    }
  }
  EXPECT_FALSE(lock.poisoned());
}

TEST(env_lock, counts_the_acquisitions_waiting_for_the_holder) {
  vc::env_lock lock;
  EXPECT_EQ(lock.waiting(), 0);
  std::optional<std::jthread> waiter;
  {
    const auto held = lock.acquire();
    waiter.emplace([&lock] { const auto guard = lock.acquire(); });
    while (lock.waiting() == 0) std::this_thread::yield();
    EXPECT_EQ(lock.waiting(), 1);
  }
  waiter.reset();
  EXPECT_EQ(lock.waiting(), 0) << "an acquisition that got the lock no longer waits";
}

TEST(env_lock, holders_never_overlap) {
  vc::env_lock lock;
  std::atomic<int> holders{0};
  std::atomic<int> most_holders{0};
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([&] {
        for (int i = 0; i < 2000; ++i) {
          const auto guard = lock.acquire();
          const int now = ++holders;
          int seen = most_holders.load();
          while (now > seen && !most_holders.compare_exchange_weak(seen, now)) {
          }
          std::this_thread::yield();
          --holders;
        }
      });
    }
  }
  EXPECT_EQ(most_holders.load(), 1);
}

}  // namespace
