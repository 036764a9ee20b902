/*
 * Checks that a status run foretells what the idle hook does, and changes nothing itself. Each row
 * of a table arranges a home and its inputs; the test gathers a report, compares the home with a
 * snapshot, checks the text and JSON forms, and last runs the real hook on the same home to see
 * that it acts as predicted. The hook must come last, since it may add a notice or rewrite the
 * sentinel. Single tests after the table fix the full text output, the JSON fields, the transition
 * between versions and the changelog states.
 */
#include "status.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "file_io.hpp"
#include "home_paths.hpp"
#include "home_snapshot.hpp"
#include "hook_idle.hpp"
#include "product_home.hpp"
#include "reason_printing.hpp"
#include "sentinel.hpp"
#include "sqlite_db.hpp"
#include "standard_fixtures.hpp"
#include "status_format.hpp"
#include "text_replace.hpp"

namespace vyr {
namespace {

// One release behind the version that the inputs set, so it calls for a notice unless something
// else in the home prevents it.
constexpr const char* old_sentinel = R"({"version":"1.10.9"})";
constexpr const char* current_sentinel = R"({"version":"1.10.10"})";

// The standard product home, which is also the plugin root, and the inputs of a status run for
// its session.
struct status_home {
  // Overrides the current version with 1.10.10, which keeps the expected messages independent of
  // the version stamped into the build. Passing std::nullopt gives a run without a session.
  status_inputs inputs(std::optional<std::string> session = "test-session") const {
    return {.environment = {.home = {home.path(), {}},
                            .plugin_root = home.path(),
                            .override_version = "1.10.10",
                            .echo_commune = false},
            .session_id = std::move(session)};
  }

  std::filesystem::path sentinel() const { return home.sentinel(); }

  // Gives a value to compare before and after the hook, whatever lies at the path. Things that are
  // not regular files become fixed words, so a directory or FIFO that stays in place compares
  // equal.
  std::optional<std::string> sentinel_text() const {
    // symlink_status looks at the path itself, so a link counts as not regular and is not followed
    // to its target.
    const std::filesystem::file_type type = std::filesystem::symlink_status(sentinel()).type();
    if (type == std::filesystem::file_type::directory) return "(a directory)";
    if (type != std::filesystem::file_type::regular &&
        type != std::filesystem::file_type::not_found) {
      return "(not a regular file)";  // never read: a FIFO would block
    }
    return vc::read_file(sentinel());
  }

