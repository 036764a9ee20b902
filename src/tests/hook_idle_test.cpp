#include "hook_idle.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "file_io.hpp"
#include "home_snapshot.hpp"
#include "product_home.hpp"
#include "reason_printing.hpp"
#include "sentinel.hpp"
#include "spool.hpp"
#include "sqlite_db.hpp"
#include "standard_fixtures.hpp"
#include "temp_dir.hpp"
#include "tool_version.hpp"
#include "unique_fd.hpp"
#include "version_remind.hpp"

namespace vyr {
namespace {

using strings = std::vector<std::string>;

// The standard product home, which is also the plugin root; the tool runs as 1.10.10. End-to-end
// paths are the integration suite's; these tests cover what it cannot stage.
class hook_idle_run : public ::testing::Test {
 protected:
  hook_report run(std::optional<std::string> override_version = "1.10.10",
                  std::chrono::milliseconds lock_wait = sentinel_lock_wait) const {
    return run_hook_idle({
        .payload = R"({"session_id":"test-session"})",
        .environment = {.home = {home_.path(), {}},
                        .plugin_root = home_.path(),
                        .override_version = std::move(override_version)},
        .lock_wait = lock_wait,
    });
  }

  strings notices() const { return home_.notices(); }

  // The version the sentinel records now; vyr's own sentinels also carry a write id.
  std::optional<std::string> recorded_version() const {
    return parse_sentinel(vc::read_file(sentinel_).value_or(""));
  }

  // The tables and triggers of a regular spool file, or why there are none to tell.
  std::string spool_schema() const {
    if (std::filesystem::symlink_status(spool_).type() != std::filesystem::file_type::regular) {
      return "(no spool file)";
    }
    // SQLite itself would block on a FIFO journal: such a spool is left unread.
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
      const auto type = std::filesystem::symlink_status(spool_.string() + suffix).type();
      if (type != std::filesystem::file_type::regular &&
          type != std::filesystem::file_type::not_found) {
        return "(a side file is not a regular file)";
      }
    }
    try {
      return vc::query_column(spool_, "SELECT group_concat(name) FROM sqlite_master").at(0);
    } catch (const std::exception& error) {
      return std::string("(") + error.what() + ")";
    }
  }

  static std::string diagnostics_of(const hook_report& report) {
    std::string all;
    for (const std::string& line : report.diagnostics) all += line + '\n';
    return all;
  }

