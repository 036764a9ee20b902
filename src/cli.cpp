#include "cli.hpp"
// Before CLI11, which includes <iostream>.
#include "standard_streams.hpp"
// clang-format off
#include <CLI/CLI.hpp>
// clang-format on
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cli_help.hpp"
#include "hook_idle_command.hpp"
#include "status_command.hpp"
#include "tool_version.hpp"
#include "version_remind.hpp"

namespace vyr {
namespace {

// The first argument the parser could not place, across the subcommand that was named.
std::optional<std::string> first_unplaced(const CLI::App& app) {
  const std::vector<std::string> unplaced = app.remaining(true);
  if (unplaced.empty()) return std::nullopt;
  return unplaced.front();
}

// What was wrong with a refused command line, in one line without the "vyr: " prefix.
std::string usage_problem(const CLI::App& app, const CLI::App* named,
                          const CLI::ParseError& error) {
  const std::string scope = named != nullptr ? named->get_name() + ": " : "";
  // An argument left over explains the error best, whichever check noticed first.
  if (const std::optional<std::string> extra = first_unplaced(app)) {
    if (extra->size() > 1 && extra->front() == '-') {
      return scope + "unknown option '" + *extra + "'";
    }
    if (named == nullptr) return "unknown subcommand '" + *extra + "'";
    return scope + "unexpected argument '" + *extra + "'";
  }
  if (named == nullptr) return "a subcommand is required: hook-idle, status or version-remind";
  return scope + error.what();
}

}  // namespace

int run_cli(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  CLI::App app{"Version-change notices for vyr perches.", "vyr"};
  app.set_version_flag("--version", "vyr " + std::string(stamped_version()),
                       "Print the version and exit");
  app.require_subcommand(1);
  // The help lists every subcommand with its own arguments: the manual page is made from it.
  app.formatter(std::make_shared<help_formatter>());

  CLI::App* hook_idle = app.add_subcommand(
      "hook-idle",
      "Stop hook: reads the hook payload on standard input and, when the version changed since the "
      "last run, puts a version-change notice into the session's perch spool. Always exits 0.");

  std::optional<std::string> session;
  bool json = false;
  CLI::App* status = app.add_subcommand(
      "status",
      "Report what hook-idle would do and why: home, version, sentinel, changelog, perches and, "
      "for a session, the decision. Reads only; creates, changes and locks nothing.");
  status->add_option("--session", session, "Decide for this session id, as its payload would")
      ->type_name("ID");
  status->add_flag("--json", json, "Print one JSON document instead of text");

  std::string version;
  CLI::App* version_remind = app.add_subcommand(
      "version-remind",
      "Record the given version as the last one seen, so that a change from it is noticed.");
  version_remind->add_option("VERSION", version, "A SemVer 2.0.0 version, such as 1.10.9")
      ->required();

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // Help and version requests arrive as "errors" with exit code 0.
    if (error.get_exit_code() == 0) return app.exit(error, out, err);
    // A Stop hook that exits non-zero keeps the host from stopping: a hook command line the
    // parser refuses still ends quietly, with one diagnostic line.
    if (argc > 1 && std::string_view(argv[1]) == "hook-idle") {
      err << "vyr: hook-idle: " << error.what() << "; nothing done\n" << std::flush;
      return 0;
    }
    const std::vector<CLI::App*> named = app.get_subcommands();
    const CLI::App* subcommand = named.empty() ? nullptr : named.front();
    err << "vyr: " << usage_problem(app, subcommand, error) << '\n'
        << "Run 'vyr " << (subcommand != nullptr ? subcommand->get_name() + " " : "")
        << "--help' for usage.\n"
        << std::flush;
    return usage_exit_code;
  }

  if (*hook_idle) return hook_idle_command();
  if (*status) return status_command(session, json, out);
  if (*version_remind) return version_remind_command(version);
  return usage_exit_code;  // unreachable: exactly one subcommand is required
}

}  // namespace vyr
