#include "status.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "home_snapshot.hpp"
#include "hook_idle.hpp"
#include "scratch_dir.hpp"
#include "sentinel.hpp"
#include "sqlite_query.hpp"
#include "standard_fixtures.hpp"
#include "status_format.hpp"
#include "tool_version.hpp"

namespace vyr {
namespace {

constexpr const char* old_sentinel = R"({"version":"1.10.9"})";
constexpr const char* current_sentinel = R"({"version":"1.10.10"})";

// A product home that is also the plugin root: the perch test-vyr of "test-session", the
// six-entry changelog, and whatever sentinel a case writes.
struct status_home {
  status_home() {
    testing::write_file(home / "vyrery" / "test-vyr" / "ready", "");
    testing::write_file(home / "vyrery" / "test-vyr" / "info.json",
                        R"({"vyr_id":"test-vyr","session_id":"test-session"})");
    testing::write_file(home / "CHANGELOG.md", vc::six_entry_changelog);
  }

  status_inputs inputs(std::optional<std::string> session = "test-session") const {
    return {.qmx_home = home.path(),
            .plugin_root = home.path(),
            .override_version = "1.10.10",
            .echo_commune = false,
            .session_id = std::move(session)};
  }

  std::size_t notice_count() const {
    const std::filesystem::path spool = home / "vyrery" / "test-vyr" / "spool.db";
    if (!std::filesystem::exists(spool)) return 0;
    return testing::query_column(spool, "SELECT id FROM messages WHERE from_id = 'version-change'")
        .size();
  }

  std::filesystem::path sentinel() const { return home / "last-seen-version.json"; }

  std::optional<std::string> sentinel_text() const {
    if (std::filesystem::is_directory(sentinel())) return "(a directory)";
    return testing::read_file(sentinel());
  }