  const std::string old_sentinel = vc::sentinel_text(vc::old_version);
  const std::string new_sentinel = vc::sentinel_text(vc::tool_version);
  vc::product_home home_;
  const std::filesystem::path perch_ = home_.perch();
  const std::filesystem::path spool_ = home_.spool();
  const std::filesystem::path sentinel_ = home_.sentinel();
};

TEST_F(hook_idle_run, notices_the_same_upgrade_again_after_a_rollback) {
  ASSERT_EQ(run().reason, hook_reason::version_changed);
  ASSERT_EQ(remind_version(home_.path(), "1.10.9").exit_code, 0);
  EXPECT_EQ(run().reason, hook_reason::version_changed);
  EXPECT_EQ(notices().size(), 2u);
  EXPECT_EQ(recorded_version(), "1.10.10");
}

TEST_F(hook_idle_run, uses_the_stamped_version_without_an_override) {
  vc::write_file(sentinel_, R"({"version":")" + std::string(stamped_version()) + R"("})");
  EXPECT_EQ(run(std::nullopt).reason, hook_reason::up_to_date);
  EXPECT_EQ(notices(), strings{});
}

TEST_F(hook_idle_run, does_nothing_without_a_home) {
  const hook_report report = run_hook_idle({
      .payload = R"({"session_id":"test-session"})",
      .environment = {.home = {std::nullopt, "neither QMX_HOME nor HOME is set"},
                      .plugin_root = std::nullopt,
                      .override_version = "1.10.10"},
  });
  EXPECT_EQ(report.reason, hook_reason::no_home);
  EXPECT_EQ(report.diagnostics.size(), 1u);
  EXPECT_EQ(vc::read_file(sentinel_), old_sentinel);
}

// What a row keeps up while the hook runs (a held lock), released after it.
using held_state = std::shared_ptr<void>;

struct unfinished_run_case {
  std::string_view name;
  std::function<held_state(const std::filesystem::path& home,
                           const std::filesystem::path& elsewhere)>
      arrange;
  hook_reason outcome;
  std::string diagnostic;  // a part of the one diagnostic; "{home}" stands for the home's path
  std::string version = "1.10.10";
};

std::string with_home(std::string text, const std::filesystem::path& home) {
  const std::string marker = "{home}";
  if (const std::size_t at = text.find(marker); at != std::string::npos) {
    text.replace(at, marker.size(), home.string());
  }
  return text;
}

// The sentinel and whatever lies inside it, when it is a directory.
vc::home_snapshot sentinel_entries(const std::filesystem::path& home) {
  vc::home_snapshot entries;
  for (const auto& [name, entry] : vc::snapshot_of(home)) {
    if (name == "last-seen-version.json" || name.starts_with("last-seen-version.json/")) {
      entries[name] = entry;
    }
  }
  return entries;
}

std::vector<std::string> names_in(const std::filesystem::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

held_state none() {
  return nullptr;
}

held_state make_fifo(const std::filesystem::path& path) {
  std::filesystem::remove_all(path);
  if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + path.string());
  return none();
}

held_state hold_lock(const std::filesystem::path& lock_path) {
  auto holder =
      std::make_shared<unique_fd>(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!*holder || ::flock(holder->get(), LOCK_EX) != 0) {
    throw std::runtime_error("cannot hold " + lock_path.string());
  }
  return holder;
}

// A symbolic link at `relative` in the home, to a file elsewhere that does not exist.
std::function<held_state(const std::filesystem::path&, const std::filesystem::path&)>
dangling_link_at(std::string relative) {
  return [relative = std::move(relative)](const std::filesystem::path& home,
                                          const std::filesystem::path& elsewhere) {
    std::filesystem::create_symlink(elsewhere / "planted", home / relative);
    return none();
  };
}

// Every run that cannot finish leaves the sentinel as it was, adds no notice, touches nothing
// outside the home, and says why in one line.
TEST_F(hook_idle_run, leaves_the_sentinel_and_adds_no_notice_when_it_cannot_finish_and_says_why) {
  const std::vector<unfinished_run_case> cases = {
      {"spool not a database",
       [](const auto& home, const auto&) {
         vc::write_file(home / "vyrery/test-vyr/spool.db", std::string(8192, 'x'));
         return none();
       },
       hook_reason::failed,
       "version-change notice 1.10.9 -> 1.10.10 not written, sentinel left as it was: "},
      {"trigger swallows the notice",
       [](const auto& home, const auto&) {
         vc::execute(home / "vyrery/test-vyr/spool.db",
                     "CREATE TABLE messages(id INTEGER PRIMARY KEY AUTOINCREMENT, from_id TEXT "
                     "NOT NULL, body TEXT NOT NULL, created_at TEXT NOT NULL DEFAULT "
                     "CURRENT_TIMESTAMP); CREATE TRIGGER swallow BEFORE INSERT ON messages "
                     "BEGIN SELECT RAISE(IGNORE); END;");
         return none();
       },
       hook_reason::failed,
       "not written, sentinel left as it was: the version-change message inserted into "
       "{home}/vyrery/test-vyr/spool.db is not there as written"},
      // Spool files of the wrong kind are rows of the hostile table and refused where spools are
      // opened (spool_test).
      {"lock a dangling link", dangling_link_at("last-seen-version.json.lock"),
       hook_reason::unusable_lock,
       "lock file {home}/last-seen-version.json.lock is a symbolic link, which vyr does not "
       "follow; "
       "nothing done"},
      {"lock a FIFO",
       [](const auto& home, const auto&) {
         return make_fifo(home / "last-seen-version.json.lock");
       },
       hook_reason::unusable_lock,
       "lock file {home}/last-seen-version.json.lock is a FIFO, not a regular file; nothing done"},
      {"lock kept by another process",
       [](const auto& home, const auto&) {
         return hold_lock(home / "last-seen-version.json.lock");
       },
       hook_reason::lock_busy,
       "lock {home}/last-seen-version.json.lock is still held by another process after 100 ms; "
       "nothing done"},
      {"sentinel a directory",
       [](const auto& home, const auto&) {
         std::filesystem::remove(home / "last-seen-version.json");
         std::filesystem::create_directories(home / "last-seen-version.json" / "inside");
         return none();
       },
       hook_reason::unreadable_sentinel,
       "sentinel {home}/last-seen-version.json is a directory, not a regular file; left as it is, "
       "no notice"},
      {"sentinel a FIFO",
       [](const auto& home, const auto&) { return make_fifo(home / "last-seen-version.json"); },
       hook_reason::unreadable_sentinel,
       "sentinel {home}/last-seen-version.json is a FIFO, not a regular file; left as it is"},
      {"sentinel over the size limit",
       [](const auto& home, const auto&) {
         vc::write_file(
             home / "last-seen-version.json",
             R"({"version":"1.10.9","padding":")" + std::string(sentinel_size_limit, 'a') + "\"}");
         return none();
       },
       hook_reason::unreadable_sentinel,
       "is larger than 64 KiB, so the version it records cannot be read; left as it is"},
      {"version not SemVer", [](const auto&, const auto&) { return none(); },
       hook_reason::invalid_version,
       "version '1.10.10 ; rm -rf /' is not valid SemVer (MAJOR.MINOR.PATCH, such as 1.10.9); "
       "nothing done",
       "1.10.10 ; rm -rf /"},
      // The long value comes last, so the reason stays readable.
      {"version too long to record", [](const auto&, const auto&) { return none(); },
       hook_reason::invalid_version,
       "version is 65544 bytes long, too long for the 64 KiB a sentinel may hold; nothing done; "
       "version '1.10.10-aaaa",
       "1.10.10-" + std::string(sentinel_size_limit, 'a')},
  };
  for (const unfinished_run_case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    home_.reset();
    const vc::temp_dir elsewhere{"vyr-unit", "a scratch directory"};
    held_state held = c.arrange(home_.path(), elsewhere.path());
    const vc::home_snapshot sentinel_before = sentinel_entries(home_.path());
    const std::vector<std::string> perch_before = names_in(perch_);
    const vc::home_snapshot elsewhere_before = vc::snapshot_of(elsewhere.path());
    const std::string schema_before = spool_schema();

    const hook_report report = run(c.version, std::chrono::milliseconds(100));
    held.reset();

    EXPECT_EQ(report.reason, c.outcome);
    ASSERT_EQ(report.diagnostics.size(), 1u) << diagnostics_of(report);
    EXPECT_NE(report.diagnostics[0].find(with_home(c.diagnostic, home_.path())), std::string::npos)
        << "expected a part: " << with_home(c.diagnostic, home_.path())
        << "\ngot: " << diagnostics_of(report);
    EXPECT_EQ(sentinel_entries(home_.path()), sentinel_before) << "the sentinel changed";
    EXPECT_EQ(names_in(perch_), perch_before) << "the perch gained or lost a file";
    EXPECT_EQ(vc::snapshot_of(elsewhere.path()), elsewhere_before)
        << "a file outside the home changed";
    EXPECT_EQ(spool_schema(), schema_before) << "a failed notice must leave the spool as it was";
  }
}

