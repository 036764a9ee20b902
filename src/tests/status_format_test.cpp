/*
 * Checks the text form of a status report built by hand, with no home on disk. One suite crosses
 * every place where outside text can enter the report with every control sequence, and expects the
 * escaped form in the output and the raw form nowhere. The other fixes the exact lines for each
 * sentinel state and the width of the whole report. Both fill the optional facts first, then set
 * the one under test and format the report.
 */
#include "status_format.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>

namespace vyr {
namespace {

// A control sequence as a file name, a descriptor or the environment may carry it, and how the
// text report must show it.
struct hostile_text {
  std::string_view what;
  std::string_view raw;
  std::string_view shown;
};

void PrintTo(const hostile_text& t, std::ostream* out) {
  *out << t.what;
}

const hostile_text hostile_texts[] = {
    {"escape", "\x1b[2J", "\\x1b[2J"},
    {"line_feed", "a\nb", "a\\nb"},
    {"control_sequence_introducer",
     "\xc2\x9b"
     "2J",
     "\\u009b2J"},
    {"next_line",
     "a\xc2\x85"
     "b",
     "a\\u0085b"},
    {"right_to_left_override",
     "\xe2\x80\xae"
     "txt.exe",
     "\\u202etxt.exe"},
    {"right_to_left_isolate",
     "\xe2\x81\xa7"
     "abc",
     "\\u2067abc"},
};

// A place in the report where text read from the home or the environment is printed.
struct report_site {
  std::string_view what;
  // Puts the text into a report whose sentinel, perches and changelog already hold values; the
  // functions dereference these without a check.
  std::function<void(status_report&, const std::string&)> place;
};

void PrintTo(const report_site& site, std::ostream* out) {
  *out << site.what;
}

perch_listing perch(std::string name, std::optional<std::string> session, bool ready,
                    std::optional<std::string> problem) {
  return {std::move(name), std::move(session), ready, std::move(problem)};
}

const report_site report_sites[] = {
    {"home", [](status_report& r, const std::string& t) { r.facts.home.path = "/home/" + t; }},
    {"version", [](status_report& r, const std::string& t) { r.facts.version = t; }},
    {"sentinel_version",
     [](status_report& r, const std::string& t) {
       // The state is set along with the text, as the version belongs to a recorded sentinel and
       // the summary to an unreadable one.
       r.facts.sentinel->what = sentinel_reading::state::recorded;
       r.facts.sentinel->record.version = t;
     }},
    {"sentinel_problem",
     [](status_report& r, const std::string& t) {
       r.facts.sentinel->what = sentinel_reading::state::unreadable;
       r.facts.sentinel->summary = t;
     }},
    {"changelog_path",
     [](status_report& r, const std::string& t) {
       r.plugin_root = "/plugin/" + t;
       r.facts.changelog->read = true;
     }},
    {"perch_name",
     [](status_report& r, const std::string& t) {
       r.facts.perches->push_back(perch(t, {}, false, {}));
     }},
    {"perch_session",
     [](status_report& r, const std::string& t) {
       r.facts.perches->push_back(perch("p", t, true, {}));
     }},
    {"perch_problem",
     [](status_report& r, const std::string& t) {
       r.facts.perches->push_back(perch("p", {}, false, t));
     }},
    {"decision",
     [](status_report& r, const std::string& t) {
       // The decision is the one optional that the test leaves empty, so it is created here. The
       // text goes into both the session id and the message, and a raw copy in either fails the
       // test.
       r.decision.emplace();
       r.decision->session_id = t;
       r.decision->message = "would do nothing: " + t;
     }},
};

class status_text : public ::testing::TestWithParam<std::tuple<report_site, hostile_text>> {};

TEST_P(status_text, escapes_every_control_it_prints_from_the_home) {
  const auto& [site, text] = GetParam();
  status_report report;
  report.facts.home.path = "/home/user";
  report.facts.version = "1.10.10";
  report.facts.sentinel.emplace();
  report.facts.sentinel->what = sentinel_reading::state::missing;
  report.facts.perches.emplace();
  report.facts.changelog.emplace();
  // Comes after the defaults, so that it overrides them and finds the optionals filled.
  site.place(report, std::string(text.raw));

  const std::string printed = format_status_text(report);

  EXPECT_EQ(printed.find(text.raw), std::string::npos)
      << site.what << " printed " << text.what << " raw:\n"
      << printed;
  EXPECT_NE(printed.find(text.shown), std::string::npos)
      << site.what << " does not show " << text.what << " as " << text.shown << ":\n"
      << printed;
}

INSTANTIATE_TEST_SUITE_P(
    status, status_text,
    ::testing::Combine(::testing::ValuesIn(report_sites), ::testing::ValuesIn(hostile_texts)),
    [](const ::testing::TestParamInfo<std::tuple<report_site, hostile_text>>& info) {
      // Joins the two names into a unique test name, such as perch_name_line_feed. The names keep
      // to letters, digits and underscores, which googletest requires here.
      return std::string(std::get<0>(info.param).what) + "_" +
             std::string(std::get<1>(info.param).what);
    });

// A sentinel in each state, as the hook reads it, and the report's lines about it.
struct sentinel_case {
  const char* name;
  sentinel_reading::state what;
  // The version for a recorded sentinel, the summary for the other states; empty for a missing
  // one.
  const char* version_or_summary;
  // Starts and ends with a line feed, so the match covers whole lines.
  const char* lines;
};

void PrintTo(const sentinel_case& c, std::ostream* out) {
  *out << c.name;
}

class status_sentinel_lines : public ::testing::TestWithParam<sentinel_case> {};

// With a home of a usual length, every line fits a terminal of 80 columns.
TEST_P(status_sentinel_lines, name_its_state_and_path_within_80_columns) {
  const sentinel_case& c = GetParam();
  status_report report;
  report.facts.home.path = "/home/someone/.qmx";
  report.facts.version = "1.10.10";
  report.facts.sentinel.emplace();
  report.facts.sentinel->what = c.what;
  if (c.what == sentinel_reading::state::recorded) {
    report.facts.sentinel->record.version = c.version_or_summary;
  } else {
    report.facts.sentinel->summary = c.version_or_summary;
  }
  report.facts.perches.emplace();
  report.facts.changelog.emplace();

  const std::string printed = format_status_text(report);

  EXPECT_NE(printed.find(c.lines), std::string::npos) << printed;
  // Walks the lines by their line feeds: in "ab\ncd\n", start 0 and end 2 give length 2, then
  // start 3 and end 5, and start 6 equals the size and stops the loop. Lengths are in bytes, which
  // equal columns for ASCII text.
  for (std::size_t start = 0, end; start < printed.size(); start = end + 1) {
    end = printed.find('\n', start);
    EXPECT_LE(end - start, 80u) << printed.substr(start, end - start);
  }
}

// The path has a line to itself because the longest state leaves no room: the malformed line takes
// 71 columns and the path another 41. Its 12 spaces match the width of "sentinel:" with its
// padding. The test names come from PrintTo.
INSTANTIATE_TEST_SUITE_P(
    status, status_sentinel_lines,
    ::testing::Values(
        sentinel_case{"recorded", sentinel_reading::state::recorded, "1.10.9",
                      "\nsentinel:   records 1.10.9\n            "
                      "/home/someone/.qmx/last-seen-version.json\n"},
        sentinel_case{"missing", sentinel_reading::state::missing, "",
                      "\nsentinel:   missing, as on a first install\n"
                      "            /home/someone/.qmx/last-seen-version.json\n"},
        sentinel_case{"malformed", sentinel_reading::state::malformed,
                      "not a JSON object with a SemVer \"version\" string",
                      "\nsentinel:   malformed: not a JSON object with a SemVer \"version\" "
                      "string\n            /home/someone/.qmx/last-seen-version.json\n"},
        sentinel_case{"unreadable", sentinel_reading::state::unreadable, "larger than 65536 bytes",
                      "\nsentinel:   unreadable: larger than 65536 bytes\n"
                      "            /home/someone/.qmx/last-seen-version.json\n"}),
    ::testing::PrintToStringParamName());

}  // namespace
}  // namespace vyr
