// A case that fails while it holds the lock, its sandbox and the environment guard releases all
// three: the suite's environment is as before, the sandbox is gone, and the next case runs.
#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "case_table.hpp"
#include "check.hpp"
#include "env_guard.hpp"
#include "env_lock.hpp"
#include "harness/case_boundary.hpp"
#include "root_files.hpp"
#include "sandbox.hpp"
#include "suite_invocation.hpp"

namespace {

namespace fs = std::filesystem;
using ::testing::IsEmpty;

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

// Counts the frames inside the lock. Made right after taking the lock, so it ends before the
// lock is released.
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

// The frame every case follows, with a file in the sandbox as a tool run would leave one.
template <bool Fails>
void frame_body() {
  auto lock = vc::ENV_LOCK.acquire();
  const lock_holder held;
  vc::Sandbox sandbox;
  const fs::path& root = sandbox.root();
  auto env = vc::EnvGuard::set(root, root, std::string("1.10.10"));
  vc::write_file(root / "last-seen-version.json", R"({"version":"1.10.10"})");
  {
    const std::lock_guard record(trace.mutex);
    trace.sandboxes.push_back(root);
  }
  // A chance for another frame to run meanwhile, were the lock not holding it off.
  std::this_thread::yield();
  if (vc::get_env("QMX_HOME") != root.native()) ++trace.foreign_environments;
  if constexpr (Fails) vc::fail(std::string(failure_message));
}

const vc::case_descriptor failing_case{"failing_frame", __FILE__, __LINE__, &frame_body<true>};
const vc::case_descriptor passing_case{"passing_frame", __FILE__, __LINE__, &frame_body<false>};

// The suite's own environment before the cases: one variable set, one unset, one empty, and a
// TMPDIR of the test's own so that leftover sandboxes can be seen.
class FailedFrames : public ::testing::Test {
 protected:
  static constexpr const char* home_before = "/home/before/the/cases";

  void SetUp() override {
    trace.clear();
    for (const char* name : variables) saved_.emplace_back(vc::get_env(name));
    vc::set_env("TMPDIR", tmpdir_.root().native());
    vc::set_env("QMX_HOME", std::string(home_before));
    vc::set_env("CLAUDE_PLUGIN_ROOT", std::nullopt);
    vc::set_env("QMX_OVERRIDE_PKG_VERSION", std::string());
  }

  void TearDown() override {
    for (std::size_t i = 0; i < std::size(variables); ++i) vc::set_env(variables[i], saved_[i]);
  }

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
    EXPECT_THAT(selftest::directory_entries(tmpdir_.root()), IsEmpty());
  }

 private:
  static constexpr const char* variables[] = {"TMPDIR", "QMX_HOME", "CLAUDE_PLUGIN_ROOT",
                                              "QMX_OVERRIDE_PKG_VERSION"};
  vc::Sandbox tmpdir_;
  std::vector<std::optional<std::string>> saved_;
};

TEST_F(FailedFrames, OnOneThreadEachFailureIsReportedAndReleasedBeforeTheNextCase) {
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

TEST_F(FailedFrames, OnSeveralThreadsFramesNeverOverlapAndNoneIsBlocked) {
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
TEST(FailedFrameDeathTest, PoisonsACleanLockWhichTheNextCaseStillAcquires) {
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