  vc::product_home home;
};

struct decision_case {
  const char* name;
  // Runs on a fresh home before the snapshot is taken, so its own changes do not count as changes
  // made by status. It may alter the files, the inputs or both.
  std::function<void(status_home&, status_inputs&)> arrange;
  const char* sentinel;  // the sentinel's state as the JSON report names it
  hook_action action;
  const char* reason;
  // The whole decision message, compared for equality in the text and JSON reports; "{home}" is
  // replaced here too.
  std::string message;
  // Lines the text report holds; "{home}" stands for the home's path.
  std::vector<std::string> text_lines = {};
};

void PrintTo(const decision_case& c, std::ostream* out) {
  *out << c.name;
}

// The table is built before a test has its home, so paths stay as a placeholder until the test
// runs.
std::string with_home(const std::string& text, const std::filesystem::path& home) {
  return vc::replace_all(text, "{home}", home.string());
}

// The hook's effects agree with the action the report predicted: a notice only for add_notice,
// a sentinel rewritten to the current version for add_notice and record_version, nothing else;
// and it says on standard error what the decision said it would.
void expect_hook_does_what_status_said(const status_home& home, const status_inputs& inputs,
                                       const hook_decision& predicted) {
  // Both values are taken before the hook runs, as the checks below compare against them.
  const std::optional<std::string> sentinel_before = home.sentinel_text();
  const std::size_t notices_before = home.home.notices().size();
  // The session id is pasted into the JSON unescaped, so a row must use one that needs no
  // escaping. A row must also have a session: value() throws on an empty optional.
  const hook_report report = run_hook_idle({
      .payload = R"({"session_id":")" + inputs.session_id.value() + R"("})",
      .environment = inputs.environment,
  });
  const std::string said(entry_of(predicted.reason).name);
  EXPECT_EQ(report.reason, predicted.reason)
      << "the hook acted on " << entry_of(report.reason).name << "; status said " << said;
  // Counts only the notices the hook added, so those already in the home do not matter. A hook
  // that only records the version must add none.
  EXPECT_EQ(home.home.notices().size() - notices_before,
            predicted.action() == hook_action::add_notice ? 1u : 0u)
      << "status said " << said;
  if (predicted.action() == hook_action::nothing) {
    EXPECT_EQ(home.sentinel_text(), sentinel_before) << "status said " << said;
  } else {
    const std::optional<std::string> after = home.sentinel_text();
    // Compares the parsed version and not the raw text, so the hook may write the sentinel in its
    // own layout. A sentinel that is missing or does not parse gives std::nullopt, which never
    // equals the version.
    EXPECT_EQ(after ? parse_sentinel(*after) : std::nullopt, "1.10.10")
        << "status said " << said << "; sentinel: " << after.value_or("(none)");
  }
  std::vector<std::string> expected_diagnostics;
  // With no predicted diagnostic the expected list stays empty, so an extra message from the hook
  // fails the test as much as a missing one.
  if (predicted.diagnostic) expected_diagnostics.push_back(*predicted.diagnostic);
  EXPECT_EQ(report.diagnostics, expected_diagnostics) << "status said " << said;
}

// A row for a home whose perch test-vyr is skipped: `spoil_info` leaves its info.json unusable
// for `problem`, over an older sentinel.
decision_case skipped_perch_case(
    const char* name,
    std::function<void(status_home&, const std::filesystem::path& info)> spoil_info,
    const std::string& problem) {
  // With a usable perch this older sentinel would lead to add_notice, as in the "older sentinel"
  // row, so no_perch here can come only from the skipped perch. Its ready marker stays, which is
  // why the text line still says "ready". The problem appears twice: in the decision message and
  // in the perch's own line.
  return {name,
          [spoil_info](status_home& home, status_inputs&) {
            vc::write_file(home.sentinel(), old_sentinel);
            spoil_info(home, vc::perch_path(home.home.path(), "test-vyr") / "info.json");
          },
          "recorded",
          hook_action::nothing,
          "no_perch",
          "would do nothing: no perch is ready for session 'test-session'; skipped perch "
          "'test-vyr' (" +
              problem + ")",
          {"  test-vyr: no session, ready (" + problem + ")"}};
}

std::function<void(status_home&, const std::filesystem::path&)> info_text(std::string text) {
  // Takes the text by value, since the returned function is kept in the table and runs long after
  // this call has ended.
  return [text = std::move(text)](status_home&, const std::filesystem::path& info) {
    vc::write_file(info, text);
  };
}

// Must be defined before decision_cases, which copies it during initialisation; objects at
// namespace scope in one file are initialised in the order they are written.
const std::string not_set = "guard:      VYR_ECHO_COMMUNE is not set";

std::function<void(status_home&, status_inputs&)> write_sentinel_text(const char* text) {
  return [text](status_home& home, status_inputs&) { vc::write_file(home.sentinel(), text); };
}

// Every home starts with the sentinel of the older version.
const std::vector<decision_case> decision_cases = {
    {"current sentinel",
     write_sentinel_text(current_sentinel),
     "recorded",
     hook_action::nothing,
     "up_to_date",
     "would do nothing: the sentinel already records 1.10.10",
     {"sentinel:   records 1.10.10\n            {home}/last-seen-version.json", not_set}},
    {"older sentinel",
     write_sentinel_text(old_sentinel),
     "recorded",
     hook_action::add_notice,
     "version_changed",
     "would add a notice to perch test-vyr: 1.10.9 → 1.10.10, 1 step",
     {"sentinel:   records 1.10.9\n            {home}/last-seen-version.json"}},
    {"sentinel five releases back", write_sentinel_text(R"({"version":"1.10.5"})"), "recorded",
     hook_action::add_notice, "version_changed",
     "would add a notice to perch test-vyr: 1.10.5 → 1.10.10, 5 steps"},
    {"missing sentinel",
     [](status_home& home, status_inputs&) { std::filesystem::remove(home.sentinel()); },
     "missing",
     hook_action::record_version,
     "first_install",
     "would record 1.10.10 in a new sentinel, with no notice",
     {"sentinel:   missing, as on a first install\n            {home}/last-seen-version.json"}},
    {"malformed sentinel",
     write_sentinel_text("{not json"),
     "malformed",
     hook_action::record_version,
     "malformed_sentinel",
     "would replace the malformed sentinel with 1.10.10, with no notice",
     {"sentinel:   malformed: not a JSON object with a SemVer \"version\" string\n"
      "            {home}/last-seen-version.json"}},
    {"sentinel without a SemVer version", write_sentinel_text(R"({"version":"v1.10.9"})"),
     "malformed", hook_action::record_version, "malformed_sentinel",
     "would replace the malformed sentinel with 1.10.10, with no notice"},
    {"sentinel a directory",
     [](status_home& home, status_inputs&) {
       // The fixture's sentinel file must go first, as no directory can be created where a file
       // lies.
       std::filesystem::remove(home.sentinel());
       // The inner directory makes the sentinel non-empty, so it can be neither removed by a plain
       // remove nor replaced by a rename.
       std::filesystem::create_directories(home.sentinel() / "inside");
     },
     "unreadable",
     hook_action::nothing,
     "unreadable_sentinel",
     "would do nothing: the sentinel cannot be read (a directory) and is left as it is",
     {"sentinel:   unreadable: a directory\n            {home}/last-seen-version.json"}},
    {"sentinel a FIFO",
     [](status_home& home, status_inputs&) {
       // mkfifo fails on a path that exists, so the regular file is removed first. Nothing writes
       // to this FIFO, so a blocking open for reading would hang the test; status and the hook
       // must both find out the type without one.
       std::filesystem::remove(home.sentinel());
       ASSERT_EQ(::mkfifo(home.sentinel().c_str(), 0600), 0);
     },
     "unreadable",
     hook_action::nothing,
     "unreadable_sentinel",
     "would do nothing: the sentinel cannot be read (a FIFO) and is left as it is",
     {"sentinel:   unreadable: a FIFO\n            {home}/last-seen-version.json"}},
    {"echo-commune guard",
     [](status_home& home, status_inputs& inputs) {
       // The older sentinel would call for a notice, so the row shows that the guard outweighs a
       // version change.
       vc::write_file(home.sentinel(), old_sentinel);
       inputs.environment.echo_commune = true;
     },
     "recorded",
     hook_action::nothing,
     "echo_commune",
     "would do nothing: VYR_ECHO_COMMUNE is 1",
     {"guard:      VYR_ECHO_COMMUNE is 1: hook-idle does nothing"}},
    {"no perch for the session",
     [](status_home& home, status_inputs& inputs) {
       vc::write_file(home.sentinel(), old_sentinel);
       // The perch test-vyr is ready, but for test-session. The message names no skipped perch,
       // because nothing is wrong with that perch's files.
       inputs.session_id = "another-session";
     },
     "recorded", hook_action::nothing, "no_perch",
     "would do nothing: no perch is ready for session 'another-session'"},
    {"perch without its ready marker",
     [](status_home& home, status_inputs&) {
       vc::write_file(home.sentinel(), old_sentinel);
       // Only the marker goes and info.json stays valid, so the text report still knows the
       // perch's session but calls it not ready, and the decision message mentions no problem.
       std::filesystem::remove(vc::perch_path(home.home.path(), "test-vyr") / "ready");
     },
     "recorded",
     hook_action::nothing,
     "no_perch",
     "would do nothing: no perch is ready for session 'test-session'",
     {"  test-vyr: session test-session, not ready"}},
    skipped_perch_case("info.json not JSON", info_text(R"({"session_id":"test-session")"),
                       "info.json is not JSON"),
    skipped_perch_case("session_id not a string", info_text(R"({"session_id":["test-session"]})"),
                       "the session_id in info.json is not a string"),
    skipped_perch_case(
        "info.json a link that cannot be opened",
        [](status_home& home, const std::filesystem::path& info) {
          // The target holds the right session id, so following the link would find a usable perch
          // and lead to a notice. The row therefore fails if either status or the hook reads
          // through it.
          const std::filesystem::path elsewhere = home.home / "elsewhere.json";
          vc::write_file(elsewhere, R"({"session_id":"test-session"})");
          std::filesystem::remove(info);
          std::filesystem::create_symlink(elsewhere, info);
        },
        "info.json is a symbolic link, which vyr does not follow"),
    {"symbolic link at the sentinel lock",
     [](status_home& home, status_inputs&) {
       vc::write_file(home.sentinel(), old_sentinel);
       // The link occupies the path of the lock file, and this row creates nothing at its target.
       // Status has to foresee the refusal without changing the home, while the hook meets it when
       // it runs.
       std::filesystem::create_symlink(home.home / "planted",
                                       vc::sentinel_lock_path(home.home.path()));
     },
     "recorded", hook_action::nothing, "unusable_lock",
     "would do nothing: lock file {home}/last-seen-version.json.lock is a symbolic link, "
     "which "
     "vyr does not follow"},
    {"home that does not exist yet",
     [](status_home& home, status_inputs& inputs) {
       // Only the inputs move to the new path, which lies inside the fixture's home, so the
       // snapshot of that home also covers the place where status might create it. The sentinel is
       // missing here as in the first-install row, yet the reason is no_perch: without a perch for
       // the session, no version is recorded.
       inputs.environment.home.path = home.home / "new-home";
     },
     "missing",
     hook_action::nothing,
     "no_perch",
     "would do nothing: no perch is ready for session 'test-session'",
     {"home:       {home}/new-home (does not exist yet)",
      "perches:    none in {home}/new-home/vyrery (the host creates them)"}},
    {"current version not SemVer",
     [](status_home& home, status_inputs& inputs) {
       vc::write_file(home.sentinel(), old_sentinel);
       // Two numbers instead of three, so it is not SemVer. The older sentinel differs from it,
       // but an invalid current version is refused before that difference counts.
       inputs.environment.override_version = "1.10";
     },
     "recorded",
     hook_action::nothing,
     "invalid_version",
     "would do nothing: version '1.10' is not valid SemVer (MAJOR.MINOR.PATCH, such as 1.10.9)",
     {"version:    1.10 (from QMX_OVERRIDE_PKG_VERSION; this vyr is " +
      std::string(stamped_version()) + "), which cannot be recorded"}},
    // Long enough to be SemVer yet too long for a sentinel: status and the hook refuse alike.
    {"current version too long to record",
     [](status_home& home, status_inputs& inputs) {
       vc::write_file(home.sentinel(), old_sentinel);
       // The prefix "1.10.10-" has 8 bytes and the run of letters 70 * 1024 = 71680, which makes
       // the 71688 bytes in the message; 64 KiB is 65536. The letters form a valid pre-release
       // part, so length is the only ground for refusal.
       inputs.environment.override_version = "1.10.10-" + std::string(70 * 1024, 'a');
     },
     "recorded", hook_action::nothing, "invalid_version",
     "would do nothing: version is 71688 bytes long, too long for the 64 KiB a sentinel may "
     "hold"},
};

class status_decision : public ::testing::TestWithParam<decision_case> {};

TEST_P(status_decision, reports_what_hook_idle_would_do_and_leaves_the_home_unchanged) {
  const decision_case& c = GetParam();
  status_home home;
  status_inputs inputs = home.inputs();
  // Has to come before the snapshot and before the message is completed, as it sets up the state
  // that both describe.
  c.arrange(home, inputs);
  const std::string message = with_home(c.message, home.home.path());
  const vc::home_snapshot before = vc::snapshot_of(home.home.path());

  const status_report report = gather_status(inputs);

  // Compared right after gathering, while status is the only thing that has run since the
  // snapshot. Later the hook may change the home, and a difference would no longer point to
  // status.
  EXPECT_EQ(vc::snapshot_of(home.home.path()), before) << "status changed the home";
  // Stops the test here, since the lines below dereference the decision.
  ASSERT_TRUE(report.decision.has_value());
  EXPECT_EQ(name_of(report.decision->action()), name_of(c.action));
  EXPECT_EQ(entry_of(report.decision->reason).name, c.reason);
  EXPECT_EQ(report.decision->message, message);

  const std::string text = format_status_text(report);
  for (std::string line : c.text_lines) {
    // The added line feed ties the match to the end of the line, so "not ready" does not match a
    // line that goes on with a problem in brackets.
    line = with_home(line, home.home.path()) + '\n';
    EXPECT_NE(text.find(line), std::string::npos)
        << "expected the line: " << line << "got: " << text;
  }
  // The two lines are matched as one piece, which also proves that the decision directly follows
  // the session it was made for.
  const std::string decision_line =
      "session:    " + *inputs.session_id + "\ndecision:   " + message + '\n';
  EXPECT_NE(text.find(decision_line), std::string::npos)
      << "expected the line: " << decision_line << "got: " << text;

  const nlohmann::json document = nlohmann::json::parse(format_status_json(report));
  // The rows with reason invalid_version are the ones whose current version cannot be recorded, so
  // the expected flag follows from the reason and needs no field in the table.
  EXPECT_EQ(document["version"]["valid"], std::string_view(c.reason) != "invalid_version")
      << document.dump();
  EXPECT_EQ(document["sentinel"]["state"], c.sentinel) << document.dump();
  EXPECT_EQ(document["decision"]["action"], name_of(c.action)) << document.dump();
  EXPECT_EQ(document["decision"]["reason"], c.reason) << document.dump();
  EXPECT_EQ(document["decision"]["message"], message) << document.dump();

  // Uses the same inputs as the report, on a home just shown to be unchanged, so a mismatch means
  // that status and the hook judge the same state differently.
  expect_hook_does_what_status_said(home, inputs, *report.decision);
}

INSTANTIATE_TEST_SUITE_P(status, status_decision, ::testing::ValuesIn(decision_cases),
                         [](const ::testing::TestParamInfo<decision_case>& info) {
                           std::string name;
                           for (const char c : std::string_view(info.param.name)) {
                             // Test names may hold only letters, digits and underscores, so
                             // "info.json not JSON" becomes info_json_not_JSON. Two rows must
                             // still differ after this. The cast keeps isalnum within its valid
                             // range where char is signed.
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           }
                           return name;
                         });

TEST(status, makes_no_decision_without_a_session) {
  status_home home;
  // The home is otherwise ready for a notice check; leaving out the session alone must leave the
  // decision empty.
  EXPECT_FALSE(gather_status(home.inputs(std::nullopt)).decision.has_value());
}

TEST(status, prints_one_fact_per_line_for_people) {
  status_home home;
  vc::write_file(home.sentinel(), old_sentinel);
  // Valid JSON, but an array, so the perch is listed with a problem. It belongs to another perch
  // than the session's, and the decision at the end is still to add a notice, with no word of a
  // skipped perch.
  vc::write_file(vc::perch_path(home.home.path(), "idle") / "info.json", "[]");
  const std::string root = home.home.path().string();

  const std::string text = format_status_text(gather_status(home.inputs()));

  // Compares the whole output, so the order of the lines, the padding and the final line feed are
  // fixed along with the words. A new line in the report has to be added here too.
  EXPECT_EQ(text, "home:       " + root +
                      "\n"
                      "version:    1.10.10 (from QMX_OVERRIDE_PKG_VERSION; this vyr is " +
                      std::string(stamped_version()) +
                      ")\n"
                      "sentinel:   records 1.10.9\n            " +
                      root +
                      "/last-seen-version.json\n"
                      "changelog:  " +
                      root +
                      "/CHANGELOG.md, 6 releases\n"
                      "perches:    2\n"
                      "  idle: no session, not ready (info.json is not a JSON object)\n"
                      "  test-vyr: session test-session, ready\n"
                      "guard:      VYR_ECHO_COMMUNE is not set\n"
                      "session:    test-session\n"
                      "decision:   would add a notice to perch test-vyr: "
                      "1.10.9 → 1.10.10, 1 step\n");
}

TEST(status, prints_one_json_document_for_scripts) {
  status_home home;
  // Parses as JSON but has no version, so the state is malformed, the version is null and the
  // action is record_version.
  vc::write_file(home.sentinel(), "{}");
  vc::write_file(vc::perch_path(home.home.path(), "idle") / "info.json", R"({"session_id":"s2"})");
  const std::string root = home.home.path().string();

  const std::string text = format_status_json(gather_status(home.inputs()));

  // Guards the next check: with empty text, size() - 1 wraps round to npos, which is also what
  // find returns, and the two would compare equal.
  ASSERT_FALSE(text.empty());
  // The first line feed is the last character, so there is exactly one, and a script can read the
  // document as a single line.
  EXPECT_EQ(text.find('\n'), text.size() - 1) << "one line: " << text;
  const nlohmann::json document = nlohmann::json::parse(text);
  EXPECT_EQ(document["home"], root);
  EXPECT_EQ(document["version"]["current"], "1.10.10");
  // Both versions are reported: the one in force from the override, and the one stamped into the
  // build.
  EXPECT_EQ(document["version"]["stamped"], stamped_version());
  EXPECT_EQ(document["version"]["overridden"], true);
  EXPECT_EQ(document["version"]["valid"], true);
  EXPECT_EQ(document["echo_commune"], false);
  EXPECT_EQ(document["sentinel"]["path"], root + "/last-seen-version.json");
  EXPECT_EQ(document["sentinel"]["state"], "malformed");
  EXPECT_EQ(document["sentinel"]["version"], nullptr);
  EXPECT_EQ(document["changelog"]["path"], root + "/CHANGELOG.md");
  EXPECT_EQ(document["changelog"]["found"], true);
  EXPECT_EQ(document["changelog"]["release_count"], 6);
  // Compares parsed values, so spacing and the order of keys do not matter, but the order of the
  // perches does. The idle perch has a session yet no ready marker, and a perch without a problem
  // carries null, not a missing key.
  EXPECT_EQ(document["perches"], nlohmann::json::parse(R"([
      {"name": "idle", "session_id": "s2", "ready": false, "problem": null},
      {"name": "test-vyr", "session_id": "test-session", "ready": true, "problem": null}])"));
  EXPECT_EQ(document["perch_problem"], nullptr);
  EXPECT_EQ(document["decision"]["session_id"], "test-session");
  EXPECT_EQ(document["decision"]["action"], "record_version");
  EXPECT_EQ(document["decision"]["reason"], "malformed_sentinel");
  EXPECT_EQ(document["decision"]["perch"], "test-vyr");
  // Replacing a malformed sentinel has no known starting version, so there are no steps to count.
  EXPECT_EQ(document["decision"]["step_count"], nullptr);
}

TEST(status, reports_the_transition_in_json_for_an_older_sentinel) {
  status_home home;
  // The steps count the releases after the recorded one up to the current one: 1.10.6, 1.10.7,
  // 1.10.8, 1.10.9 and 1.10.10 make 5.
  vc::write_file(home.sentinel(), R"({"version":"1.10.5"})");
  const nlohmann::json decision =
      nlohmann::json::parse(format_status_json(gather_status(home.inputs())))["decision"];
  EXPECT_EQ(decision["action"], "add_notice");
  EXPECT_EQ(decision["from_version"], "1.10.5");
  EXPECT_EQ(decision["to_version"], "1.10.10");
  EXPECT_EQ(decision["step_count"], 5);
}

TEST(status, tells_a_missing_changelog_from_one_without_releases) {
  status_home home;
  status_inputs inputs = home.inputs();
  inputs.environment.plugin_root = home.home / "elsewhere";
  // Captures by reference, so each call gathers a new report from the inputs and files as they are
  // at that moment.
  const auto changelog = [&] {
    return nlohmann::json::parse(format_status_json(gather_status(inputs)))["changelog"];
  };
  // A release count of 0 alone is ambiguous: it comes from an absent file here and from a file
  // with only a title below. The found flag tells them apart.
  EXPECT_EQ(changelog()["found"], false);
  EXPECT_EQ(changelog()["release_count"], 0);

  vc::write_file(home.home / "elsewhere" / "CHANGELOG.md", "# Changelog\n");
  EXPECT_EQ(changelog()["found"], true);
  EXPECT_EQ(changelog()["release_count"], 0);

  // Without a plugin root there is no place to look, so the path itself is null instead of naming
  // a file that was not found.
  inputs.environment.plugin_root = std::nullopt;
  EXPECT_EQ(changelog()["path"], nullptr);
}

}  // namespace
}  // namespace vyr
