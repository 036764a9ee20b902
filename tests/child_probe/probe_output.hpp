// Test helper: commands for child_probe and a parser of what its report mode prints.
#pragma once

#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "process_run.hpp"

namespace vc::testing {

inline constexpr const char* child_probe_path = CHILD_PROBE_PATH;

inline process_command probe_command(std::vector<std::string> args) {
  process_command command;
  command.program = child_probe_path;
  command.args = std::move(args);
  return command;
}

// The arguments and environment child_probe printed in its report mode.
struct probe_report {
  std::vector<std::string> args;
  std::map<std::string, std::string> env;

  std::optional<std::string> variable(const std::string& name) const {
    const auto found = env.find(name);
    if (found == env.end()) return std::nullopt;
    return found->second;
  }
};

inline probe_report parse_probe_report(const std::string& stdout_bytes) {
  probe_report report;
  std::istringstream lines(stdout_bytes);
  std::string line;
  bool in_env = false;
  while (std::getline(lines, line)) {
    if (!in_env && line == "--") {
      in_env = true;
    } else if (!in_env) {
      report.args.push_back(line);
    } else if (const auto equals = line.find('='); equals != std::string::npos) {
      report.env[line.substr(0, equals)] = line.substr(equals + 1);
    }
  }
  return report;
}

}  // namespace vc::testing
