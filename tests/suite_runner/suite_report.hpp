// Reads the suite's report back: per-case results, output blocks and the closing line.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace selftest {

struct suite_report {
  // "running N tests"
  std::optional<std::size_t> announced;
  // Each "test NAME ... RESULT" line in report order: the name and "ok", "FAILED" or "ignored".
  std::vector<std::pair<std::string, std::string>> results;
  // The text under each "---- NAME stdout ----" header, up to the next header or listing.
  std::map<std::string, std::string, std::less<>> outputs;
  // The line that starts with "test result: ", without its line break.
  std::string closing_line;

  // The names whose result is the given one, in report order.
  std::vector<std::string> named(std::string_view result) const;
};

suite_report parse_report(std::string_view text);

// The name and result of a "test NAME ... RESULT" line.
std::optional<std::pair<std::string, std::string>> parse_result_line(std::string_view line);

}  // namespace selftest
