/*
 * Checks sentinel reading and the reasons text_file_problem gives, against real files in a new
 * sandbox per test. The first half feeds read_sentinel bytes that are not UTF-8, then no file at
 * all. The second half is a table whose rows build something at one path and state the expected
 * phrase.
 */
#include "root_files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "file_io.hpp"
#include "sandbox.hpp"

namespace {

// A sentinel the cases read must be text: bytes that are not UTF-8 read as no sentinel at all.
struct non_utf8_sentinel {
  const char* name;
  std::string bytes;
};

void PrintTo(const non_utf8_sentinel& c, std::ostream* out) {
  *out << c.name;
}

class read_sentinel : public ::testing::TestWithParam<non_utf8_sentinel> {
 protected:
  // The fixture is built anew for each parameter, so no sentinel carries over from one row to the
  // next.
  vc::Sandbox sandbox_;
};

TEST_P(read_sentinel, is_absent_when_not_utf8) {
  vc::write_raw_sentinel(sandbox_.root(), GetParam().bytes);
  EXPECT_EQ(vc::read_sentinel(sandbox_.root()), std::nullopt);
}

// The first row is a JSON object with a version apart from its 0xff byte, so absence there comes
// from the encoding check and not from a missing file or member.
INSTANTIATE_TEST_SUITE_P(bytes, read_sentinel,
                         ::testing::Values(non_utf8_sentinel{"invalid_byte_in_the_version",
                                                             "{\"version\":\"1.10.\xff\"}"},
                                           non_utf8_sentinel{"overlong_encoding", "\xc0\xaf"},
                                           non_utf8_sentinel{"truncated_sequence", "\xf0\x9f\x98"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(read_sentinel_missing, is_absent) {
  const vc::Sandbox sandbox;
  EXPECT_EQ(vc::read_sentinel(sandbox.root()), std::nullopt);
}

}  // namespace

namespace {

namespace fs = std::filesystem;

// What stands at the path: each row makes it and names what is wrong with it as text.
struct text_file_row {
  std::string label;
  // Called with a path where nothing exists yet; the "missing" row relies on that by doing
  // nothing.
  void (*make)(const fs::path& path);
  // Absent means the path reads as text.
  std::optional<std::string> problem;
};

// The label becomes the test name, so it must be unique and free of spaces and punctuation other
// than underscores.
void PrintTo(const text_file_row& row, std::ostream* out) {
  *out << row.label;
}

const text_file_row text_file_rows[] = {
    {"text", [](const fs::path& path) { vc::write_file(path, "block\n"); }, std::nullopt},
    {"missing", [](const fs::path&) {}, "does not exist"},
    {"not_utf8", [](const fs::path& path) { vc::write_file(path, "block \xff\n"); },
     "is not valid UTF-8 text"},
    {"directory", [](const fs::path& path) { fs::create_directory(path); },
     "is not a regular file (a directory)"},
    {"named_pipe", [](const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
     "is not a regular file (a named pipe)"},
    {"unreadable",
     [](const fs::path& path) {
       vc::write_file(path, "block\n");
       // Permissions go last, since the file has to be written first.
       fs::permissions(path, fs::perms::none);
     },
     "cannot be read (Permission denied)"},
};

class text_file_problem : public ::testing::TestWithParam<text_file_row> {};

TEST_P(text_file_problem, names_why_the_path_does_not_read_as_text) {
  const text_file_row& row = GetParam();
  const vc::Sandbox sandbox;
  const fs::path path = sandbox.root() / "reference.txt";
  row.make(path);
  // Must follow make, as it probes the file just created. Where access still grants reading, the
  // expected "Permission denied" cannot occur, so the row is skipped instead of failing.
  if (row.label == "unreadable" && ::access(path.c_str(), R_OK) == 0) {
    GTEST_SKIP() << "permission bits do not bind this process (root): the file stays readable";
  }
  EXPECT_EQ(vc::text_file_problem(path), row.problem);
}

INSTANTIATE_TEST_SUITE_P(files, text_file_problem, ::testing::ValuesIn(text_file_rows),
                         ::testing::PrintToStringParamName());

}  // namespace