TEST_F(hook_idle_run, gives_the_notice_once_a_swallowing_trigger_is_gone) {
  vc::execute(spool_,
              "CREATE TABLE messages(id INTEGER PRIMARY KEY AUTOINCREMENT, from_id TEXT NOT "
              "NULL, body TEXT NOT NULL, created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP);"
              "CREATE TRIGGER swallow BEFORE INSERT ON messages BEGIN SELECT RAISE(IGNORE); "
              "END;");
  ASSERT_EQ(run().reason, hook_reason::failed);
  vc::execute(spool_, "DROP TRIGGER swallow");
  EXPECT_EQ(run().reason, hook_reason::version_changed);
  EXPECT_EQ(notices().size(), 1u);
}

TEST(hook_idle_links, works_in_a_home_and_a_perch_reached_through_links) {
  const vc::temp_dir place{"vyr-unit", "a scratch directory"};
  const std::filesystem::path real_home = place / "real-home";
  const std::filesystem::path real_perch = place / "real-perch";
  vc::write_file(real_perch / "ready", "");
  vc::write_file(real_perch / "info.json", R"({"session_id":"test-session"})");
  vc::write_file(real_home / "last-seen-version.json", R"({"version":"1.10.9"})");
  std::filesystem::create_directories(real_home / "vyrery");
  std::filesystem::create_directory_symlink(real_perch, real_home / "vyrery" / "test-vyr");
  std::filesystem::create_directory_symlink(real_home, place / "home");

  const hook_report report = run_hook_idle({
      .payload = R"({"session_id":"test-session"})",
      .environment = {.home = {place / "home", {}},
                      .plugin_root = std::nullopt,
                      .override_version = "1.10.10"},
  });
  EXPECT_EQ(report.reason, hook_reason::version_changed);
  EXPECT_EQ(vc::query_column(real_perch / "spool.db",
                             "SELECT count(*) FROM messages WHERE from_id = 'version-change'"),
            strings{"1"});
  EXPECT_EQ(parse_sentinel(vc::read_file(real_home / "last-seen-version.json").value_or("")),
            "1.10.10");
}

