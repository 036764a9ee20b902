/*
 * Parses the suite's printed report line by line into counts, results and output blocks.
 * parse_report is a small state machine: an open block takes in lines until a header, a section
 * heading or the closing line ends it, and only outside blocks and sections are lines read as the
 * announced count or a result. The line matchers build on between, whose views point into the text
 * being parsed, so what the report keeps is copied into strings.
 */
#include "suite_report.hpp"

#include <algorithm>
#include <cctype>

#include "text_view.hpp"

namespace selftest {
namespace {

// Hand-parsed: GCC 12 warns inside <regex> at -O2 with the sanitizers, and the build uses -Werror.

bool is_name(std::string_view text) {
  return !text.empty() && std::ranges::none_of(text, [](char c) { return c == ' '; });
}

bool is_number(std::string_view text) {
  // The unsigned char parameter matters: isdigit is undefined for negative values, which a plain
  // char can hold.
  return !text.empty() &&
         std::ranges::all_of(text, [](unsigned char c) { return std::isdigit(c) != 0; });
}

// The text between prefix and suffix when the line is exactly prefix, text, suffix.
std::optional<std::string_view> between(std::string_view line, std::string_view prefix,
                                        std::string_view suffix) {
  // The size test keeps prefix and suffix from sharing characters. "running tests" has 13
  // characters but "running " and " tests" need 14; without the test both would match on the same
  // space and the length below would wrap around.
  if (line.size() < prefix.size() + suffix.size() || !line.starts_with(prefix) ||
      !line.ends_with(suffix)) {
    return std::nullopt;
  }
  return line.substr(prefix.size(), line.size() - prefix.size() - suffix.size());
}

std::optional<std::size_t> announced_count(std::string_view line) {
  auto count = between(line, "running ", " tests");
  // The singular form, as in "running 1 test", which does not end in " tests".
  if (!count) count = between(line, "running ", " test");
  // stoul alone would accept a sign, leading blanks or trailing text, so the digits are checked
  // first. A number too large for it still throws.
  if (!count || !is_number(*count)) return std::nullopt;
  return std::stoul(std::string(*count));
}

bool is_section_heading(std::string_view line) {
  return line == "failures:" || line == "successes:";
}

}  // namespace

std::optional<std::pair<std::string, std::string>> parse_result_line(std::string_view line) {
  for (const std::string_view result : {"ok", "FAILED", "ignored"}) {
    const auto name = between(line, "test ", " ... " + std::string(result));
    if (name && is_name(*name)) return std::pair{std::string(*name), std::string(result)};
  }
  return std::nullopt;
}

std::vector<std::string> suite_report::named(std::string_view result) const {
  std::vector<std::string> names;
  for (const auto& [name, outcome] : results) {
    if (outcome == result) names.push_back(name);
  }
  return names;
}

suite_report parse_report(std::string_view text) {
  suite_report report;
  std::string* block = nullptr;  // the output block being read, if any
  bool in_sections = false;
  for (const std::string_view line : vc::lines_of(text)) {
    const auto header = between(line, "---- ", " stdout ----");
    // Tested before the open block, so the closing line ends a block instead of joining it.
    if (line.starts_with("test result: ")) {
      report.closing_line = line;
      block = nullptr;
    } else if (header && is_name(*header)) {
      // Map elements stay in place when others are added, so the pointer remains valid. A repeated
      // name continues its earlier text.
      block = &report.outputs[std::string(*header)];
    } else if (is_section_heading(line)) {
      in_sections = true;
      // Block text comes before the result matchers, so a line such as "test a ... ok" printed by
      // a failed case is not counted as a result.
      block = nullptr;
    } else if (block != nullptr) {
      *block += line;
      *block += '\n';
    } else if (in_sections) {
      continue;  // the name listings under the second section heading
    } else if (const auto count = announced_count(line)) {
      report.announced = count;
    } else if (auto result = parse_result_line(line)) {
      report.results.push_back(std::move(*result));
    }
  }
  return report;
}

}  // namespace selftest
