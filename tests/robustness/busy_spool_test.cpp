// A spool another writer holds for a moment delays the notice, never drops it: the hook waits
// for the writer, well within its busy timeout, and emits in the same run.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "hook_home.hpp"
#include "perch_fixtures.hpp"
#include "root_files.hpp"
#include "sandbox.hpp"
#include "spool_probes.hpp"
#include "sqlite_db.hpp"
#include "tool_commands.hpp"

namespace robustness {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(busy_spool, the_hook_waits_for_a_writer_holding_it_for_a_second_and_emits) {
  const vc::Sandbox sandbox;
  const fs::path& root = sandbox.root();
  vc::write_changelog(root);
  vc::make_perch(root, standard_perch);
  vc::write_sentinel(root, old_version);
  const fs::path spool = root / "vyrery" / standard_perch / "spool.db";
  vc::sqlite_db writer(spool, vc::sqlite_access::read_write_create);
  writer.execute("BEGIN IMMEDIATE");

  const auto started = std::chrono::steady_clock::now();
  std::jthread releaser([&writer] {
    std::this_thread::sleep_for(1s);
    writer.execute("COMMIT");
  });
  const vc::RunOutput output = vc::run(
      vc::hook_idle_command(root, tool_version).stdin_payload(std::string(standard_payload)));
  const auto took = std::chrono::steady_clock::now() - started;
  releaser.join();

  EXPECT_GE(took, 900ms) << "the hook finished before the writer let go: it never met the lock";
  ASSERT_TRUE(output.status.success()) << output.status.text() << ": " << output.stderr_bytes;
  EXPECT_EQ(output.stderr_bytes, "") << "the wait is no failure";
  EXPECT_EQ(output.stdout_bytes, "");
  EXPECT_EQ(vc::count_version_change_rows(root, standard_perch), 1)
      << "the notice must land in the run that waited";
  EXPECT_EQ(recorded_version(vc::read_sentinel(root)), std::string(tool_version));
}

}  // namespace
}  // namespace robustness
