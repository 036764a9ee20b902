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

  const auto active = parse_hook_payload(
      R"({"session_id":"s","transcript_path":"/t.jsonl","hook_event_name":"Stop","stop_hook_active":true})");
  ASSERT_TRUE(active.has_value());
  EXPECT_EQ(active->session_id, "s");
  EXPECT_TRUE(active->stop_hook_active);

  const auto inactive = parse_hook_payload(R"({"stop_hook_active":false,"session_id":"s"})");
  ASSERT_TRUE(inactive.has_value());
  EXPECT_FALSE(inactive->stop_hook_active);
}

TEST(hook_payload, rejects_payloads_without_a_usable_session) {
  const std::vector<std::string_view> malformed = {
      "",
      "{}",
      "[]",
      "null",
      R"("test-session")",
      R"({"session_id":7})",
      R"({"session_id":null})",
      R"({"session_id":["test-session"]})",
      R"({"session_id":{"id":"test-session"}})",
      R"({"session_id":"test-session","stop_hook_active":"true"})",
      R"({"session_id":"test-session","stop_hook_active":1})",
      R"({"session_id":"test-session","stop_hook_active":null})",
      R"({"session_id":"test-se)",
      "{\"session_id\":\"test-session\xff\"}",
      "{\"session_id\":\"test-session\"}\0{}"sv,
      R"({"session_id":"test-session"} trailing)",
  };
  for (const std::string_view payload : malformed) {
    SCOPED_TRACE(std::string(payload));
    EXPECT_FALSE(parse_hook_payload(payload).has_value());
  }
}

TEST(hook_payload, survives_deeply_nested_input) {
  const std::string nested = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_FALSE(parse_hook_payload(nested).has_value());
  const std::string inside = R"({"session_id":"s","extra":)" + nested + "}";
  EXPECT_TRUE(parse_hook_payload(inside).has_value());
}

}  // namespace
}  // namespace vyr