TEST_F(hook_idle_run, answers_an_up_to_date_sentinel_without_looking_at_any_perch) {
  vc::write_file(sentinel_, new_sentinel);
  // A perch directory that cannot even be listed would fail any run that scanned it.
  std::filesystem::remove_all(home_ / "vyrery");
  vc::write_file(home_ / "vyrery", "not a directory");
  EXPECT_EQ(run().reason, hook_reason::up_to_date);
  EXPECT_EQ(vc::read_file(sentinel_), new_sentinel);
}

TEST_F(hook_idle_run, the_notice_carries_the_steps_and_dates_the_changelog_gives) {
  struct dated_move {
    std::string_view seen;
    std::vector<std::string_view> fragments;
  };
  for (const dated_move& move : {
           dated_move{"1.10.9",
                      {"<old_date>2026-05-15</old_date>", "<new_date>2026-05-16</new_date>",
                       "<step_count>1</step_count>"}},
           dated_move{"1.10.5",
                      {"<old_date>2026-05-11</old_date>", "<new_date>2026-05-16</new_date>",
                       "<step_count>5</step_count>"}},
           dated_move{"1.9.0",
                      {"<old_date>unknown</old_date>", "<new_date>2026-05-16</new_date>",
                       "<step_count>6</step_count>"}},
       }) {
    SCOPED_TRACE("from " + std::string(move.seen));
    std::filesystem::remove(spool_);
    vc::write_file(sentinel_, R"({"version":")" + std::string(move.seen) + R"("})");
    ASSERT_EQ(run().reason, hook_reason::version_changed);
    const strings bodies = notices();
    ASSERT_EQ(bodies.size(), 1u);
    for (const std::string_view fragment : move.fragments) {
      EXPECT_NE(bodies[0].find(fragment), std::string::npos)
          << "expected " << fragment << " in the notice:\n"
          << bodies[0];
    }
  }
}

TEST_F(hook_idle_run, reports_an_oversized_changelog_and_still_emits) {
  vc::write_file(home_ / "CHANGELOG.md", std::string(8 * 1024 * 1024 + 1, '#'));
  const hook_report report = run();
  EXPECT_EQ(report.reason, hook_reason::version_changed);
  ASSERT_EQ(report.diagnostics.size(), 1u);
  EXPECT_NE(report.diagnostics[0].find("larger than 8 MiB"), std::string::npos);
  ASSERT_EQ(notices().size(), 1u);
  EXPECT_NE(notices()[0].find("<step_count>1</step_count>"), std::string::npos) << notices()[0];
}

}  // namespace
}  // namespace vyr
