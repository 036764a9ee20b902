#include "perch_fixtures.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <set>

#include "file_io.hpp"
#include "root_files.hpp"
#include "sandbox.hpp"

namespace {

namespace fs = std::filesystem;

std::string expected_descriptor(const std::string& name, const std::string& mode,
                                const std::string& session, const std::string& state) {
  const std::string pid = std::to_string(::getpid());
  return "{\"vyr_id\":\"" + name + "\",\"started\":\"2026-05-17 00:00:00 PDT\",\"pid\":" + pid +
         ",\"parent_pid\":" + pid + ",\"mode\":\"" + mode + "\",\"session_id\":\"" + session +
         "\",\"state\":\"" + state + "\",\"project_history\":[]}";
}

std::set<std::string> perch_names(const fs::path& root) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(root / "vyrery")) {
    names.insert(entry.path().filename().native());
  }
  return names;
}

class perch_fixtures : public ::testing::Test {
 protected:
  vc::Sandbox sandbox;
  const fs::path& root = sandbox.root();
};

TEST_F(perch_fixtures, standard_perch_has_empty_ready_and_exact_descriptor) {
  vc::make_perch(root, "test-vyr");
  const fs::path perch = root / "vyrery" / "test-vyr";
  ASSERT_TRUE(fs::is_directory(perch));
  EXPECT_EQ(perch_names(root), std::set<std::string>{"test-vyr"});
  EXPECT_TRUE(fs::is_regular_file(perch / "ready"));
  EXPECT_EQ(fs::file_size(perch / "ready"), 0u);
  EXPECT_EQ(vc::read_file(perch / "info.json"),
            expected_descriptor("test-vyr", "listen", "test-session", "listener"));
}

TEST_F(perch_fixtures, second_make_perch_rewrites_both_files) {
  vc::make_perch(root, "test-vyr");
  const fs::path perch = root / "vyrery" / "test-vyr";
  vc::write_file(perch / "ready", "stale");
  vc::write_file(perch / "info.json", "{\"vyr_id\":\"someone-else\", and a much longer tail}");
  vc::make_perch(root, "test-vyr");
  EXPECT_EQ(fs::file_size(perch / "ready"), 0u);
  EXPECT_EQ(vc::read_file(perch / "info.json"),
            expected_descriptor("test-vyr", "listen", "test-session", "listener"));
}

TEST_F(perch_fixtures, given_session_goes_into_an_otherwise_standard_descriptor) {
  vc::make_perch(root, "perch-a", "session-a");
  const fs::path perch = root / "vyrery" / "perch-a";
  EXPECT_EQ(fs::file_size(perch / "ready"), 0u);
  EXPECT_EQ(vc::read_file(perch / "info.json"),
            expected_descriptor("perch-a", "listen", "session-a", "listener"));
}

TEST_F(perch_fixtures, live_perch_comes_with_its_psyche_sibling) {
  vc::make_live_perch(root, "test-live");
  EXPECT_EQ(perch_names(root), (std::set<std::string>{"test-live", "test-live-psyche"}));
  struct row {
    std::string name, mode, session, state;
  };
  const row rows[] = {
      {"test-live", "live", "test-session-live", "live"},
      {"test-live-psyche", "psyche", "test-session-psyche", "psyche"},
  };
  for (const auto& [name, mode, session, state] : rows) {
    SCOPED_TRACE(name);
    const fs::path perch = root / "vyrery" / name;
    EXPECT_EQ(fs::file_size(perch / "ready"), 0u);
    EXPECT_EQ(vc::read_file(perch / "info.json"), expected_descriptor(name, mode, session, state));
  }
}

TEST_F(perch_fixtures, descriptor_escapes_names_as_json) {
  vc::make_perch(root, "quote\"back\\slash");
  const std::string info = *vc::read_file(root / "vyrery" / "quote\"back\\slash" / "info.json");
  EXPECT_TRUE(info.starts_with("{\"vyr_id\":\"quote\\\"back\\\\slash\",")) << info;
}

TEST_F(perch_fixtures, file_system_error_propagates) {
  vc::write_file(root / "vyrery", "a file where the directory should be");
  EXPECT_THROW(vc::make_perch(root, "test-vyr"), fs::filesystem_error);
}

}  // namespace
