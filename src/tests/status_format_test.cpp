#include "status_format.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vyr {
namespace {

// A control sequence as a file name, a descriptor or the environment may carry it, and how the
// text report must show it.
struct hostile_text {
  std::string_view what;
  std::string_view raw;
  std::string_view shown;
};

// A place in the report where text read from the home or the environment is printed.
struct report_site {
  std::string_view what;
  std::function<void(status_report&, const std::string&)> place;
};

TEST(status_text, escapes_every_control_it_prints_from_the_home) {
  const std::vector<hostile_text> texts = {
      {"escape (C0)", "\x1b[2J", "\\x1b[2J"},
      {"line feed", "a\nb", "a\\nb"},
      {"control sequence introducer (C1)",
       "\xc2\x9b"
       "2J",
       "\\u009b2J"},
      {"next line (C1)",
       "a\xc2\x85"
       "b",
       "a\\u0085b"},
      {"right-to-left override",
       "\xe2\x80\xae"
       "txt.exe",
       "\\u202etxt.exe"},
      {"right-to-left isolate",
       "\xe2\x81\xa7"
       "abc",
       "\\u2067abc"},
  };
  const std::vector<report_site> sites = {
      {"home", [](status_report& r, const std::string& t) { r.home = "/home/" + t; }},
      {"version", [](status_report& r, const std::string& t) { r.version = t; }},
      {"sentinel version",
       [](status_report& r, const std::string& t) {
         r.sentinel.state = sentinel_state::recorded;
         r.sentinel.version = t;
       }},
      {"sentinel problem",
       [](status_report& r, const std::string& t) {
         r.sentinel.state = sentinel_state::unreadable;
         r.sentinel.problem = t;
       }},
      {"changelog path",
       [](status_report& r, const std::string& t) {
         r.changelog.path = "/plugin/" + t;
         r.changelog.found = true;
       }},
      {"perch name",
       [](status_report& r, const std::string& t) {
         r.perches.push_back({t, {}, false, {}});
       }},
      {"perch session",
       [](status_report& r, const std::string& t) {
         r.perches.push_back({"p", t, true, {}});
       }},
      {"perch problem",
       [](status_report& r, const std::string& t) {
         r.perches.push_back({"p", {}, false, t});
       }},
      {"decision",
       [](status_report& r, const std::string& t) {
         r.decision.emplace();
         r.decision->session_id = t;
         r.decision->message = "would do nothing: " + t;
       }},
  };
  for (const report_site& site : sites) {
    for (const hostile_text& text : texts) {
      status_report report;
      report.version = "1.10.10";
      site.place(report, std::string(text.raw));
      const std::string printed = format_status_text(report);
      EXPECT_EQ(printed.find(text.raw), std::string::npos)
          << site.what << " printed " << text.what << " raw:\n"
          << printed;
      EXPECT_NE(printed.find(text.shown), std::string::npos)
          << site.what << " does not show " << text.what << " as " << text.shown << ":\n"
          << printed;
    }
  }
}

}  // namespace
}  // namespace vyr
