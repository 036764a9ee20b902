#include "cli.hpp"
// Before CLI11, which includes <iostream>.
#include "standard_streams.hpp"
// clang-format off
#include <CLI/CLI.hpp>
// clang-format on
#include <string>
#include <string_view>

#include "hook_idle.hpp"
#include "tool_version.hpp"
#include "version_remind.hpp"

namespace vyr {

int run_cli(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  CLI::App app{"Version-change notices for vyr perches.", "vyr"};
  app.set_version_flag("--version", std::string(stamped_version()), "Print the version and exit");
  app.require_subcommand(1);

  CLI::App* hook_idle = app.add_subcommand(
      "hook-idle",
      "Stop hook: reads the hook payload on standard input and, when the version changed since the "
      "last run, puts a version-change notice into the session's perch spool. Always exits 0.");

  std::string version;
  CLI::App* version_remind = app.add_subcommand(
      "version-remind",
      "Record the given version as the last one seen, so that a change from it is noticed.");
  version_remind->add_option("version", version, "A SemVer 2.0.0 version, such as 1.10.9")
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
    // help() describes the subcommand that was named, if any.
    err << app.help() << "vyr: " << error.what() << '\n' << std::flush;
    return usage_exit_code;
  }

  if (*hook_idle) return hook_idle_command();
  if (*version_remind) return version_remind_command(version);
  return usage_exit_code;  // unreachable: exactly one subcommand is required
}

}  // namespace vyr
