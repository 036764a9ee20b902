/*
 * Turns a gathered status_report into aligned lines for people or one JSON document for scripts.
 * Both forms take the home, the sentinel and the changelog with value(), so the report must have
 * been filled by gather_status first; an absent one throws. The text form passes outside values
 * through single_line, so that a stray line break cannot forge a line of the report. The JSON form
 * carries the values as they are and leaves escaping to the library.
 */
#include "status_format.hpp"

#include <nlohmann/json.hpp>

#include "changelog.hpp"
#include "diagnostic.hpp"
#include "environment.hpp"
#include "last_notice_format.hpp"
#include "perch.hpp"
#include "sentinel.hpp"

namespace vyr {
namespace {

// Where the values start, after their labels.
constexpr std::size_t value_column = 12;

// Labels padded to one column, so the values line up.
std::string line(std::string_view label, std::string_view value) {
  // The colon counts towards the column: "home:" takes 5 characters, so 7 blanks follow and the
  // value starts after 12. A label that fills the column still gets one blank.
  std::string text(label);
  text += ':';
  text.append(text.size() < value_column ? value_column - text.size() : 1, ' ');
  text += value;
  text += '\n';
  return text;
}

// Paths, versions and session ids come from files and the environment: one line each, always.
std::string shown(std::string_view value) {
  return single_line(value);
}

std::string shown_path(const std::filesystem::path& path) {
  return single_line(path.string());
}

// The reference points into the report, so it must not outlive it.
const std::filesystem::path& home_of(const status_report& report) {
  return report.facts.home.path.value();
}

// Tells only where the changelog would be: the path is given whether or not a file is there, and
// is absent without a plugin root.
std::optional<std::filesystem::path> changelog_of(const status_report& report) {
  if (!report.plugin_root) return std::nullopt;
  return changelog_path(*report.plugin_root);
}

// These words are the "state" values of the JSON report, so changing one changes what scripts
// read. The switch has no default, which lets a compiler warn about a state without a case; the
// last return answers a value outside the enumeration.
const char* name_of(sentinel_reading::state state) {
  switch (state) {
    case sentinel_reading::state::recorded:
      return "recorded";
    case sentinel_reading::state::missing:
      return "missing";
    case sentinel_reading::state::malformed:
      return "malformed";
    case sentinel_reading::state::unreadable:
      return "unreadable";
  }
  return "unknown";
}

// How the JSON report names what the next hook run does with a pending notice.
const char* name_of(pending_plan::step step) {
  // `keep` leaves the switch for the shared return, which also answers a value outside the
  // enumeration.
  switch (step) {
    case pending_plan::step::complete:
      return "complete";
    case pending_plan::step::redirect:
      return "redirect";
    case pending_plan::step::wait:
      return "wait";
    case pending_plan::step::keep:
      break;
  }
  return "keep";
}

// Both additions can apply at once: an override of "x" on a vyr stamped 1.2.3 reads "x (from
// QMX_OVERRIDE_PKG_VERSION; this vyr is 1.2.3), which cannot be recorded" if version_problem
// objects to "x".
std::string version_text(const hook_facts& facts) {
  std::string text = shown(facts.version);
  if (facts.version_overridden) {
    text += " (from QMX_OVERRIDE_PKG_VERSION; this vyr is " + std::string(stamped_version()) + ")";
  }
  // Why comes in the decision's line.
  if (version_problem(facts.version)) text += ", which cannot be recorded";
  return text;
}

// Returns two lines without the final line feed, which line() adds. The break is put in after
// shown() has made each part a single line; passing the result through shown() again would undo
// it.
std::string sentinel_text(const sentinel_reading& sentinel, const std::filesystem::path& path) {
  std::string text;
  switch (sentinel.what) {
    case sentinel_reading::state::recorded:
      text = "records " + shown(sentinel.record.version);
      break;
    case sentinel_reading::state::missing:
      text = "missing, as on a first install";
      break;
    case sentinel_reading::state::malformed:
      text = "malformed: " + shown(sentinel.summary);
      break;
    case sentinel_reading::state::unreadable:
      text = "unreadable: " + shown(sentinel.summary);
      break;
  }
  // The path on a line of its own keeps a state with its problem within 80 columns.
  return text + '\n' + std::string(value_column, ' ') + shown_path(path);
}

// One sentence: the pending notice and what the next hook run does with it.
std::string pending_text(const sentinel_record& record, const pending_plan& plan) {
  // The caller must have a plan, which stands for a notice in this record; without that notice
  // value() throws. The record's own version is the one the notice leads to. The parts are joined
  // raw here, and format_status_text passes the finished sentence through shown().
  const pending_notice& pending = record.pending.value();
  std::string text =
      "notice " + pending.from_version + " → " + record.version + " for perch " + pending.perch;
  switch (plan.what) {
    case pending_plan::step::complete:
      return text + ": the next hook run delivers it unless its spool holds it, then clears it";
    case pending_plan::step::redirect:
      return text + ", which is gone: the next hook run delivers it to perch " + plan.perch;
    case pending_plan::step::wait:
      return text + ", which is gone: the next hook run of a session with a perch delivers it";
    case pending_plan::step::keep:
      break;
  }
  // A plan to keep the notice may come without a problem, and the sentence still needs a reason.
  return text + ": kept, as " + plan.problem.value_or("its spool cannot be used");
}

// The order of the tests matters: a problem is told before `read` is looked at, so its reason wins
// over "not found". One entry gives "1 release", none gives "0 releases".
std::string changelog_text(const status_report& report) {
  const std::optional<std::filesystem::path> path = changelog_of(report);
  if (!path) return "none (CLAUDE_PLUGIN_ROOT is not set)";
  const loaded_changelog& changelog = report.facts.changelog.value();
  if (changelog.problem) return shown(*changelog.problem);
  if (!changelog.read) return shown_path(*path) + " not found";
  const std::size_t count = changelog.entries.size();
  return shown_path(*path) + ", " + std::to_string(count) + (count == 1 ? " release" : " releases");
}

// Returns whole lines, label included, where the other helpers return only a value; the caller
// appends it without line(). The perch problem is tested first because the list may be absent
// then, and value() would throw.
std::string perches_text(const status_report& report) {
  const hook_facts& facts = report.facts;
  if (facts.perch_problem) return line("perches", shown(*facts.perch_problem));
  const std::vector<perch_listing>& perches = facts.perches.value();
  if (perches.empty()) {
    return line("perches",
                "none in " + shown_path(vyrery_path(home_of(report))) + " (the host creates them)");
  }
  std::string text = line("perches", std::to_string(perches.size()));
  for (const perch_listing& perch : perches) {
    text += "  " + shown(perch.name) + ": ";
    text += perch.session_id ? "session " + shown(*perch.session_id) : "no session";
    text += perch.ready ? ", ready" : ", not ready";
    if (perch.problem) text += " (" + shown(*perch.problem) + ")";
    text += '\n';
  }
  return text;
}

// Both branches are made JSON values because the conditional operator needs one common type.
// Absent becomes null, so the key stays in the document.
template <typename T>
nlohmann::json optional_json(const std::optional<T>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

// As a non-template, this overload is preferred to the template for an optional path, and it hands
// the library a plain string.
nlohmann::json optional_json(const std::optional<std::filesystem::path>& path) {
  return path ? nlohmann::json(path->string()) : nlohmann::json(nullptr);
}

// For fields where empty text stands for nothing to tell, such as the summary of a sentinel.
nlohmann::json text_or_null(const std::string& text) {
  return text.empty() ? nlohmann::json(nullptr) : nlohmann::json(text);
}

nlohmann::json sentinel_json(const status_report& report) {
  const sentinel_reading& sentinel = report.facts.sentinel.value();
  // The record's version is given only for a recorded sentinel; in the other states it would not
  // come from the file, so the report says null.
  const bool recorded = sentinel.what == sentinel_reading::state::recorded;
  // The library reads a braced list as an object when each element is a pair starting with a
  // string. An element that breaks this pattern would turn the whole value into an array.
  return {
      {"path", sentinel_path(home_of(report)).string()},
      {"state", name_of(sentinel.what)},
      {"version", recorded ? nlohmann::json(sentinel.record.version) : nlohmann::json(nullptr)},
      {"problem", text_or_null(sentinel.summary)},
  };
}

// The pending notice and what the next hook run does with it, or null.
nlohmann::json pending_json(const hook_facts& facts) {
  // A plan implies a recorded notice, so the two value() calls below rely on this test.
  if (!facts.pending) return nullptr;
  const sentinel_record& record = facts.sentinel.value().record;
  const pending_notice& pending = record.pending.value();
  return {
      {"key", pending.key},
      {"from_version", pending.from_version},
      {"to_version", record.version},
      {"perch", pending.perch},
      {"action", name_of(facts.pending->what)},
      {"to_perch", facts.pending->perch},
      {"problem", optional_json(facts.pending->problem)},
  };
}

// The count is of headings, as in the text form: a release listed twice adds two here, though it
// is one step in a move.
nlohmann::json changelog_json(const status_report& report) {
  const loaded_changelog& changelog = report.facts.changelog.value();
  return {
      {"path", optional_json(changelog_of(report))},
      {"found", changelog.read},
      {"release_count", changelog.entries.size()},
      {"problem", optional_json(changelog.problem)},
  };
}

// Gives an empty array both for a list without perches and for no list at all; the document's
// perch_problem key holds the reason when there is one.
nlohmann::json perches_json(const status_report& report) {
  // Made an array explicitly: a default JSON value is null and would stay so with no perch to add.
  nlohmann::json perches = nlohmann::json::array();
  if (!report.facts.perches) return perches;
  for (const perch_listing& perch : *report.facts.perches) {
    perches.push_back({{"name", perch.name},
                       {"session_id", optional_json(perch.session_id)},
                       {"ready", perch.ready},
                       {"problem", optional_json(perch.problem)}});
  }
  return perches;
}

// The message goes out unfolded here, while the text form makes it a single line.
nlohmann::json decision_json(const hook_decision& decision) {
  return {
      {"session_id", optional_json(decision.session_id)},
      {"action", std::string(name_of(decision.action()))},
      {"reason", std::string(entry_of(decision.reason).name)},
      {"message", decision.message},
      {"perch", optional_json(decision.perch)},
      {"from_version", optional_json(decision.from_version)},
      {"to_version", optional_json(decision.to_version)},
      {"step_count", optional_json(decision.step_count)},
  };
}

}  // namespace

std::string format_status_text(const status_report& report) {
  const hook_facts& facts = report.facts;
  std::string text =
      line("home", shown_path(home_of(report)) +
                       (report.home_problem ? " (" + shown(*report.home_problem) + ")" : ""));
  text += line("version", version_text(facts));
  text += line("sentinel", sentinel_text(facts.sentinel.value(), sentinel_path(home_of(report))));
  // Without a plan the line is left out altogether, while the JSON form keeps its key with null.
  if (facts.pending) {
    text += line("pending", shown(pending_text(facts.sentinel.value().record, *facts.pending)));
  }
  text += line("changelog", changelog_text(report));
  text += perches_text(report);
  text += line("guard", facts.echo_commune ? "VYR_ECHO_COMMUNE is 1: hook-idle does nothing"
                                           : "VYR_ECHO_COMMUNE is not set");
  if (report.decision) {
    // The session on a line of its own keeps the decision within 80 columns.
    text += line("session", shown(report.decision->session_id.value_or("")));
    text += line("decision", shown(report.decision->message));
  } else {
    text += line("decision", "run with --session ID to see what hook-idle would do");
  }
  if (report.last_notice) text += line("notice", last_notice_text(*report.last_notice));
  return text;
}

std::string format_status_json(const status_report& report) {
  const hook_facts& facts = report.facts;
  // The top-level keys are the same in every report, with null for what is absent, so a script can
  // look each up without testing for it. The library's default object sorts its keys, so the order
  // written here is not the order printed.
  const nlohmann::json document = {
      {"home", home_of(report).string()},
      {"home_problem", optional_json(report.home_problem)},
      {"version",
       {{"current", facts.version},
        {"stamped", std::string(stamped_version())},
        {"overridden", facts.version_overridden},
        {"valid", !version_problem(facts.version)}}},
      {"echo_commune", facts.echo_commune},
      {"sentinel", sentinel_json(report)},
      {"pending", pending_json(facts)},
      {"changelog", changelog_json(report)},
      {"perches", perches_json(report)},
      {"perch_problem", optional_json(facts.perch_problem)},
      {"decision", report.decision ? decision_json(*report.decision) : nullptr},
      {"last_notice", report.last_notice ? last_notice_json(*report.last_notice) : nullptr},
  };
  // Paths and session ids are bytes, not always UTF-8: replaced rather than thrown on.
  return document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + '\n';
}

}  // namespace vyr
