#include "spool_probes.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "file_io.hpp"
#include "home_paths.hpp"
#include "perch_fixtures.hpp"
#include "root_files.hpp"
#include "sandbox.hpp"
#include "sqlite_db.hpp"

namespace {

namespace fs = std::filesystem;

fs::path spool_path(const fs::path& root) {
  return vc::spool_path(root, "test-vyr");
}

// A perch "test-vyr" whose spool database holds the result of the given SQL.
void make_database(const fs::path& root, const char* sql) {
  vc::make_perch(root, "test-vyr");
  vc::execute(spool_path(root), sql);
}

// A spool with a messages table like the tool's, holding the given rows. The body column has
// no declared type, so integers and blobs keep their storage class.
void make_spool(const fs::path& root, const char* rows) {
  make_database(root,
                "CREATE TABLE messages (id INTEGER PRIMARY KEY, from_id TEXT NOT NULL, body);");
  vc::execute(spool_path(root), rows);
}

struct probe_case {
  std::string label;
  void (*setup)(const fs::path& root);
  std::optional<std::string> body;
  std::int64_t count;
};

const probe_case probe_cases[] = {
    {"no_perch_directory", [](const fs::path&) {}, std::nullopt, 0},
    {"perch_without_spool", [](const fs::path& root) { vc::make_perch(root, "test-vyr"); },
     std::nullopt, 0},
    {"spool_path_is_a_directory",
     [](const fs::path& root) { fs::create_directories(spool_path(root)); }, std::nullopt, 0},
    {"not_a_database",
     [](const fs::path& root) {
       vc::make_perch(root, "test-vyr");
       vc::write_file(spool_path(root), "this is a text file, not a SQLite database at all");
     },
     std::nullopt, 0},
    {"no_messages_table",
     [](const fs::path& root) { make_database(root, "CREATE TABLE other (id INTEGER);"); },
     std::nullopt, 0},
    {"empty_messages_table", [](const fs::path& root) { make_spool(root, ""); }, std::nullopt, 0},
    {"rows_3_and_7",
     [](const fs::path& root) {
       make_spool(root,
                  "INSERT INTO messages VALUES (7, 'version-change', 'newest');"
                  "INSERT INTO messages VALUES (3, 'version-change', 'older');");
     },
     "newest", 2},
    {"other_senders_and_letter_case",
     [](const fs::path& root) {
       make_spool(root,
                  "INSERT INTO messages VALUES (1, 'version-change', 'the one');"
                  "INSERT INTO messages VALUES (2, 'Version-Change', 'case 1');"
                  "INSERT INTO messages VALUES (3, 'VERSION-CHANGE', 'case 2');"
                  "INSERT INTO messages VALUES (4, 'version-change ', 'trailing space');"
                  "INSERT INTO messages VALUES (5, 'user', 'hello');");
     },
     "the one", 1},
    {"newest_body_null",
     [](const fs::path& root) {
       make_spool(root,
                  "INSERT INTO messages VALUES (2, 'version-change', 'older text');"
                  "INSERT INTO messages VALUES (9, 'version-change', NULL);");
     },
     std::nullopt, 2},
    {"newest_body_a_blob",
     [](const fs::path& root) {
       make_spool(root, "INSERT INTO messages VALUES (1, 'version-change', x'3c6f6c643e');");
     },
     std::nullopt, 1},
    {"newest_body_an_integer",
     [](const fs::path& root) {
       make_spool(root, "INSERT INTO messages VALUES (1, 'version-change', 42);");
     },
     std::nullopt, 1},
    {"empty_body",
     [](const fs::path& root) {
       make_spool(root, "INSERT INTO messages VALUES (1, 'version-change', '');");
     },
     "", 1},
};

void PrintTo(const probe_case& row, std::ostream* out) {
  *out << row.label;
}

class spool_probe_states : public ::testing::TestWithParam<probe_case> {};

TEST_P(spool_probe_states, answer_each_spool_state) {
  const probe_case& row = GetParam();
  const vc::Sandbox sandbox;
  const fs::path& root = sandbox.root();
  row.setup(root);
  const bool spool_existed = fs::exists(spool_path(root));
  EXPECT_EQ(vc::latest_version_change_body(root, "test-vyr"), row.body);
  EXPECT_EQ(vc::count_version_change_rows(root, "test-vyr"), row.count);
  EXPECT_EQ(fs::exists(spool_path(root)), spool_existed) << "a probe must never create a spool";
}

INSTANTIATE_TEST_SUITE_P(spools, spool_probe_states, ::testing::ValuesIn(probe_cases),
                         ::testing::PrintToStringParamName());

// The default file system of SQLite, wrapped so that the test sees a connection sleep in its busy
// handler: the sign that a probe has met the lock and is waiting for it.
class busy_wait_recorder {
 public:
  static busy_wait_recorder& installed() {
    static busy_wait_recorder recorder;
    return recorder;
  }

