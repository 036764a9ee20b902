/*
 * Exercises the lock's poison flag and its count of waiters. A guard destroyed by an escaping
 * exception poisons the lock, one destroyed normally does not, and a poisoned lock can still be
 * acquired.
 */
#include "env_lock.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <thread>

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
    // Thrown while guard is alive, so unwinding destroys it; that is what sets the flag.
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
  // Declared outside the block so that held is released before the thread is joined; the other
  // order would deadlock.
  std::optional<std::jthread> waiter;
  {
    const auto held = lock.acquire();
    waiter.emplace([&lock] { const auto guard = lock.acquire(); });
    while (lock.waiting() == 0) std::this_thread::yield();
    EXPECT_EQ(lock.waiting(), 1);
  }
  // Destroying the jthread joins it, so the count is read after its acquisition has finished.
  waiter.reset();
  EXPECT_EQ(lock.waiting(), 0) << "an acquisition that got the lock no longer waits";
}

}  // namespace
