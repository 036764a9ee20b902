#include "spool_probes.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "file_io.hpp"
#include "perch_fixtures.hpp"
#include "root_files.hpp"
#include "sandbox.hpp"
#include "sqlite_db.hpp"

namespace {

namespace fs = std::filesystem;

fs::path spool_path(const fs::path& root) {
  return root / "vyrery" / "test-vyr" / "spool.db";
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
  const char* name;
  void (*setup)(const fs::path& root);
  std::optional<std::string> body;
  std::int64_t count;
};

const probe_case probe_cases[] = {
    {"no perch directory", [](const fs::path&) {}, std::nullopt, 0},
    {"perch without spool", [](const fs::path& root) { vc::make_perch(root, "test-vyr"); },
     std::nullopt, 0},
    {"spool path is a directory",
     [](const fs::path& root) { fs::create_directories(spool_path(root)); }, std::nullopt, 0},
    {"not a database",
     [](const fs::path& root) {
       vc::make_perch(root, "test-vyr");
       vc::write_file(spool_path(root), "this is a text file, not a SQLite database at all");
     },
     std::nullopt, 0},
    {"no messages table",
     [](const fs::path& root) { make_database(root, "CREATE TABLE other (id INTEGER);"); },
     std::nullopt, 0},
    {"empty messages table", [](const fs::path& root) { make_spool(root, ""); }, std::nullopt, 0},
    {"rows 3 and 7",
     [](const fs::path& root) {
       make_spool(root,
                  "INSERT INTO messages VALUES (7, 'version-change', 'newest');"
                  "INSERT INTO messages VALUES (3, 'version-change', 'older');");
     },
     "newest", 2},
    {"other senders and letter case",
     [](const fs::path& root) {
       make_spool(root,
                  "INSERT INTO messages VALUES (1, 'version-change', 'the one');"
                  "INSERT INTO messages VALUES (2, 'Version-Change', 'case 1');"
                  "INSERT INTO messages VALUES (3, 'VERSION-CHANGE', 'case 2');"
                  "INSERT INTO messages VALUES (4, 'version-change ', 'trailing space');"
                  "INSERT INTO messages VALUES (5, 'user', 'hello');");
     },
     "the one", 1},
    {"newest body NULL",
     [](const fs::path& root) {
       make_spool(root,
                  "INSERT INTO messages VALUES (2, 'version-change', 'older text');"
                  "INSERT INTO messages VALUES (9, 'version-change', NULL);");
     },
     std::nullopt, 2},
    {"newest body a blob",
     [](const fs::path& root) {
       make_spool(root, "INSERT INTO messages VALUES (1, 'version-change', x'3c6f6c643e');");
     },
     std::nullopt, 1},
    {"newest body an integer",
     [](const fs::path& root) {
       make_spool(root, "INSERT INTO messages VALUES (1, 'version-change', 42);");
     },
     std::nullopt, 1},
    {"empty body",
     [](const fs::path& root) {
       make_spool(root, "INSERT INTO messages VALUES (1, 'version-change', '');");
     },
     "", 1},
};

TEST(spool_probes, answer_each_spool_state) {
  for (const auto& [name, setup, body, count] : probe_cases) {
    SCOPED_TRACE(name);
    const vc::Sandbox sandbox;
    const fs::path& root = sandbox.root();
    setup(root);
    const bool spool_existed = fs::exists(spool_path(root));
    EXPECT_EQ(vc::latest_version_change_body(root, "test-vyr"), body);
    EXPECT_EQ(vc::count_version_change_rows(root, "test-vyr"), count);
    EXPECT_EQ(fs::exists(spool_path(root)), spool_existed) << "a probe must never create a spool";
  }
}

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

TEST(spool_probes, wait_for_a_write_lock_held_by_another_connection) {
  busy_wait_recorder& recorder = busy_wait_recorder::installed();
  const vc::Sandbox sandbox;
  const fs::path& root = sandbox.root();
  make_spool(root, "INSERT INTO messages VALUES (3, 'version-change', 'locked body');");
  for (const bool probe_body : {true, false}) {
    SCOPED_TRACE(probe_body ? "latest_version_change_body" : "count_version_change_rows");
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
    if (probe_body) {
      EXPECT_EQ(vc::latest_version_change_body(root, "test-vyr"), "locked body");
    } else {
      EXPECT_EQ(vc::count_version_change_rows(root, "test-vyr"), 1);
    }
    releaser.join();
    EXPECT_TRUE(probe_waited) << "the probe must have waited for the lock";
  }
}

}  // namespace
