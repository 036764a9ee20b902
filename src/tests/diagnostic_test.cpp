/*
 * Compares what single_line returns with the expected text for control characters, bidirectional
 * controls and malformed UTF-8. Rows just outside an escaped range check that neighbouring
 * characters pass through unchanged.
 */
#include "diagnostic.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace vyr {
namespace {

using namespace std::string_view_literals;

struct escape_case {
  std::string_view what;
  std::string_view message;
  std::string_view shown;
};

TEST(diagnostic, single_line_escapes_whatever_could_break_or_reorder_a_line) {
  const std::vector<escape_case> cases = {
      {"line feed", "version '1.0\n0' is not valid semver",
       "version '1.0\\n0' is not valid semver"},
      {"C0 controls and DEL", "a\r\tb\x01\x1b[2J\x7f\0c"sv, "a\\r\\tb\\x01\\x1b[2J\\x7f\\x00c"},
      {"printable UTF-8 kept", "caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x90\x9f ok",
       "caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x90\x9f ok"},
      {"C1 controls, first, CSI and last",
       "a\xc2\x80"
       "b\xc2\x9b"
       "2Jc\xc2\x9f",
       "a\\u0080b\\u009b2Jc\\u009f"},
      {"next to C1: U+00A0 kept", "\xc2\xa0", "\xc2\xa0"},
      {"bidi embeddings and overrides U+202A-U+202E",
       "\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad\xe2\x80\xae",
       "\\u202a\\u202b\\u202c\\u202d\\u202e"},
      {"bidi isolates U+2066-U+2069", "x\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9y",
       "x\\u2066\\u2067\\u2068\\u2069y"},
      {"neighbours kept: U+2029, U+202F, U+2065, U+206A",
       "\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa",
       "\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa"},
      {"a lone C1 byte, as an 8-bit terminal reads it",
       "a\x9b"
       "2Jb",
       "a\\x9b2Jb"},
      {"overlong encodings", "\xc1\x9b|\xe0\x82\x9b", "\\xc1\\x9b|\\xe0\\x82\\x9b"},
      {"truncated sequences", "\xe2\x80|\xe2", "\\xe2\\x80|\\xe2"},
      {"surrogate and past U+10FFFF", "\xed\xa0\x80|\xf4\x90\x80\x80",
       "\\xed\\xa0\\x80|\\xf4\\x90\\x80\\x80"},
  };
  for (const escape_case& c : cases) {
    EXPECT_EQ(single_line(c.message), c.shown) << c.what;
  }
}

}  // namespace
}  // namespace vyr
