#include "text_view.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string replacement = "\xef\xbf\xbd";  // U+FFFD

struct text_case {
  const char* name;
  std::string input;
  std::string expected;
};

TEST(text_view, utf8_lossy_replaces_each_maximal_invalid_subpart) {
  const text_case cases[] = {
      {"valid text unchanged", "caf\xc3\xa9 \xe3\x80\x80 \xf0\x9f\x98\x80",
       "caf\xc3\xa9 \xe3\x80\x80 \xf0\x9f\x98\x80"},
      {"empty", "", ""},
      {"NUL kept", std::string("a\0b", 3), std::string("a\0b", 3)},
      {"stray byte",
       "a\xff"
       "b",
       "a" + replacement + "b"},
      {"truncated 4-byte sequence is one subpart", "\xf0\x9f\x98", replacement},
      {"truncated sequence then text", "\xf0\x9f\x98x", replacement + "x"},
      {"overlong pair is two", "\xc0\xaf", replacement + replacement},
      {"surrogate is three", "\xed\xa0\x80", replacement + replacement + replacement},
      {"lone continuation bytes", "\x80\x80", replacement + replacement},
  };
  for (const auto& [name, input, expected] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(vc::utf8_lossy(input), expected);
    EXPECT_EQ(vc::is_valid_utf8(input), input == expected);
  }
}

TEST(text_view, trim_removes_unicode_white_space_only) {
  const text_case cases[] = {
      {"ASCII white space", " \t\r\n x y \n", "x y"},
      {"no-break space U+00A0", "\xc2\xa0x\xc2\xa0", "x"},
      {"ideographic space U+3000", "\xe3\x80\x80x\xe3\x80\x80", "x"},
      {"line separator U+2028", "\xe2\x80\xa8x", "x"},
      {"zero width space U+200B is not white space", "\xe2\x80\x8bx\xe2\x80\x8b",
       "\xe2\x80\x8bx\xe2\x80\x8b"},
      {"only white space", " \n\xc2\xa0\xe3\x80\x80", ""},
      {"empty", "", ""},
      {"replacement character kept", replacement + " ", replacement},
  };
  for (const auto& [name, input, expected] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(vc::trim_white_space(input), expected);
    EXPECT_EQ(vc::is_blank(input), expected.empty());
  }
}

TEST(text_view, quoted_escapes_like_json) {
  const text_case cases[] = {
      {"quotes", "\"Skip\"", "\"\\\"Skip\\\"\""},
      {"backslash", "a\\b", "\"a\\\\b\""},
      {"line breaks and tab", "a\nb\r\tc", "\"a\\nb\\r\\tc\""},
      {"other control", std::string("\x01\0", 2), "\"\\u0001\\u0000\""},
      {"non-ASCII as UTF-8", "\xe2\x80\x94", "\"\xe2\x80\x94\""},
      {"empty", "", "\"\""},
  };
  for (const auto& [name, input, expected] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(vc::quoted(input), expected);
  }
}

TEST(text_view, display_replaces_invalid_path_bytes) {
  EXPECT_EQ(vc::display("/tmp/sandbox-\xff/vyrery"), "/tmp/sandbox-" + replacement + "/vyrery");
  EXPECT_EQ(vc::display("/tmp/caf\xc3\xa9"), "/tmp/caf\xc3\xa9");
}

TEST(text_view, lines_of_splits_at_each_newline_only) {
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"empty", "", {}},
      {"one line without newline", "a", {"a"}},
      {"final newline starts no line", "a\n", {"a"}},
      {"last line without newline", "a\nb", {"a", "b"}},
      {"empty lines kept", "\na\n\nb\n", {"", "a", "", "b"}},
      {"only a newline", "\n", {""}},
      {"carriage return kept", "a\r\nb", {"a\r", "b"}},
  };
  for (const auto& [name, text, lines] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(vc::lines_of(text), lines) << "text: " << vc::quoted(text);
  }
}

}  // namespace
