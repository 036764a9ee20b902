/*
 * A background thread sleeps until a case starts, then until its deadline, and reports the name
 * unless case_ended or a newer case_started came first; mutex_ guards the name and deadline they
 * share.
 */
#include "harness/slow_case_watch.hpp"

#include <utility>

namespace vc::harness {

slow_case_watch::slow_case_watch(std::chrono::milliseconds after,
                                 std::function<void(const std::string&)> on_slow)
    : after_(after),
      on_slow_(std::move(on_slow)),
      thread_([this](std::stop_token stop) { watch(stop); }) {}

slow_case_watch::~slow_case_watch() {
  thread_.request_stop();
  thread_.join();
}

void slow_case_watch::case_started(std::string name) {
  {
    const std::lock_guard lock(mutex_);
    running_ = std::move(name);
    deadline_ = std::chrono::steady_clock::now() + after_;
  }
  changed_.notify_all();
}

void slow_case_watch::case_ended() {
  {
    const std::lock_guard lock(mutex_);
    running_.reset();
  }
  changed_.notify_all();
}

void slow_case_watch::watch(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  while (!stop.stop_requested()) {
    if (!running_) {
      changed_.wait(lock, stop, [this] { return running_.has_value(); });
      continue;
    }
    const auto deadline = deadline_;
    if (changed_.wait_until(lock, stop, deadline,
                            [this, deadline] { return !running_ || deadline_ != deadline; })) {
      continue;  // ended or replaced in time
    }
    if (stop.stop_requested()) return;
    // Clearing the name first sends the loop back to waiting, so a case is reported once. mutex_
    // is still held during on_slow_, which therefore must not call case_started or case_ended.
    const std::string name = *std::exchange(running_, std::nullopt);
    on_slow_(name);
  }
}

}  // namespace vc::harness
