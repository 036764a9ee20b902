/*
 * Checks the text helpers of namespace vc against tables of byte strings. The UTF-8, trimming and
 * quoting tables share one row type, while line splitting has its own because it expects a list. A
 * row's label passes through PrintTo to PrintToStringParamName and so ends up in the test's name.
 * The decoding and trimming suites each check two functions on the same row, which holds
 * is_valid_utf8 to utf8_lossy and is_blank to trim_white_space.
 */
#include "text_view.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string replacement = "\xef\xbf\xbd";  // U+FFFD

// Googletest accepts only ASCII letters, digits and underscores in a parameter name, and no
// duplicates in one suite, so labels must keep to that.
struct text_case {
  std::string label;
  std::string input;
  std::string expected;
};

void PrintTo(const text_case& row, std::ostream* out) {
  *out << row.label;
}

// Input with a NUL is built with an explicit length, since a plain literal would end there.
// "a\xff" and "b" are separate literals because b is a hex digit and would be read into the
// escape. C0 can never start a sequence and ED cannot be followed by A0, so those rows give one
// U+FFFD per byte.
const text_case utf8_lossy_cases[] = {
    {"valid_text_unchanged", "caf\xc3\xa9 \xe3\x80\x80 \xf0\x9f\x98\x80",
     "caf\xc3\xa9 \xe3\x80\x80 \xf0\x9f\x98\x80"},
    {"empty", "", ""},
    {"NUL_kept", std::string("a\0b", 3), std::string("a\0b", 3)},
    {"stray_byte",
     "a\xff"
     "b",
     "a" + replacement + "b"},
    {"truncated_4_byte_sequence_is_one_subpart", "\xf0\x9f\x98", replacement},
    {"truncated_sequence_then_text", "\xf0\x9f\x98x", replacement + "x"},
    {"overlong_pair_is_two", "\xc0\xaf", replacement + replacement},
    {"surrogate_is_three", "\xed\xa0\x80", replacement + replacement + replacement},
    {"lone_continuation_bytes", "\x80\x80", replacement + replacement},
};

// The fixture shares its name with the function under test, so the test body must write vc:: to
// reach the function.
class utf8_lossy : public ::testing::TestWithParam<text_case> {};

TEST_P(utf8_lossy, replaces_each_maximal_invalid_subpart) {
  const auto& [label, input, expected] = GetParam();
  EXPECT_EQ(vc::utf8_lossy(input), expected);
  // Replacement changes the text whenever a byte is invalid, so an unchanged result has to mean
  // valid input.
  EXPECT_EQ(vc::is_valid_utf8(input), input == expected);
}

INSTANTIATE_TEST_SUITE_P(texts, utf8_lossy, ::testing::ValuesIn(utf8_lossy_cases),
                         ::testing::PrintToStringParamName());

const text_case trim_cases[] = {
    {"ASCII_white_space", " \t\r\n x y \n", "x y"},
    {"no_break_space_U_00A0", "\xc2\xa0x\xc2\xa0", "x"},
    {"ideographic_space_U_3000", "\xe3\x80\x80x\xe3\x80\x80", "x"},
    {"line_separator_U_2028", "\xe2\x80\xa8x", "x"},
    {"zero_width_space_U_200B_is_not_white_space", "\xe2\x80\x8bx\xe2\x80\x8b",
     "\xe2\x80\x8bx\xe2\x80\x8b"},
    {"only_white_space", " \n\xc2\xa0\xe3\x80\x80", ""},
    {"empty", "", ""},
    {"replacement_character_kept", replacement + " ", replacement},
};

class trim_white_space : public ::testing::TestWithParam<text_case> {};

TEST_P(trim_white_space, removes_unicode_white_space_only) {
  const auto& [label, input, expected] = GetParam();
  EXPECT_EQ(vc::trim_white_space(input), expected);
  // Blank input is exactly the input that trims to nothing, so the expected text decides both
  // checks.
  EXPECT_EQ(vc::is_blank(input), expected.empty());
}

INSTANTIATE_TEST_SUITE_P(texts, trim_white_space, ::testing::ValuesIn(trim_cases),
                         ::testing::PrintToStringParamName());

const text_case quoted_cases[] = {
    {"quotes", "\"Skip\"", "\"\\\"Skip\\\"\""},
    {"backslash", "a\\b", "\"a\\\\b\""},
    {"line_breaks_and_tab", "a\nb\r\tc", "\"a\\nb\\r\\tc\""},
    {"other_control", std::string("\x01\0", 2), "\"\\u0001\\u0000\""},
    {"non_ASCII_as_UTF_8", "\xe2\x80\x94", "\"\xe2\x80\x94\""},
    {"empty", "", "\"\""},
};

class quoted : public ::testing::TestWithParam<text_case> {};

TEST_P(quoted, escapes_like_json) {
  const auto& [label, input, expected] = GetParam();
  EXPECT_EQ(vc::quoted(input), expected);
}

INSTANTIATE_TEST_SUITE_P(texts, quoted, ::testing::ValuesIn(quoted_cases),
                         ::testing::PrintToStringParamName());

TEST(text_view, display_replaces_invalid_path_bytes) {
  EXPECT_EQ(vc::display("/tmp/sandbox-\xff/vyrery"), "/tmp/sandbox-" + replacement + "/vyrery");
  EXPECT_EQ(vc::display("/tmp/caf\xc3\xa9"), "/tmp/caf\xc3\xa9");
}

struct lines_case {
  std::string label;
  std::string text;
  std::vector<std::string> lines;
};

void PrintTo(const lines_case& row, std::ostream* out) {
  *out << row.label;
}

// A newline ends a line and does not separate two: "\na\n\nb\n" has four newlines and gives four
// lines, two of them empty.
const lines_case lines_cases[] = {
    {"empty", "", {}},
    {"one_line_without_newline", "a", {"a"}},
    {"final_newline_starts_no_line", "a\n", {"a"}},
    {"last_line_without_newline", "a\nb", {"a", "b"}},
    {"empty_lines_kept", "\na\n\nb\n", {"", "a", "", "b"}},
    {"only_a_newline", "\n", {""}},
    {"carriage_return_kept", "a\r\nb", {"a\r", "b"}},
};

class lines_of : public ::testing::TestWithParam<lines_case> {};

TEST_P(lines_of, splits_at_each_newline_only) {
  const auto& [label, text, lines] = GetParam();
  // The text is quoted in the failure message so that its line breaks show as escapes.
  EXPECT_EQ(vc::lines_of(text), lines) << "text: " << vc::quoted(text);
}

INSTANTIATE_TEST_SUITE_P(texts, lines_of, ::testing::ValuesIn(lines_cases),
                         ::testing::PrintToStringParamName());

}  // namespace
