/*
 * Checks the semantic version parser and its ordering against tables of accepted and rejected
 * strings and one ascending chain. Accepted strings go through parse_semver and back through
 * to_string, rejected ones through is_semver. Ordering goes through two helpers that parse both
 * sides and then call compare_precedence or compare_precedence_in_full, which must agree along the
 * chain. Table rows become separate tests, so their names must be unique and made of characters a
 * test name allows.
 */
#include "semver.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

namespace vyr {
namespace {

using namespace std::string_view_literals;

// A name for a version made of its letters and digits, every other byte an underscore.
std::string sanitised(std::string_view version) {
  std::string name;
  // The cast is needed because isalnum is undefined for a negative char. "1.0.0-alpha+001" becomes
  // "1_0_0_alpha_001"; two versions that differ only in punctuation would get the same name, which
  // GoogleTest refuses.
  for (const char c : version) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

class valid_semver : public ::testing::TestWithParam<std::string_view> {};

TEST_P(valid_semver, is_accepted_and_written_back_unchanged) {
  const std::string_view text = GetParam();
  const auto version = parse_semver(text);
  // Stops the test here on a failed parse, since the next line dereferences the optional.
  ASSERT_TRUE(version.has_value()) << "expected valid semver: \"" << text << "\"";
  EXPECT_EQ(to_string(*version), text);
}

// The last entry has a major number too large for a 64-bit integer, so it comes back unchanged
// only if its digits are kept.
const std::vector<std::string_view> valid_versions = {
    "0.0.0",
    "1.0.0",
    "1.10.10",
    "1.0.0-alpha",
    "1.0.0-alpha.1",
    "1.0.0-0.3.7",
    "1.0.0-x.7.z.92",
    "1.0.0-x-y-z.--",
    "1.0.0-0A.is.legal",
    "1.0.0-alpha+001",
    "1.0.0+20130313144700",
    "1.0.0-beta+exp.sha.5114f85",
    "1.0.0+21AF26D3----117B344092BD",
    "1.0.0+0.build.01",
    "99999999999999999999999.999999999999999999.99999999999999999",
};

INSTANTIATE_TEST_SUITE_P(semver, valid_semver, ::testing::ValuesIn(valid_versions),
                         [](const ::testing::TestParamInfo<std::string_view>& info) {
                           return sanitised(info.param);
                         });

// An invalid version, named for what is wrong with it: many differ only in bytes a test name
// cannot hold.
struct invalid_case {
  const char* name;
  // May hold a NUL byte. The trailing_nul row needs its sv suffix: without it the view would end
  // at the NUL and the row would be the valid "1.1.1".
  std::string_view text;
};

// GoogleTest finds this by argument-dependent lookup. PrintToStringParamName takes the test's name
// from it, so it must print nothing but the identifier.
void PrintTo(const invalid_case& c, std::ostream* out) {
  *out << c.name;
}

class invalid_semver : public ::testing::TestWithParam<invalid_case> {};

TEST_P(invalid_semver, is_rejected) {
  const std::string_view text = GetParam().text;
  // PrintToString escapes bytes such as the line feed and the NUL, which would be invisible if the
  // text were streamed as it is.
  EXPECT_FALSE(is_semver(text)) << "expected invalid semver: " << ::testing::PrintToString(text);
}

const std::vector<invalid_case> invalid_versions = {
    {"empty", ""},
    {"major_only", "1"},
    {"major_and_minor_only", "1.1"},
    {"four_parts", "1.1.1.1"},
    {"leading_zero_major", "01.1.1"},
    {"leading_zero_minor", "1.01.1"},
    {"leading_zero_patch", "1.1.01"},
    {"leading_v", "v1.1.1"},
    {"leading_capital_v", "V1.1.1"},
    {"leading_zero_pre_release", "1.1.1-01"},
    {"leading_zero_in_a_later_pre_release_part", "1.1.1-alpha.01"},
    {"empty_pre_release", "1.1.1-"},
    {"empty_build", "1.1.1+"},
    {"empty_pre_release_and_build", "1.1.1-+"},
    {"empty_pre_release_part", "1.1.1-alpha..1"},
    {"empty_build_part", "1.1.1+build..1"},
    {"underscore_in_pre_release", "1.1.1-alpha_beta"},
    {"two_plus_signs", "1.1.1+build+more"},
    {"negative_major", "-1.1.1"},
    {"negative_minor", "1.-1.1"},
    {"trailing_blank", "1.1.1 "},
    {"leading_blank", " 1.1.1"},
    {"trailing_line_feed", "1.1.1\n"},
    {"trailing_nul", "1.1.1\0"sv},
    {"non_ascii_pre_release", "1.1.1-\xc3\xa9"},
    {"letters", "a.b.c"},
    {"letter_patch", "1.1.x"},
    {"command_substitution", "$(echo pwned)"},
    {"command_substitution_in_pre_release", "1.0.0-$(echo pwned)"},
    {"empty_minor", "1..1"},
    {"dots_only", "..."},
};

INSTANTIATE_TEST_SUITE_P(semver, invalid_semver, ::testing::ValuesIn(invalid_versions),
                         ::testing::PrintToStringParamName());

std::weak_ordering compare(std::string_view a, std::string_view b) {
  const auto left = parse_semver(a);
  const auto right = parse_semver(b);
  // Throwing keeps a mistyped version in a test from being dereferenced or passing as some
  // ordering.
  if (!left || !right) throw std::invalid_argument("test versions must be valid");
  return compare_precedence(*left, *right);
}

// The same comparison by the digits alone, never by the core values taken as integers.
std::weak_ordering compare_in_full(std::string_view a, std::string_view b) {
  const auto left = parse_semver(a);
  const auto right = parse_semver(b);
  if (!left || !right) throw std::invalid_argument("test versions must be valid");
  return compare_precedence_in_full(*left, *right);
}

// Comparing all 300 pairs of the 25 versions, not just neighbours, also catches an ordering that
// is not transitive.
TEST(semver, orders_every_pair_of_an_ascending_chain) {
  // The precedence examples of the SemVer 2.0.0 standard, plus numeric traps.
  const std::vector<std::string_view> ascending = {
      "0.9.99",
      "1.0.0-0",
      "1.0.0-2",
      "1.0.0-10",
      "1.0.0-alpha",
      "1.0.0-alpha.1",
      "1.0.0-alpha.beta",
      "1.0.0-beta",
      "1.0.0-beta.2",
      "1.0.0-beta.11",
      "1.0.0-rc.1",
      "1.0.0",
      "1.9.0",
      "1.10.0",
      "1.10.9",
      "1.10.10",
      "2.0.0",
      "2.1.0",
      "2.1.1",
      "10.0.0",
      "10.0.9999999999999999999",   // the most digits a core value holds as an integer
      "10.0.10000000000000000000",  // one more: compared by its digits
      "10.1.0",
      "18446744073709551615.0.0",
      "18446744073709551616.0.0",
  };
  for (std::size_t i = 0; i < ascending.size(); ++i) {
    for (std::size_t j = i + 1; j < ascending.size(); ++j) {
      SCOPED_TRACE(std::string(ascending[i]) + " < " + std::string(ascending[j]));
      // The results are compared inside EXPECT_TRUE because a std::weak_ordering compares only
      // with a literal zero, which EXPECT_LT would not pass on as one.
      EXPECT_TRUE(compare(ascending[i], ascending[j]) < 0);
      EXPECT_TRUE(compare(ascending[j], ascending[i]) > 0);
      EXPECT_TRUE(compare_in_full(ascending[i], ascending[j]) < 0);
      EXPECT_TRUE(compare_in_full(ascending[j], ascending[i]) > 0);
    }
  }
}

TEST(semver, ignores_build_metadata_for_precedence) {
  EXPECT_TRUE(compare("1.0.0+build.1", "1.0.0+build.2") == 0);
  EXPECT_TRUE(compare("1.0.0-rc.1+a", "1.0.0-rc.1") == 0);
  // With the metadata ignored, patch 0 against patch 1 decides, however late "zzz" would sort.
  EXPECT_TRUE(compare("1.0.0+zzz", "1.0.1") < 0);
  EXPECT_TRUE(compare_in_full("1.0.0+build.1", "1.0.0+build.2") == 0);
  // A 20-digit major takes the comparison by digits, which must ignore the metadata too.
  EXPECT_TRUE(compare("10000000000000000000.0.0+a", "10000000000000000000.0.0") == 0);
}

}  // namespace
}  // namespace vyr
