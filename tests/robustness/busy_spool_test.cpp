// A spool another writer holds for a moment delays the notice, never drops it: the hook waits
// for the writer, well within its busy timeout, and emits in the same run.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <stop_token>
#include <string>
#include <thread>

#include "home_paths.hpp"
#include "hook_home.hpp"
#include "perch_fixtures.hpp"
#include "root_files.hpp"
#include "sandbox.hpp"
#include "sentinel_reader.hpp"
#include "spool_probes.hpp"
#include "spool_schema.hpp"
#include "sqlite_db.hpp"
#include "standard_home.hpp"
#include "tool_commands.hpp"

namespace robustness {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(busy_spool, the_hook_waits_for_a_writer_holding_it_for_a_second_and_emits) {
  const vc::Sandbox sandbox;
  const fs::path& root = sandbox.root();
  vc::write_standard_home(root);
  const fs::path spool = vc::spool_path(root);
  // Opened with create because the standard home need not contain a spool yet.
  vc::sqlite_db writer(spool, vc::sqlite_access::read_write_create);
  // IMMEDIATE takes SQLite's write lock now instead of at the first write. The transaction changes
  // nothing, so its COMMIT merely releases the lock.
  writer.execute("BEGIN IMMEDIATE");

  // Read once the lock is held and before the releasing thread starts, so the measured time covers
  // the whole one-second hold.
  const auto started = std::chrono::steady_clock::now();
  // Declared after writer, so even on an early exit the thread is joined before the connection it
  // uses is destroyed.
  std::jthread releaser([&writer] {
    std::this_thread::sleep_for(1s);
    writer.execute("COMMIT");
  });
  const vc::RunOutput output = vc::run(
      vc::hook_idle_command(root, tool_version).stdin_payload(std::string(standard_payload)));
  const auto took = std::chrono::steady_clock::now() - started;
  releaser.join();

  // The lock is held for at least 1 s after the clock starts; 900 ms leaves some margin.
  EXPECT_GE(took, 900ms) << "the hook finished before the writer let go: it never met the lock";
  ASSERT_TRUE(output.status.success()) << output.status.text() << ": " << output.stderr_bytes;
  EXPECT_EQ(output.stderr_bytes, "") << "the wait is no failure";
  EXPECT_EQ(output.stdout_bytes, "");
  EXPECT_EQ(vc::count_version_change_rows(root, standard_perch), 1)
      << "the notice must land in the run that waited";
  EXPECT_EQ(recorded_version(vc::sentinel_bytes(root)), std::string(tool_version));
}

struct writing_host_case {
  std::string name;
  std::string journal_mode;
};

void PrintTo(const writing_host_case& c, std::ostream* out) {
  *out << c.name;
}

class status_beside_a_writing_host : public ::testing::TestWithParam<writing_host_case> {};

// A host writing its spool while `vyr status` reads it: status reads what is committed, or says
// it cannot tell now; it never reports a torn read as a fact about a healthy spool.
TEST_P(status_beside_a_writing_host, never_reports_a_torn_read) {
  const vc::Sandbox sandbox;
  const fs::path& root = sandbox.root();
  vc::write_standard_home(root);
  const fs::path spool = vc::spool_path(root);
  vc::create_spool(spool, GetParam().journal_mode);
  // Committed before the host starts, so a notice exists for every status run, and an answer
  // without one must name a problem.
  vc::execute(spool,
              "INSERT INTO messages(from_id, body) "
              "VALUES('version-change', '<old>1.10.8</old><new>1.10.9</new>')");
  int found = 0;
  int cannot_tell = 0;
  {
    // Leaving the block requests a stop and joins, also when an ASSERT returns early. The host
    // thus keeps writing through all the attempts and is finished before the checks that follow.
    std::jthread host([&spool](std::stop_token stop) {
      vc::sqlite_db writer(spool, vc::sqlite_access::read_write);
      // A status run's read lock can hold up the host's commit; waiting lets the insert through
      // instead of failing as busy.
      writer.wait_when_busy(5000);
      while (!stop.stop_requested()) {
        // Outside an explicit transaction each insert commits by itself, so locks come and go
        // constantly and the status runs meet them at different moments.
        writer.execute("INSERT INTO messages(from_id, body) VALUES('peer', randomblob(4000))");
      }
    });
    for (int attempt = 0; attempt < 40; ++attempt) {
      vc::process_command status = vc::hook_idle_command(root, tool_version);
      // Replaces the hook's arguments as a whole and keeps the rest of the prepared command.
      status.args = {"status", "--session", std::string(vc::standard_session), "--json"};
      const vc::RunOutput output = vc::run(status);
      ASSERT_TRUE(output.status.success()) << output.status.text() << ": " << output.stderr_bytes;
      const nlohmann::json notice = nlohmann::json::parse(output.stdout_bytes)["last_notice"];
      if (notice["found"] == true) {
        ++found;
        EXPECT_EQ(notice["to_version"], "1.10.9") << notice.dump();
      } else {
        ++cannot_tell;
        ASSERT_TRUE(notice["problem"].is_string()) << "a notice is there: " << notice.dump();
        // SQLite describes a corrupt database as "malformed", which is how a torn read would show
        // up here.
        EXPECT_EQ(notice["problem"].get<std::string>().find("malformed"), std::string::npos)
            << notice.dump();
      }
    }
  }
  std::cout << "[ writing  ] " << GetParam().name << ": found " << found << ", cannot tell "
            << cannot_tell << " of 40\n";
  // Without this, a status that answered "cannot tell" 40 times would pass.
  EXPECT_GT(found, 0) << "status must get a read in between the host's writes";
  EXPECT_EQ(vc::sentinel_bytes(root), vc::sentinel_text(old_version)) << "status changes nothing";
}

// With a rollback journal a committing writer shuts readers out for a moment; with a write-ahead
// log readers carry on beside it. The two modes therefore test different ways for a read to
// collide with a write.
INSTANTIATE_TEST_SUITE_P(spools, status_beside_a_writing_host,
                         ::testing::Values(writing_host_case{"rollback_journal", "DELETE"},
                                           writing_host_case{"write_ahead_log", "WAL"}),
                         ::testing::PrintToStringParamName());

}  // namespace
}  // namespace robustness
