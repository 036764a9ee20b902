/*
 * Checks parse_hook_payload from two sides: JSON it must accept, with the session id and the stop
 * flag read out of it, and payloads it must refuse by returning an empty optional. The refused
 * payloads are rows of one table that feeds a single parameterized test, so another bad input
 * needs only another row. The last test nests brackets very deeply, once as the whole payload and
 * once inside a member.
 */
#include "hook_payload.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace vyr {
namespace {

using namespace std::string_view_literals;

TEST(hook_payload, reads_the_session_and_the_stop_hook_flag) {
  const auto plain = parse_hook_payload(R"({"session_id":"test-session"})");
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(plain->session_id, "test-session");
  EXPECT_FALSE(plain->stop_hook_active);

  // The transcript path and event name are not asserted on: members the test does not ask about
  // must not make the payload fail.
  const auto active = parse_hook_payload(
      R"({"session_id":"s","transcript_path":"/t.jsonl","hook_event_name":"Stop","stop_hook_active":true})");
  ASSERT_TRUE(active.has_value());
  EXPECT_EQ(active->session_id, "s");
  EXPECT_TRUE(active->stop_hook_active);

  const auto inactive = parse_hook_payload(R"({"stop_hook_active":false,"session_id":"s"})");
  ASSERT_TRUE(inactive.has_value());
  EXPECT_FALSE(inactive->stop_hook_active);
}

// A host with no session sends no session id: that is a payload without a perch, not a
// malformed one.
TEST(hook_payload, reads_a_payload_without_a_session_as_naming_none) {
  const auto empty = parse_hook_payload("{}");
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->session_id, std::nullopt);
  EXPECT_FALSE(empty->stop_hook_active);

  const auto active = parse_hook_payload(R"({"stop_hook_active":true})");
  ASSERT_TRUE(active.has_value());
  EXPECT_EQ(active->session_id, std::nullopt);
  EXPECT_TRUE(active->stop_hook_active);
}

struct malformed_case {
  const char* name;
  std::string_view payload;
};

// PrintToStringParamName builds each test's name from this output, so a row's name must be unique
// and hold only letters, digits and underscores.
void PrintTo(const malformed_case& c, std::ostream* out) {
  *out << c.name;
}

class malformed_hook_payload : public ::testing::TestWithParam<malformed_case> {};

TEST_P(malformed_hook_payload, is_rejected) {
  const std::string_view payload = GetParam().payload;
  EXPECT_FALSE(parse_hook_payload(payload).has_value())
      << "accepted: " << ::testing::PrintToString(payload);
}

// The rows ending in sv contain a NUL byte. Without the suffix the string_view would be built from
// a const char* and stop at that byte, so nul_byte_then_more would shrink to a valid payload and
// the test would fail.
const std::vector<malformed_case> malformed_payloads = {
    {"empty", ""},
    {"array", "[]"},
    {"null", "null"},
    {"bare_string", R"("test-session")"},
    {"session_a_number", R"({"session_id":7})"},
    {"session_null", R"({"session_id":null})"},
    {"session_an_array", R"({"session_id":["test-session"]})"},
    {"session_an_object", R"({"session_id":{"id":"test-session"}})"},
    {"stop_flag_a_string", R"({"session_id":"test-session","stop_hook_active":"true"})"},
    {"stop_flag_a_number", R"({"session_id":"test-session","stop_hook_active":1})"},
    {"stop_flag_null", R"({"session_id":"test-session","stop_hook_active":null})"},
    {"truncated", R"({"session_id":"test-se)"},
    {"invalid_utf8", "{\"session_id\":\"test-session\xff\"}"},
    {"invalid_utf8_in_another_member", "{\"session_id\":\"test-session\",\"note\":\"\xc3\x28\"}"},
    {"nul_byte_inside_the_session", "{\"session_id\":\"test-\0session\"}"sv},
    {"nul_byte_then_more", "{\"session_id\":\"test-session\"}\0{}"sv},
    {"trailing_text", R"({"session_id":"test-session"} trailing)"},
};

INSTANTIATE_TEST_SUITE_P(hook_payload, malformed_hook_payload,
                         ::testing::ValuesIn(malformed_payloads),
                         ::testing::PrintToStringParamName());

TEST(hook_payload, survives_deeply_nested_input) {
  // The brackets balance, so this is well-formed JSON with an array at the top, which the table
  // refuses too. Wrapped in an extra member below, the same depth has to be accepted.
  const std::string nested = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_FALSE(parse_hook_payload(nested).has_value());
  const std::string inside = R"({"session_id":"s","extra":)" + nested + "}";
  EXPECT_TRUE(parse_hook_payload(inside).has_value());
}

}  // namespace
}  // namespace vyr
