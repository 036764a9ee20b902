#include "root_files.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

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
  vc::Sandbox sandbox_;
};

TEST_P(read_sentinel, is_absent_when_not_utf8) {
  vc::write_raw_sentinel(sandbox_.root(), GetParam().bytes);
  EXPECT_EQ(vc::read_sentinel(sandbox_.root()), std::nullopt);
}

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
