/*
 * Runs the watch with real time limits and records each name it reports through a callback. The
 * recorder locks its list, so a test can block until a report arrives instead of guessing how long
 * to sleep. The tests then compare the names recorded.
 */
#include "harness/slow_case_watch.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace vc::harness {
namespace {

using namespace std::chrono_literals;

// The names the watch told about, and a way to wait for the next one.
class told_names {
 public:
  void add(const std::string& name) {
    {
      const std::lock_guard lock(mutex_);
      names_.push_back(name);
    }
    changed_.notify_all();
  }
  bool wait_for_count(std::size_t count, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    // The predicate is checked before sleeping, so a name added earlier still counts; false means
    // the limit passed first.
    return changed_.wait_for(lock, limit, [&] { return names_.size() >= count; });
  }
  std::vector<std::string> names() {
    const std::lock_guard lock(mutex_);
    return names_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> names_;
};

TEST(slow_case_watch,
     tells_once_about_a_case_still_running_and_nothing_about_one_that_ended_in_time) {
  told_names told;
  // Declared after the recorder and so destroyed before it, as the callback holds a reference to
  // it.
  slow_case_watch watch(50ms, [&](const std::string& name) { told.add(name); });

  watch.case_started("quick");
  watch.case_ended();
  watch.case_started("slow");
  ASSERT_TRUE(told.wait_for_count(1, 10s));
  // Still running well past the limit: told once only.
  std::this_thread::sleep_for(200ms);
  watch.case_ended();
  watch.case_started("slow_again");
  ASSERT_TRUE(told.wait_for_count(2, 10s));
  watch.case_ended();
  // A second "slow" would satisfy the wait for two names early, but fails this exact comparison.
  EXPECT_EQ(told.names(), (std::vector<std::string>{"slow", "slow_again"}));
}

TEST(slow_case_watch, stops_at_once_on_destruction_while_a_case_runs) {
  told_names told;
  {
    slow_case_watch watch(1h, [&](const std::string& name) { told.add(name); });
    watch.case_started("endless");
  }
  EXPECT_TRUE(told.names().empty());
}

}  // namespace
}  // namespace vc::harness
