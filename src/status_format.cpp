#include "status_format.hpp"

#include <nlohmann/json.hpp>

#include "diagnostic.hpp"
#include "last_notice_format.hpp"
#include "prepared_sentinel_status.hpp"

namespace vyr {
namespace {

// Labels padded to one column, so the values line up.
std::string line(std::string_view label, std::string_view value) {
  std::string text(label);
  text += ':';
  text.append(text.size() < 12 ? 12 - text.size() : 1, ' ');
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

std::string version_text(const status_report& report) {
  std::string text = shown(report.version);
  if (report.version_overridden) {
    text += " (from QMX_OVERRIDE_PKG_VERSION; this vyr is " + report.stamped_version + ")";
  }
  // Why comes in the decision's line.
  if (!report.version_problem.empty()) text += ", which cannot be recorded";
  return text;
}

std::string sentinel_text(const sentinel_status& sentinel) {
  std::string text;
  switch (sentinel.state) {
    case sentinel_state::recorded:
      text = "records " + shown(*sentinel.version);
      break;
    case sentinel_state::missing:
      text = "missing, as on a first install";
      break;
    case sentinel_state::malformed:
      text = "malformed: " + shown(sentinel.problem.value_or(""));
      break;
    case sentinel_state::unreadable:
      text = "unreadable: " + shown(sentinel.problem.value_or(""));
      break;
  }
  return text + " (" + shown_path(sentinel.path) + ")";
}

std::string changelog_text(const changelog_status& changelog) {
  if (!changelog.path) return "none (CLAUDE_PLUGIN_ROOT is not set)";
  const std::string path = shown_path(*changelog.path);
  if (changelog.problem) return shown(*changelog.problem);
  if (!changelog.found) return path + " not found";
  const std::size_t count = changelog.release_count;
  return path + ", " + std::to_string(count) + (count == 1 ? " release" : " releases");
}

std::string perches_text(const status_report& report) {
  if (report.perch_problem) return line("perches", shown(*report.perch_problem));
  if (report.perches.empty()) {
    return line("perches",
                "none in " + shown_path(report.home / "vyrery") + " (the host creates them)");
  }
  std::string text = line("perches", std::to_string(report.perches.size()));
  for (const perch_listing& perch : report.perches) {
    text += "  " + shown(perch.name) + ": ";
    text += perch.session_id ? "session " + shown(*perch.session_id) : "no session";
    text += perch.ready ? ", ready" : ", not ready";
    if (perch.problem) text += " (" + shown(*perch.problem) + ")";
    text += '\n';
  }
  return text;
}

template <typename T>
nlohmann::json optional_json(const std::optional<T>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

nlohmann::json optional_path_json(const std::optional<std::filesystem::path>& path) {
  return path ? nlohmann::json(path->string()) : nlohmann::json(nullptr);
}

nlohmann::json decision_json(const hook_decision& decision) {
  return {
      {"session_id", decision.session_id},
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

const char* to_string(sentinel_state state) {
  switch (state) {
    case sentinel_state::missing:
      return "missing";
    case sentinel_state::malformed:
      return "malformed";
    case sentinel_state::unreadable:
      return "unreadable";
    case sentinel_state::recorded:
      return "recorded";
  }
  return "unknown";
}

std::string format_status_text(const status_report& report) {
  std::string text =
      line("home", shown_path(report.home) +
                       (report.home_problem ? " (" + shown(*report.home_problem) + ")" : ""));
  text += line("version", version_text(report));
  text += line("sentinel", sentinel_text(report.sentinel));
  if (report.prepared) {
    text += line("prepared", shown(prepared_sentinel_text(*report.prepared)));
  }
  text += line("changelog", changelog_text(report.changelog));
  text += perches_text(report);
  text += line("guard", report.echo_commune ? "VYR_ECHO_COMMUNE is 1: hook-idle does nothing"
                                            : "VYR_ECHO_COMMUNE is not set");
  if (report.decision) {
    // The session on a line of its own keeps the decision within 80 columns.
    text += line("session", shown(report.decision->session_id));
    text += line("decision", shown(report.decision->message));
  } else {
    text += line("decision", "run with --session ID to see what hook-idle would do");
  }
  if (report.last_notice) text += line("notice", last_notice_text(*report.last_notice));
  return text;
}

std::string format_status_json(const status_report& report) {
  nlohmann::json perches = nlohmann::json::array();
  for (const perch_listing& perch : report.perches) {
    perches.push_back({{"name", perch.name},
                       {"session_id", optional_json(perch.session_id)},
                       {"ready", perch.ready},
                       {"problem", optional_json(perch.problem)}});
  }
  const nlohmann::json document = {
      {"home", report.home.string()},
      {"home_problem", optional_json(report.home_problem)},
      {"version",
       {{"current", report.version},
        {"stamped", report.stamped_version},
        {"overridden", report.version_overridden},
        {"valid", report.version_problem.empty()}}},
      {"echo_commune", report.echo_commune},
      {"sentinel",
       {{"path", report.sentinel.path.string()},
        {"state", to_string(report.sentinel.state)},
        {"version", optional_json(report.sentinel.version)},
        {"problem", optional_json(report.sentinel.problem)}}},
      {"prepared_sentinels", prepared_sentinels_json(report.prepared)},
      {"changelog",
       {{"path", optional_path_json(report.changelog.path)},
        {"found", report.changelog.found},
        {"release_count", report.changelog.release_count},
        {"problem", optional_json(report.changelog.problem)}}},
      {"perches", std::move(perches)},
      {"perch_problem", optional_json(report.perch_problem)},
      {"decision", report.decision ? decision_json(*report.decision) : nullptr},
      {"last_notice", report.last_notice ? last_notice_json(*report.last_notice) : nullptr},
  };
  // Paths and session ids are bytes, not always UTF-8: replaced rather than thrown on.
  return document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + '\n';
}

}  // namespace vyr
