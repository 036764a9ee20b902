/*
 * Runs the marker replacement over a table of named cases, each giving the input, the marker, its
 * replacement and the text expected back.
 */
#include "text_replace.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct replacement_case {
  const char* name;
  std::string text;
  std::string marker;
  std::string replacement;
  std::string expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name on failure instead
// of its raw bytes.
void PrintTo(const replacement_case& c, std::ostream* out) {
  *out << c.name;
}

class replace_all : public ::testing::TestWithParam<replacement_case> {};

TEST_P(replace_all, replaces_each_marker_once) {
  const replacement_case& c = GetParam();
  // The qualifier is needed: inside the test, plain replace_all names the fixture class.
  EXPECT_EQ(vc::replace_all(c.text, c.marker, c.replacement), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    markers, replace_all,
    ::testing::Values(
        replacement_case{"no_marker", "exit status: 0", "{home}", "/h", "exit status: 0"},
        replacement_case{"empty_text", "", "{home}", "/h", ""},
        replacement_case{"every_marker", "{home}/a {home}/b{home}", "{home}", "/h", "/h/a /h/b/h"},
        replacement_case{"replacement_holding_the_marker", "{home}/a", "{home}", "/h/{home}",
                         "/h/{home}/a"},
        replacement_case{"empty_marker", "a{home}", "", "/h", "a{home}"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
