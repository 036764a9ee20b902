#include "diagnostic.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace vyr {
namespace {

using namespace std::string_view_literals;

TEST(diagnostic, keeps_a_message_on_one_line) {
  EXPECT_EQ(single_line("version '1.0\n0' is not valid semver"),
            "version '1.0\\n0' is not valid semver");
  EXPECT_EQ(single_line("a\r\tb\x01\x7f\0c"sv), "a\\r\\tb\\x01\\x7f\\x00c");
  EXPECT_EQ(single_line("caf\xc3\xa9 \xe2\x80\x94 ok"), "caf\xc3\xa9 \xe2\x80\x94 ok");
}

}  // namespace
}  // namespace vyr
