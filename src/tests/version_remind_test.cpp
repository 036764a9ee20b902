/*
 * Runs remind_version on scratch homes and checks what it leaves behind: its notes, the sentinel,
 * or the message of the exception it throws. The refusals of bad versions are checked on
 * version_problem alone, which needs no home. The two tables of cases feed parameterised tests,
 * whose names come from each case's PrintTo. Messages are compared whole, so a new wording in the
 * code needs the same change here.
 */
#include "version_remind.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>

#include <chrono>
#include <exception>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "file_io.hpp"
#include "home_paths.hpp"
#include "semver.hpp"
#include "sentinel.hpp"
#include "temp_dir.hpp"
#include "unique_fd.hpp"

namespace vyr {
namespace {

// Why remind_version refused to record `version`, or a note that it did not refuse.
std::string refusal(const std::filesystem::path& home, std::string_view version,
                    std::chrono::milliseconds lock_wait = sentinel_lock_wait) {
  // Only exceptions derived from std::exception become text; others reach GoogleTest, which fails
  // the test.
  try {
    remind_version(home, version, lock_wait);
  } catch (const std::exception& error) {
    // The message is copied into the returned string before the exception object is gone.
    return error.what();
  }
  // Differs from the messages the tests expect, so a call that unexpectedly succeeds fails the
  // comparison.
  return "(not refused)";
}

TEST(version_remind, creates_a_missing_home_and_records_the_version) {
  const vc::temp_dir scratch{"vyr-unit", "a scratch directory"};
  // The scratch directory exists but "home" in it does not, so a single mkdir is enough.
  const std::filesystem::path home = scratch / "home";
  // The list must match exactly: a second note, such as the one about a power loss, would fail the
  // test.
  EXPECT_EQ(remind_version(home, "1.10.9"),
            std::vector<std::string>{"created the home " + home.string()});
  // Compares the parsed version, not the bytes of the file, because the record also holds a new
  // write id.
  EXPECT_EQ(parse_sentinel(vc::read_file(vc::sentinel_path(home)).value_or("")), "1.10.9");
}

TEST(version_remind, refuses_a_version_the_hook_could_not_read_back_and_writes_nothing) {
  const vc::temp_dir home{"vyr-unit", "a scratch directory"};
  // The prefix "1.10.9-" adds 7 bytes to a limit of 65536, which gives the 65543 in the message.
  const std::string too_long = "1.10.9-" + std::string(sentinel_size_limit, 'a');
  // A pre-release made of letters is valid SemVer, so length is the one ground left for refusing
  // it.
  ASSERT_TRUE(is_semver(too_long));
  EXPECT_EQ(version_problem(too_long),
            "version is 65543 bytes long, too long for the 64 KiB a sentinel may hold");
}

// `name` becomes part of the test's name, so it must be unique in the table and hold only letters,
// digits and underscores.
struct invalid_version_case {
  const char* name;
  std::string_view version;
  // The whole message, including the corrected version where one is offered.
  std::string_view refusal;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct. PrintToStringParamName then uses its output as the name of the case.
void PrintTo(const invalid_version_case& c, std::ostream* out) {
  *out << c.name;
}

class version_remind_refusal : public ::testing::TestWithParam<invalid_version_case> {};

TEST_P(version_remind_refusal, refuses_a_version_that_is_not_semver) {
  const invalid_version_case& c = GetParam();
  EXPECT_EQ(version_problem(c.version), c.refusal);
}

INSTANTIATE_TEST_SUITE_P(
    version_remind, version_remind_refusal,
    ::testing::Values(
        invalid_version_case{"words", "not-a-version",
                             "version 'not-a-version' is not valid SemVer (MAJOR.MINOR.PATCH, "
                             "such as 1.10.9)"},
        invalid_version_case{"leading_v", "v1.10.9",
                             "version 'v1.10.9' is not valid SemVer; write it without the "
                             "leading 'v': 1.10.9"},
        invalid_version_case{"leading_capital_v", "V2.0.0-rc.1",
                             "version 'V2.0.0-rc.1' is not valid SemVer; write it without the "
                             "leading 'V': 2.0.0-rc.1"},
        invalid_version_case{"leading_v_and_two_parts", "v1.10",
                             "version 'v1.10' is not valid SemVer (MAJOR.MINOR.PATCH, such as "
                             "1.10.9)"},
        invalid_version_case{"leading_zero", "01.0.0",
                             "version '01.0.0' is not valid SemVer; write its numbers without "
                             "leading zeros: 1.0.0"},
        invalid_version_case{"leading_zeros_in_the_core_and_a_pre_release", "1.00.2-rc.007+001",
                             "version '1.00.2-rc.007+001' is not valid SemVer; write its numbers "
                             "without leading zeros: 1.0.2-rc.7+001"},
        invalid_version_case{"leading_zero_and_two_parts", "01.0",
                             "version '01.0' is not valid SemVer (MAJOR.MINOR.PATCH, such as "
                             "1.10.9)"},
        invalid_version_case{"empty", "",
                             "version '' is not valid SemVer (MAJOR.MINOR.PATCH, such as 1.10.9)"},
        invalid_version_case{"a_second_line", "1.10.9\n{\"version\":\"6.6.6\"}",
                             "version '1.10.9\n{\"version\":\"6.6.6\"}' is not valid SemVer "
                             "(MAJOR.MINOR.PATCH, such as 1.10.9)"}),
    ::testing::PrintToStringParamName());

// A file in the way of the home: above it, or at its path.
struct unusable_home_case {
  const char* name;
  const char* home;  // under a scratch directory that holds the empty file "file"
  // "use" when something other than a directory stands at the home's path, "create" when mkdir
  // failed and stat found nothing there.
  const char* verb;
  // Ends with the promise that nothing was written, which the test then checks on disk.
  const char* reason;
};

// Gives the case its test name, as for the version cases above.
void PrintTo(const unusable_home_case& c, std::ostream* out) {
  *out << c.name;
}

class version_remind_unusable_home : public ::testing::TestWithParam<unusable_home_case> {};

TEST_P(version_remind_unusable_home, is_named_and_nothing_is_written) {
  const unusable_home_case& c = GetParam();
  const vc::temp_dir scratch{"vyr-unit", "a scratch directory"};
  vc::write_file(scratch / "file", "");
  const std::filesystem::path home = scratch / c.home;
  EXPECT_EQ(refusal(home, "1.10.9"),
            std::string("cannot ") + c.verb + " the home " + home.string() + ": " + c.reason);
  EXPECT_EQ(vc::read_file(scratch / "file"), "");
  // Matters for "missing/home": mkdir makes one level only, so the parent must still be absent
  // afterwards.
  EXPECT_FALSE(std::filesystem::exists(scratch / "missing")) << "a parent of the home was made";
}

// "file/home" and "missing/home" fail in both mkdir and stat, so the system's reason is reported.
// For "file" stat succeeds, and the kind of file found is named instead.
INSTANTIATE_TEST_SUITE_P(
    version_remind, version_remind_unusable_home,
    ::testing::Values(unusable_home_case{"under_a_file", "file/home", "create",
                                         "not a directory; nothing written"},
                      unusable_home_case{"under_a_missing_directory", "missing/home", "create",
                                         "no such file or directory; nothing written"},
                      unusable_home_case{"a_file", "file", "use",
                                         "it is a regular file, not a directory; nothing written"}),
    ::testing::PrintToStringParamName());

TEST(version_remind, fails_and_writes_nothing_when_another_process_keeps_the_lock) {
  const vc::temp_dir home{"vyr-unit", "a scratch directory"};
  // An older record is put in place first, so that an unwanted write would show as a changed
  // version.
  vc::write_file(vc::sentinel_path(home.path()), R"({"version":"1.10.10"})");
  const std::filesystem::path lock_path = vc::sentinel_lock_path(home.path());
  // An flock lock belongs to the open file description, not to the process, so this second
  // descriptor can stand in for another process. It must stay open until the last check.
  const unique_fd holder(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  ASSERT_TRUE(holder);
  // Without the lock held the call below would succeed, so the test stops here if it cannot be
  // taken.
  ASSERT_EQ(::flock(holder.get(), LOCK_EX), 0);

  // A short wait keeps the test quick, and the same 100 ms must appear in the message.
  EXPECT_EQ(refusal(home.path(), "1.10.9", std::chrono::milliseconds(100)),
            "cannot lock the home " + home.path().string() +
                ": still held by another process after 100 ms; nothing written");
  EXPECT_EQ(vc::read_file(vc::sentinel_path(home.path())), R"({"version":"1.10.10"})");
}

}  // namespace
}  // namespace vyr
