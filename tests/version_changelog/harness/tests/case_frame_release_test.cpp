// The suite's own case frame, run as the cases run it and on several threads at once: a case that
// fails releases its lock, sandbox and environment guard, the suite's environment is as before,
// the sandbox is gone, the next case runs, and no frame ever sees another frame's environment.
#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <latch>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "case_frame.hpp"
#include "case_table.hpp"
#include "harness/case_boundary.hpp"
#include "scoped_env.hpp"

namespace {

namespace fs = std::filesystem;
constexpr std::string_view failure_message = "this frame fails on purpose";

// What the frames saw. Case bodies take no arguments, so they report here.
struct frame_trace {
  std::mutex mutex;
  std::vector<fs::path> sandboxes;
  std::atomic<int> holders{0};
  std::atomic<int> most_holders{0};
  std::atomic<int> foreign_environments{0};  // frames that saw another frame's QMX_HOME

  void clear() {
    sandboxes.clear();
    holders = 0;
    most_holders = 0;
    foreign_environments = 0;
  }
};
frame_trace trace;

// Counts the frames inside the lock. Made right after the frame, so it ends before the frame
// releases anything.
class lock_holder {
 public:
  lock_holder() {
    const int now = ++trace.holders;
    int most = trace.most_holders.load();
    while (now > most && !trace.most_holders.compare_exchange_weak(most, now)) {
    }
  }
  ~lock_holder() { --trace.holders; }
  lock_holder(const lock_holder&) = delete;
  lock_holder& operator=(const lock_holder&) = delete;
};

std::vector<std::string> entries_of(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().native());
  }
  return names;
}

void record_sandbox(const fs::path& root) {
  const std::lock_guard record(trace.mutex);
  trace.sandboxes.push_back(root);
}

// A case body in the suite's own frame, with a file in the sandbox as a tool run would leave one.
template <bool Fails>
void frame_body() {
  const vc::case_frame frame(vc::tool_version);
  const lock_holder held;
  const fs::path& root = frame.root();
  vc::write_sentinel(root, vc::tool_version);
  record_sandbox(root);
  // A chance for another frame to run meanwhile, were the lock not holding it off.
  std::this_thread::yield();
  if (vc::get_env("QMX_HOME") != root.native()) ++trace.foreign_environments;
  if constexpr (Fails) vc::fail(std::string(failure_message));
}

const vc::case_descriptor failing_case{"failing_frame", __FILE__, __LINE__, &frame_body<true>};
const vc::case_descriptor passing_case{"passing_frame", __FILE__, __LINE__, &frame_body<false>};

// The suite's own environment before the cases: one variable set, one unset, one empty, and a
// TMPDIR of the test's own so that leftover sandboxes can be seen.
class failed_frames : public ::testing::Test {
 protected:
  static constexpr const char* home_before = "/home/before/the/cases";

  void SetUp() override { trace.clear(); }

  void expect_environment_as_before() const {
    EXPECT_EQ(vc::get_env("QMX_HOME"), home_before);
    EXPECT_EQ(vc::get_env("CLAUDE_PLUGIN_ROOT"), std::nullopt) << "unset stays unset";
    EXPECT_EQ(vc::get_env("QMX_OVERRIDE_PKG_VERSION"), "") << "empty stays empty, not unset";
    EXPECT_EQ(vc::get_env("TMPDIR"), tmpdir_.root().native());
  }

  void expect_every_sandbox_removed(std::size_t frames) const {
    const std::set<fs::path> distinct(trace.sandboxes.begin(), trace.sandboxes.end());
    EXPECT_EQ(distinct.size(), frames) << "each frame has a sandbox of its own";
    for (const fs::path& sandbox : trace.sandboxes) {
      EXPECT_FALSE(fs::exists(sandbox)) << sandbox;
    }
    EXPECT_THAT(entries_of(tmpdir_.root()), ::testing::IsEmpty()) << "left in TMPDIR";
  }

 private:
  vc::Sandbox tmpdir_;
  const vc::scoped_env tmpdir_variable_{"TMPDIR", tmpdir_.root().native()};
  const vc::scoped_env home_{"QMX_HOME", std::string(home_before)};
  const vc::scoped_env plugin_root_{"CLAUDE_PLUGIN_ROOT", std::nullopt};
  const vc::scoped_env version_{"QMX_OVERRIDE_PKG_VERSION", std::string()};
};

