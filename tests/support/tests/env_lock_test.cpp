#include "env_lock.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

TEST(EnvLock, ReleaseAfterSuccessDoesNotPoison) {
  vc::env_lock lock;
  { const auto guard = lock.acquire(); }
  EXPECT_FALSE(lock.poisoned());
}

TEST(EnvLock, FailingHolderPoisonsAndTheNextAcquisitionStillSucceeds) {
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

TEST(EnvLock, FailureCaughtInsideTheHolderDoesNotPoison) {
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

TEST(EnvLock, CountsTheAcquisitionsWaitingForTheHolder) {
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

TEST(EnvLock, HoldersNeverOverlap) {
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
