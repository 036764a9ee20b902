// A FIFO that appears and vanishes, again and again, where SQLite keeps a side file of the spool:
// whatever SQLite opens there, the stop ends, with its notice or with a line saying why not.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <stop_token>
#include <string>
#include <thread>

#include "home_paths.hpp"
#include "hook_home.hpp"
#include "perch_fixtures.hpp"
#include "root_files.hpp"
#include "sandbox.hpp"
#include "spool_schema.hpp"
#include "sqlite_db.hpp"
#include "standard_home.hpp"
#include "tool_commands.hpp"

namespace robustness {
namespace {

namespace fs = std::filesystem;

constexpr int stops = 150;

struct side_file_case {
  // Becomes part of the test's name through PrintTo, so it must be unique and hold only letters,
  // digits and underscores.
  std::string name;
  std::string suffix;        // after spool.db
  std::string journal_mode;  // of the spool, so that SQLite uses that side file
};

void PrintTo(const side_file_case& c, std::ostream* out) {
  *out << c.name;
}

class flipping_side_file : public ::testing::TestWithParam<side_file_case> {};

TEST_P(flipping_side_file, never_hangs_a_stop) {
  const side_file_case& c = GetParam();
  const vc::Sandbox sandbox;
  const fs::path& root = sandbox.root();
  vc::write_standard_home(root);
  const fs::path spool = vc::spool_path(root);
  vc::create_spool(spool, c.journal_mode);
  const fs::path side_file = spool.string() + c.suffix;

  int hangs = 0;
  int notices = 0;
  {
    // Declared inside the block, so the jthread's destructor asks it to stop and joins it before
    // the counts are read and before the sandbox goes.
    std::jthread flipper([&side_file](std::stop_token stop) {
      // Results are ignored on purpose: mkfifo fails when a file already stands at the path, and
      // unlink then removes whatever is there, SQLite's own file included. The path is thus in
      // turn a FIFO, missing, or a real side file.
      while (!stop.stop_requested()) {
        ::mkfifo(side_file.c_str(), 0600);
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        ::unlink(side_file.c_str());
        std::this_thread::sleep_for(std::chrono::microseconds(300));
      }
    });
    for (int stop = 0; stop < stops; ++stop) {
      // Put back before each stop, since a stop that delivered would have recorded the new version
      // and left the next one nothing to do.
      vc::write_sentinel(root, old_version);
      try {
        // A run past ten seconds ends in run_timed_out, which is counted and not fatal, so the
        // remaining stops still run and the total shows how often it hangs.
        const vc::RunOutput run = vc::run(
            vc::hook_idle_command(root, tool_version).stdin_payload(std::string(standard_payload)),
            {.timeout = std::chrono::seconds(10)});
        EXPECT_TRUE(run.status.success()) << "stop " << stop << ": " << run.status.text();
        // Silence on stderr is taken as delivery; the spool is not read, and the count is only
        // printed.
        if (run.stderr_bytes.empty()) ++notices;
      } catch (const vc::run_timed_out&) {
        ++hangs;
      }
    }
  }
  std::cout << "[ flipping ] " << c.name << ": " << hangs << " hung, " << notices
            << " delivered, of " << stops << " stops\n";
  EXPECT_EQ(hangs, 0) << "a stop must never wait on what it finds at " << side_file;
}

// In DELETE mode SQLite keeps a rollback journal; in WAL mode it uses the -wal and -shm files
// instead.
INSTANTIATE_TEST_SUITE_P(side_files, flipping_side_file,
                         ::testing::Values(side_file_case{"journal", "-journal", "DELETE"},
                                           side_file_case{"wal", "-wal", "WAL"},
                                           side_file_case{"shm", "-shm", "WAL"}),
                         ::testing::PrintToStringParamName());

}  // namespace
}  // namespace robustness
