// Hook runs killed with SIGKILL anywhere on the emission path: nothing torn, lost or doubled.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "hook_home.hpp"
#include "killable_run.hpp"
#include "perch_fixtures.hpp"
#include "root_files.hpp"
#include "sandbox.hpp"
#include "spool_probes.hpp"
#include "tool_commands.hpp"

namespace robustness {
namespace {

using std::chrono::nanoseconds;

constexpr int rounds = 200;

// A home in which the next hook run emits: old sentinel, changelog, the standard perch.
void prepare_upgrade(const std::filesystem::path& root) {
  vc::write_upgrade_fixtures(root, old_version);
  vc::make_perch(root, standard_perch);
}

vc::process_command upgrade_run(const std::filesystem::path& root) {
  return vc::hook_idle_command(root, tool_version).stdin_payload(std::string(standard_payload));
}

// What a killed run left behind.
struct kill_aftermath {
  std::optional<std::string> sentinel;
  bool sentinel_is_new = false;
  std::int64_t notices = 0;
};

// Reads what a killed run left in `root` into `left`, which must be whole: the old or the new
// sentinel, an intact spool, at most one notice, and a new sentinel only with its notice.
void read_kill_aftermath(const std::filesystem::path& root, kill_aftermath& left) {
  left.sentinel = sentinel_bytes(root);
  left.sentinel_is_new = recorded_version(left.sentinel) == tool_version;
  ASSERT_TRUE(left.sentinel == sentinel_text(old_version) || left.sentinel_is_new)
      << "the sentinel must hold the old or the new content, whole, got: "
      << left.sentinel.value_or("(no readable file)");
  const std::filesystem::path spool = root / "vyrery" / standard_perch / "spool.db";
  if (std::filesystem::exists(spool)) {
    ASSERT_EQ(spool_integrity(spool), "ok") << "the spool must survive the kill intact";
  }
  left.notices = vc::count_version_change_rows(root, standard_perch);
  ASSERT_LE(left.notices, 1) << "a killed run writes at most one notice";
  if (left.sentinel_is_new) {
    ASSERT_EQ(left.notices, 1) << "a new sentinel must have its notice";
  }
}

// The next run after a kill finishes the upgrade quietly, with exactly one notice, and settles
// every temporary sentinel the killed run left.
void expect_the_later_run_finishes_the_upgrade(const std::filesystem::path& root) {
  const vc::RunOutput later = vc::run(upgrade_run(root));
  ASSERT_TRUE(later.status.success()) << "the later run must exit 0, got: " << later.status.text();
  EXPECT_EQ(later.stdout_bytes, "") << "the later run must print nothing on stdout";
  EXPECT_EQ(later.stderr_bytes, "") << "the later run must report no problem";
  ASSERT_EQ(vc::count_version_change_rows(root, standard_perch), 1)
      << "after the later run the upgrade has exactly one notice";
  ASSERT_EQ(recorded_version(sentinel_bytes(root)), tool_version)
      << "the later run must finish the upgrade";
  ASSERT_EQ(sentinel_temporaries(root), std::vector<std::string>{})
      << "the later run must settle every temporary sentinel a killed run left";
}

// How long a whole emission run takes here, so that the kills can be spread over it.
nanoseconds emission_run_time() {
  std::vector<nanoseconds> times;
  for (int sample = 0; sample < 5; ++sample) {
    const vc::Sandbox sandbox;
    prepare_upgrade(sandbox.root());
    killable_run run(upgrade_run(sandbox.root()));
    const vc::exit_status status = run.wait();
    if (!status.success()) throw std::runtime_error("an emission run failed: " + status.text());
    times.push_back(run.lifetime());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// Where the kill landed, judged by what the run left behind.
struct kill_tally {
  int before_the_spool = 0;             // no spool transaction begun
  int inside_the_transaction = 0;       // a rollback journal left behind
  int between_notice_and_sentinel = 0;  // notice committed, old sentinel
  int after_the_sentinel = 0;           // killed, but everything written
  int finished_first = 0;               // exited before the signal
};

// When to kill. The first rounds survey a whole run; the rest aim around the moment the survey
// saw runs switch from the old sentinel to the new one, where the commit, the sentinel write and
// the rename happen: the moments that matter most and last least.
class kill_schedule {
 public:
  explicit kill_schedule(nanoseconds run_time) : span_(run_time * 5 / 4) {}

  nanoseconds delay(int round) const {
    if (round < survey_rounds) return span_ * round / survey_rounds;
    const nanoseconds half_width = span_ / 16;
    const nanoseconds from = std::max(nanoseconds(0), switch_moment() - half_width);
    return from + 2 * half_width * (round - survey_rounds) / (rounds - survey_rounds);
  }

  void record(nanoseconds delay, bool sentinel_rewritten) {
    survey_.push_back({delay, sentinel_rewritten});
  }

  nanoseconds span() const { return span_; }

  // The delay that best splits the survey into old sentinels before and new ones after; runs
  // vary, so the two overlap.
  nanoseconds switch_moment() const {
    std::vector<std::pair<nanoseconds, bool>> seen(
        survey_.begin(), survey_.begin() + std::min<std::size_t>(survey_.size(), survey_rounds));
    std::sort(seen.begin(), seen.end());
    std::size_t misplaced =
        std::count_if(seen.begin(), seen.end(), [](const auto& s) { return !s.second; });
    std::size_t fewest = misplaced;
    nanoseconds best = span_;
    // Moving the split below each surveyed kill changes which side that kill counts on.
    for (auto it = seen.rbegin(); it != seen.rend(); ++it) {
      if (it->second) {
        --misplaced;
      } else {
        ++misplaced;
      }
      if (misplaced < fewest) {
        fewest = misplaced;
        best = it->first;
      }
    }
    return best;
  }

 private:
  static constexpr int survey_rounds = rounds * 2 / 5;
  nanoseconds span_;
  std::vector<std::pair<nanoseconds, bool>> survey_;
};

TEST(crash_safety, sigkill_on_the_emission_path_tears_nothing_and_loses_or_doubles_no_notice) {
  kill_schedule schedule(emission_run_time());
  kill_tally tally;

  for (int round = 0; round < rounds; ++round) {
    const nanoseconds delay = schedule.delay(round);
    SCOPED_TRACE("round " + std::to_string(round) + ", SIGKILL after " +
                 std::to_string(delay.count() / 1000) + " us");
    const vc::Sandbox sandbox;
    const std::filesystem::path& root = sandbox.root();
    prepare_upgrade(root);

    killable_run run(upgrade_run(root));
    const vc::exit_status killed = run.kill_after(delay);

    const bool journal_left =
        std::filesystem::exists(root / "vyrery" / standard_perch / "spool.db-journal");
    kill_aftermath left;
    ASSERT_NO_FATAL_FAILURE(read_kill_aftermath(root, left));
    schedule.record(delay, left.sentinel_is_new);
    if (killed.signal == 0) {
      ++tally.finished_first;
    } else if (left.sentinel_is_new) {
      ++tally.after_the_sentinel;
    } else if (left.notices == 1) {
      ++tally.between_notice_and_sentinel;
    } else if (journal_left) {
      ++tally.inside_the_transaction;
    } else {
      ++tally.before_the_spool;
    }

    ASSERT_NO_FATAL_FAILURE(expect_the_later_run_finishes_the_upgrade(root));
  }

  // Where the kills landed depends on the machine; shown so a reader can see they spread.
  const auto us = [](nanoseconds time) {
    return std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(time).count());
  };
  std::cout << "[ kills    ] before the spool transaction: " << tally.before_the_spool
            << ", inside it: " << tally.inside_the_transaction
            << ", between notice and sentinel: " << tally.between_notice_and_sentinel
            << ", after the sentinel: " << tally.after_the_sentinel
            << ", run finished first: " << tally.finished_first << " (survey over 0-"
            << us(schedule.span()) << " us, then around " << us(schedule.switch_moment())
            << " us)\n";
}

// The system calls one emission run makes, by name, with how often each is made; empty when
// strace cannot trace here (`why` says why).
std::map<std::string, int> emission_system_calls(std::string& why) {
  const vc::Sandbox sandbox;
  prepare_upgrade(sandbox.root());
  const std::filesystem::path trace = sandbox.root() / "trace";
  vc::process_command traced = upgrade_run(sandbox.root());
  traced.wrapper = {"strace", "-qq", "-o", trace.string()};
  std::map<std::string, int> calls;
  try {
    const vc::RunOutput output = vc::run(traced);
    if (!output.status.success()) {
      why = "strace cannot trace here (" + output.status.text() + "): " + output.stderr_bytes;
      return calls;
    }
  } catch (const std::exception& error) {
    why = std::string("strace is not available: ") + error.what();
    return calls;
  }
  std::ifstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t open = line.find('(');
    if (open != std::string::npos && open > 0) ++calls[line.substr(0, open)];
  }
  return calls;
}

// Where a kill left the protocol, judged by what the run left behind.
struct protocol_tally {
  int nothing_prepared = 0;         // no prepared sentinel, old sentinel, no notice
  int prepared_not_committed = 0;   // a prepared sentinel, no notice
  int committed_not_published = 0;  // a prepared sentinel and its notice
  int published = 0;                // the new sentinel and its notice
};

TEST(crash_safety, sigkill_at_every_system_call_of_the_emission_path_loses_or_doubles_no_notice) {
  std::string why;
  const std::map<std::string, int> calls = emission_system_calls(why);
  if (calls.empty()) GTEST_SKIP() << why;
  protocol_tally tally;

  for (const auto& [call, count] : calls) {
    for (int occurrence = 1; occurrence <= count; ++occurrence) {
      SCOPED_TRACE("SIGKILL at " + call + " #" + std::to_string(occurrence));
      const vc::Sandbox sandbox;
      const std::filesystem::path& root = sandbox.root();
      prepare_upgrade(root);
      vc::process_command killed = upgrade_run(root);
      killed.wrapper = {
          "strace",    "-qq", "-o",
          "/dev/null", "-e",  "inject=" + call + ":signal=KILL:when=" + std::to_string(occurrence)};
      vc::run(killed);

      kill_aftermath left;
      ASSERT_NO_FATAL_FAILURE(read_kill_aftermath(root, left));
      const bool prepared =
          std::ranges::any_of(sentinel_temporaries(root), [](const std::string& name) {
            return name.starts_with(".last-seen-version.json.vyr-prepared-");
          });
      if (left.sentinel_is_new) {
        ++tally.published;
      } else if (prepared && left.notices == 1) {
        ++tally.committed_not_published;
      } else if (prepared) {
        ++tally.prepared_not_committed;
      } else {
        ++tally.nothing_prepared;
      }

      ASSERT_NO_FATAL_FAILURE(expect_the_later_run_finishes_the_upgrade(root));
    }
  }
  std::cout << "[ kills    ] nothing prepared: " << tally.nothing_prepared
            << ", prepared but not committed: " << tally.prepared_not_committed
            << ", committed but not published: " << tally.committed_not_published
            << ", published: " << tally.published << "\n";
  EXPECT_GT(tally.prepared_not_committed, 0) << "some kill must land between prepare and commit";
  EXPECT_GT(tally.committed_not_published, 0) << "some kill must land between commit and publish";
}

}  // namespace
}  // namespace robustness
