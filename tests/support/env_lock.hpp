// The process-wide lock that lets only one case run at a time.
#pragma once

#include <atomic>
#include <mutex>

namespace vc {

// A mutual-exclusion lock that is poisoned when a holder releases it while unwinding
// from a failure. Poisoning is recorded only: every acquisition still succeeds.
class env_lock {
 public:
  class guard {
   public:
    explicit guard(env_lock& lock);
    ~guard();
    guard(const guard&) = delete;
    guard& operator=(const guard&) = delete;

   private:
    env_lock& lock_;
    int uncaught_at_entry_;
  };

  constexpr env_lock() = default;

  // Waits until the lock is free; succeeds whether or not it is poisoned.
  [[nodiscard]] guard acquire() { return guard(*this); }
  bool poisoned() const { return poisoned_.load(); }
  // How many acquisitions are waiting or about to wait; the self-tests use it to know that a
  // second frame has got as far as the lock.
  int waiting() const { return waiting_.load(); }

 private:
  std::mutex mutex_;
  std::atomic<bool> poisoned_{false};
  std::atomic<int> waiting_{0};
};

// Held by every case for its whole frame: cases change process-wide environment variables.
extern env_lock ENV_LOCK;

}  // namespace vc
