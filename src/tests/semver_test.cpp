#include "semver.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace vyr {
namespace {

using namespace std::string_view_literals;

TEST(semver, accepts_valid_versions_and_writes_them_back_unchanged) {
  const std::vector<std::string_view> valid = {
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
  for (const std::string_view text : valid) {
    SCOPED_TRACE(std::string(text));
    const auto version = parse_semver(text);
    ASSERT_TRUE(version.has_value()) << "expected valid semver: \"" << text << "\"";
    EXPECT_EQ(to_string(*version), text);
  }
}

TEST(semver, rejects_invalid_versions) {
  const std::vector<std::string_view> invalid = {
      "",
      "1",
      "1.1",
      "1.1.1.1",
      "01.1.1",
      "1.01.1",
      "1.1.01",
      "v1.1.1",
      "V1.1.1",
      "1.1.1-01",
      "1.1.1-alpha.01",
      "1.1.1-",
      "1.1.1+",
      "1.1.1-+",
      "1.1.1-alpha..1",
      "1.1.1+build..1",
      "1.1.1-alpha_beta",
      "1.1.1+build+more",
      "-1.1.1",
      "1.-1.1",
      "1.1.1 ",
      " 1.1.1",
      "1.1.1\n",
      "1.1.1\0"sv,
      "1.1.1-\xc3\xa9",
      "a.b.c",
      "1.1.x",
      "$(echo pwned)",
      "1.0.0-$(echo pwned)",
      "1..1",
      "...",
  };
  for (const std::string_view text : invalid) {
    SCOPED_TRACE(std::string(text));
    EXPECT_FALSE(is_semver(text)) << "expected invalid semver: \"" << text << "\"";
  }
}

std::weak_ordering compare(std::string_view a, std::string_view b) {
  const auto left = parse_semver(a);
  const auto right = parse_semver(b);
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
  EXPECT_TRUE(compare("1.0.0+zzz", "1.0.1") < 0);
  EXPECT_TRUE(compare_in_full("1.0.0+build.1", "1.0.0+build.2") == 0);
  EXPECT_TRUE(compare("10000000000000000000.0.0+a", "10000000000000000000.0.0") == 0);
}

}  // namespace
}  // namespace vyr