TEST_F(failed_frames, on_one_thread_each_failure_is_reported_and_released_before_the_next_case) {
  const std::vector<const vc::case_descriptor*> cases = {
      &failing_case, &failing_case, &passing_case, &failing_case, &passing_case};
  for (const vc::case_descriptor* descriptor : cases) {
    ::testing::TestPartResultArray reported;
    {
      const ::testing::ScopedFakeTestPartResultReporter intercept(
          ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &reported);
      vc::harness::run_case_body(*descriptor);
    }
    // Only now: a trace in force during the case would be added to the reported message.
    SCOPED_TRACE(std::string(descriptor->name));
    if (descriptor == &failing_case) {
      ASSERT_EQ(reported.size(), 1);
      EXPECT_TRUE(reported.GetTestPartResult(0).fatally_failed());
      EXPECT_STREQ(reported.GetTestPartResult(0).message(), failure_message.data());
    } else {
      EXPECT_EQ(reported.size(), 0) << "a poisoned lock does not fail the next case";
    }
    expect_environment_as_before();
    EXPECT_FALSE(fs::exists(trace.sandboxes.back())) << "the sandbox goes with its case";
  }
  EXPECT_TRUE(vc::ENV_LOCK.poisoned());
  expect_every_sandbox_removed(cases.size());
}

// Waits up to ten seconds for the condition; false when it never held.
template <class Condition>
bool eventually(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

// Decided, not left to chance: the second frame is started while the first one runs and is known
// to have reached the lock before the first one looks at its environment; the second one looks
// only once the first one has released everything.
TEST_F(failed_frames, a_frame_waiting_for_the_lock_leaves_the_running_frame_alone) {
  std::optional<std::string> seen_by_running;
  std::optional<std::string> seen_by_waiting;
  std::string running_root;
  std::string waiting_root;
  bool second_frame_waited = false;
  std::latch running_released(1);
  std::optional<std::jthread> second;
  {
    const vc::case_frame running(vc::tool_version);
    running_root = running.root().native();
    second.emplace([&] {
      const vc::case_frame waiting(vc::tool_version);
      running_released.wait();
      waiting_root = waiting.root().native();
      seen_by_waiting = vc::get_env("QMX_HOME");
    });
    second_frame_waited = eventually([] { return vc::ENV_LOCK.waiting() > 0; });
    seen_by_running = vc::get_env("QMX_HOME");
  }
  running_released.count_down();
  second.reset();
  record_sandbox(running_root);
  record_sandbox(waiting_root);

  EXPECT_TRUE(second_frame_waited) << "the second frame never waited for the lock";
  EXPECT_EQ(seen_by_running, running_root)
      << "a frame waiting for the lock changed the environment of the frame holding it";
  EXPECT_EQ(seen_by_waiting, waiting_root)
      << "the frame before restored its environment after it freed the lock";
  expect_environment_as_before();
  expect_every_sandbox_removed(2);
}

TEST_F(failed_frames, on_several_threads_frames_never_overlap_and_none_is_blocked) {
  constexpr int threads = 4;
  constexpr int frames_per_thread = 10;
  std::atomic<int> failures{0};
  {
    std::vector<std::jthread> workers;
    for (int t = 0; t < threads; ++t) {
      workers.emplace_back([&failures, t] {
        for (int i = 0; i < frames_per_thread; ++i) {
          // The case boundary's catch; GoogleTest's reporter is not made for several threads.
          try {
            ((i + t) % 2 == 0 ? frame_body<true> : frame_body<false>)();
          } catch (const vc::case_failure&) {
            ++failures;
          }
        }
      });
    }
  }
  EXPECT_EQ(failures.load(), threads * frames_per_thread / 2);
  EXPECT_EQ(trace.most_holders.load(), 1) << "two frames held the lock at once";
  EXPECT_EQ(trace.foreign_environments.load(), 0) << "a frame saw another frame's environment";
  expect_environment_as_before();
  expect_every_sandbox_removed(threads * frames_per_thread);
  EXPECT_TRUE(vc::ENV_LOCK.poisoned());
  const auto next = vc::ENV_LOCK.acquire();  // a deadlock ends in ctest's timeout
}

// Poisoning needs a lock no earlier test has touched, so this runs in a process of its own.
TEST(failed_frame_DeathTest, poisons_a_clean_lock_which_the_next_case_still_acquires) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        if (vc::ENV_LOCK.poisoned()) std::_Exit(2);
        try {
          frame_body<true>();
        } catch (const vc::case_failure&) {
        }
        if (!vc::ENV_LOCK.poisoned()) std::_Exit(3);
        frame_body<false>();
        std::_Exit(trace.sandboxes.size() == 2 ? 0 : 4);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