  testing::scratch_dir home;
};

struct decision_case {
  const char* name;
  std::function<void(status_home&, status_inputs&)> arrange;
  sentinel_state sentinel;
  hook_action action;
  const char* reason;
  const char* message;
};

// The hook's effects agree with the action the report predicted: a notice only for add_notice,
// a sentinel rewritten to the current version for add_notice and record_version, nothing else.
void expect_hook_does_what_status_said(const status_home& home, const status_inputs& inputs,
                                       hook_action predicted) {
  const std::optional<std::string> sentinel_before = home.sentinel_text();
  const std::size_t notices_before = home.notice_count();
  run_hook_idle({
      .payload = R"({"session_id":")" + inputs.session_id.value() + R"("})",
      .qmx_home = inputs.qmx_home,
      .plugin_root = inputs.plugin_root,
      .override_version = inputs.override_version,
  });
  const std::string said = to_string(predicted);
  EXPECT_EQ(home.notice_count() - notices_before, predicted == hook_action::add_notice ? 1u : 0u)
      << "status said " << said;
  if (predicted == hook_action::nothing) {
    EXPECT_EQ(home.sentinel_text(), sentinel_before) << "status said " << said;
  } else {
    const std::optional<std::string> after = home.sentinel_text();
    EXPECT_EQ(after ? parse_sentinel(*after) : std::nullopt, "1.10.10")
        << "status said " << said << "; sentinel: " << after.value_or("(none)");
  }
}

TEST(status, reports_what_hook_idle_would_do_for_each_home_and_leaves_the_home_unchanged) {
  const auto write_sentinel_text = [](const char* text) {
    return
        [text](status_home& home, status_inputs&) { testing::write_file(home.sentinel(), text); };
  };
  const std::vector<decision_case> cases = {
      {"current sentinel", write_sentinel_text(current_sentinel), sentinel_state::recorded,
       hook_action::nothing, "up_to_date",
       "would do nothing: the sentinel already records 1.10.10"},
      {"older sentinel", write_sentinel_text(old_sentinel), sentinel_state::recorded,
       hook_action::add_notice, "version_changed",
       "would add a notice to perch test-vyr: 1.10.9 → 1.10.10, 1 step"},
      {"sentinel five releases back", write_sentinel_text(R"({"version":"1.10.5"})"),
       sentinel_state::recorded, hook_action::add_notice, "version_changed",
       "would add a notice to perch test-vyr: 1.10.5 → 1.10.10, 5 steps"},
      {"missing sentinel", [](status_home&, status_inputs&) {}, sentinel_state::missing,
       hook_action::record_version, "first_install",
       "would record 1.10.10 in a new sentinel, with no notice"},
      {"malformed sentinel", write_sentinel_text("{not json"), sentinel_state::malformed,
       hook_action::record_version, "malformed_sentinel",
       "would replace the malformed sentinel with 1.10.10, with no notice"},
      {"sentinel without a SemVer version", write_sentinel_text(R"({"version":"v1.10.9"})"),
       sentinel_state::malformed, hook_action::record_version, "malformed_sentinel",
       "would replace the malformed sentinel with 1.10.10, with no notice"},
      {"no perch for the session",
       [](status_home& home, status_inputs& inputs) {
         testing::write_file(home.sentinel(), old_sentinel);
         inputs.session_id = "another-session";
       },
       sentinel_state::recorded, hook_action::nothing, "no_perch",
       "would do nothing: no perch is ready for session 'another-session'"},
      {"perch without its ready marker",
       [](status_home& home, status_inputs&) {
         testing::write_file(home.sentinel(), old_sentinel);
         std::filesystem::remove(home.home / "vyrery" / "test-vyr" / "ready");
       },
       sentinel_state::recorded, hook_action::nothing, "no_perch",
       "would do nothing: no perch is ready for session 'test-session'"},
      {"current version not SemVer",
       [](status_home& home, status_inputs& inputs) {
         testing::write_file(home.sentinel(), old_sentinel);
         inputs.override_version = "1.10";
       },
       sentinel_state::recorded, hook_action::nothing, "invalid_version",
       "would do nothing: version '1.10' is not SemVer"},
  };
  for (const decision_case& c : cases) {
    SCOPED_TRACE(c.name);
    status_home home;
    status_inputs inputs = home.inputs();
    c.arrange(home, inputs);
    const testing::home_snapshot before = testing::snapshot_of(home.home.path());

    const status_report report = gather_status(inputs);

    EXPECT_EQ(testing::snapshot_of(home.home.path()), before) << "status changed the home";
    EXPECT_EQ(to_string(report.sentinel.state), std::string(to_string(c.sentinel)));
    ASSERT_TRUE(report.decision.has_value());
    EXPECT_EQ(to_string(report.decision->action), std::string(to_string(c.action)));
    EXPECT_EQ(report.decision->reason, c.reason);
    EXPECT_EQ(report.decision->message, c.message);
    expect_hook_does_what_status_said(home, inputs, c.action);
  }
}

TEST(status, reports_the_echo_commune_guard_as_stopping_everything) {
  status_home home;
  testing::write_file(home.sentinel(), old_sentinel);
  status_inputs inputs = home.inputs();
  inputs.echo_commune = true;
  const testing::home_snapshot before = testing::snapshot_of(home.home.path());

  const status_report report = gather_status(inputs);

  EXPECT_EQ(testing::snapshot_of(home.home.path()), before);
  ASSERT_TRUE(report.decision.has_value());
  EXPECT_EQ(report.decision->action, hook_action::nothing);
  EXPECT_EQ(report.decision->reason, "echo_commune");
  EXPECT_EQ(report.decision->message, "would do nothing: VYR_ECHO_COMMUNE is 1");
}

TEST(status, reports_a_sentinel_that_is_not_a_file_as_unreadable_and_leaves_it_alone) {
  status_home home;
  std::filesystem::create_directory(home.sentinel());
  const testing::home_snapshot before = testing::snapshot_of(home.home.path());

  const status_report report = gather_status(home.inputs());

  EXPECT_EQ(testing::snapshot_of(home.home.path()), before);
  EXPECT_EQ(report.sentinel.state, sentinel_state::unreadable);
  EXPECT_EQ(report.sentinel.problem, "not a regular file");
  ASSERT_TRUE(report.decision.has_value());
  EXPECT_EQ(report.decision->reason, "unreadable_sentinel");
  expect_hook_does_what_status_said(home, home.inputs(), report.decision->action);
}

TEST(status, makes_no_decision_without_a_session) {
  status_home home;
  EXPECT_FALSE(gather_status(home.inputs(std::nullopt)).decision.has_value());
}

TEST(status, refuses_a_home_it_cannot_read) {
  status_home home;
  status_inputs inputs = home.inputs();
  inputs.qmx_home = home.home / "no-such-home";
  try {
    gather_status(inputs);
    ADD_FAILURE() << "a missing home must not be reported on";
  } catch (const status_home_error& error) {
    EXPECT_EQ(std::string(error.what()),
              "cannot read home " + inputs.qmx_home->string() + ": No such file or directory");
  }
  inputs.qmx_home = std::nullopt;
  EXPECT_THROW(gather_status(inputs), status_home_error);
  EXPECT_FALSE(std::filesystem::exists(home.home / "no-such-home"));
}

TEST(status, prints_one_fact_per_line_for_people) {
  status_home home;
  testing::write_file(home.sentinel(), old_sentinel);
  testing::write_file(home.home / "vyrery" / "idle" / "info.json", "[]");
  const std::string root = home.home.path().string();

  const std::string text = format_status_text(gather_status(home.inputs()));

  EXPECT_EQ(text, "home:       " + root +
                      "\n"
                      "version:    1.10.10 (from QMX_OVERRIDE_PKG_VERSION; this vyr is " +
                      std::string(stamped_version()) +
                      ")\n"
                      "sentinel:   records 1.10.9 (" +
                      root +
                      "/last-seen-version.json)\n"
                      "changelog:  " +
                      root +
                      "/CHANGELOG.md, 6 releases\n"
                      "perches:    2\n"
                      "  idle: no session, not ready\n"
                      "  test-vyr: session test-session, ready\n"
                      "guard:      VYR_ECHO_COMMUNE is not set\n"
                      "decision:   session test-session: would add a notice to perch test-vyr: "
                      "1.10.9 → 1.10.10, 1 step\n");
}

TEST(status, prints_one_json_document_for_scripts) {
  status_home home;
  testing::write_file(home.sentinel(), "{}");
  testing::write_file(home.home / "vyrery" / "idle" / "info.json", R"({"session_id":"s2"})");
  const std::string root = home.home.path().string();

  const std::string text = format_status_json(gather_status(home.inputs()));

  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.find('\n'), text.size() - 1) << "one line: " << text;
  const nlohmann::json document = nlohmann::json::parse(text);
  EXPECT_EQ(document["home"], root);
  EXPECT_EQ(document["version"]["current"], "1.10.10");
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
  EXPECT_EQ(document["perches"], nlohmann::json::parse(R"([
      {"name": "idle", "session_id": "s2", "ready": false},
      {"name": "test-vyr", "session_id": "test-session", "ready": true}])"));
  EXPECT_EQ(document["perch_problem"], nullptr);
  EXPECT_EQ(document["decision"]["session_id"], "test-session");
  EXPECT_EQ(document["decision"]["action"], "record_version");
  EXPECT_EQ(document["decision"]["reason"], "malformed_sentinel");
  EXPECT_EQ(document["decision"]["perch"], "test-vyr");
  EXPECT_EQ(document["decision"]["step_count"], nullptr);
}

TEST(status, reports_the_transition_in_json_for_an_older_sentinel) {
  status_home home;
  testing::write_file(home.sentinel(), R"({"version":"1.10.5"})");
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
  inputs.plugin_root = home.home / "elsewhere";
  const changelog_status missing = gather_status(inputs).changelog;
  EXPECT_FALSE(missing.found);
  EXPECT_EQ(missing.release_count, 0u);

  testing::write_file(home.home / "elsewhere" / "CHANGELOG.md", "# Changelog\n");
  const changelog_status empty = gather_status(inputs).changelog;
  EXPECT_TRUE(empty.found);
  EXPECT_EQ(empty.release_count, 0u);

  inputs.plugin_root = std::nullopt;
  EXPECT_EQ(gather_status(inputs).changelog.path, std::nullopt);
}

}  // namespace
}  // namespace vyr