  // Forgets earlier sleeps.
  void reset() {
    const std::lock_guard lock(mutex_);
    slept_ = false;
  }

  // Waits up to the given time for a sleep; true when one came.
  bool wait_for_sleep(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return slept_changed_.wait_for(lock, limit, [this] { return slept_; });
  }

 private:
  busy_wait_recorder() : inner_(sqlite3_vfs_find(nullptr)), outer_(*inner_) {
    outer_.zName = "busy-wait-recorder";
    outer_.xSleep = &sleep;
    sqlite3_vfs_register(&outer_, /*makeDflt=*/1);
  }

  static int sleep(sqlite3_vfs*, int microseconds) {
    busy_wait_recorder& self = installed();
    {
      const std::lock_guard lock(self.mutex_);
      self.slept_ = true;
    }
    self.slept_changed_.notify_all();
    return self.inner_->xSleep(self.inner_, microseconds);
  }

  sqlite3_vfs* inner_;
  sqlite3_vfs outer_;
  std::mutex mutex_;
  std::condition_variable slept_changed_;
  bool slept_ = false;
};

// The two probes, each met with the lock held.
enum class lock_probe { body, count };

void PrintTo(lock_probe probe, std::ostream* out) {
  *out << (probe == lock_probe::body ? "latest_version_change_body" : "count_version_change_rows");
}

class spool_probe_lock : public ::testing::TestWithParam<lock_probe> {};

TEST_P(spool_probe_lock, waits_for_a_write_lock_held_by_another_connection) {
  busy_wait_recorder& recorder = busy_wait_recorder::installed();
  const vc::Sandbox sandbox;
  const fs::path& root = sandbox.root();
  make_spool(root, "INSERT INTO messages VALUES (3, 'version-change', 'locked body');");
  vc::sqlite_db holder(spool_path(root), vc::sqlite_access::read_write_create);
  holder.execute("BEGIN EXCLUSIVE;");
  recorder.reset();
  // The lock goes only once the probe has met it and sleeps in its busy handler; a probe that
  // never waits leaves the lock held, and then the probe can only answer absent or 0.
  bool probe_waited = false;
  std::jthread releaser([&] {
    probe_waited = recorder.wait_for_sleep(std::chrono::seconds(10));
    holder.execute("COMMIT;");
  });
  if (GetParam() == lock_probe::body) {
    EXPECT_EQ(vc::latest_version_change_body(root, "test-vyr"), "locked body");
  } else {
    EXPECT_EQ(vc::count_version_change_rows(root, "test-vyr"), 1);
  }
  releaser.join();
  EXPECT_TRUE(probe_waited) << "the probe must have waited for the lock";
}

INSTANTIATE_TEST_SUITE_P(probes, spool_probe_lock,
                         ::testing::Values(lock_probe::body, lock_probe::count),
                         ::testing::PrintToStringParamName());

}  // namespace
