#include "case_table.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

// Declared out of order, with names whose byte order differs from a case-blind or locale order.
constexpr int zeta_line = __LINE__ + 1;
VC_CASE(zeta_case) {}
constexpr int lower_alpha_line = __LINE__ + 1;
VC_CASE(alpha_case) {}
constexpr int underscore_line = __LINE__ + 1;
VC_CASE(_underscore_case) {}
constexpr int upper_alpha_line = __LINE__ + 1;
VC_CASE(Alpha_case) {}

namespace vc {
namespace {

TEST(case_table, holds_every_declared_case_sorted_by_name_in_byte_order) {
  const std::vector<case_descriptor> table = case_table();
  struct expected_row {
    std::string_view name;
    int line;
  };
  const std::vector<expected_row> expected{{"Alpha_case", upper_alpha_line},
                                           {"_underscore_case", underscore_line},
                                           {"alpha_case", lower_alpha_line},
                                           {"zeta_case", zeta_line}};
  ASSERT_EQ(table.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(table[i].name, expected[i].name);
    EXPECT_STREQ(table[i].file, __FILE__);
    EXPECT_EQ(table[i].line, expected[i].line);
    EXPECT_NE(table[i].body, nullptr);
  }
}

}  // namespace
}  // namespace vc
