#include "case_table.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <utility>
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
  // One comparison of the whole listing: a failure shows the order the table has.
  std::vector<std::pair<std::string_view, int>> listed;
  for (const case_descriptor& entry : case_table()) {
    listed.emplace_back(entry.name, entry.line);
    EXPECT_STREQ(entry.file, __FILE__) << entry.name;
    EXPECT_NE(entry.body, nullptr) << entry.name;
  }
  const decltype(listed) expected{{"Alpha_case", upper_alpha_line},
                                  {"_underscore_case", underscore_line},
                                  {"alpha_case", lower_alpha_line},
                                  {"zeta_case", zeta_line}};
  EXPECT_EQ(listed, expected);
}

}  // namespace
}  // namespace vc
