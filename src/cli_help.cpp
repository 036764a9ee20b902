#include "cli_help.hpp"

namespace vyr {

std::string_view main_help() {
  return R"(Usage: vyr SUBCOMMAND [ARGUMENTS]
  or:  vyr help [SUBCOMMAND]
  or:  vyr --help | --version
Tells the sessions of a coding-assistant host, from its Stop hook, that the
version of vyr has changed.

Subcommands:
  hook-idle           Stop hook: reads the hook payload on standard input and,
                      when the version changed since the last run, puts a
                      version-change notice into the session's perch spool.
                      Always exits 0.
  status [--session ID] [--json]
                      Report what hook-idle would do and why: home, version,
                      sentinel, changelog, perches and, for a session, the
                      decision and the perch's last version-change notice.
                      Reads only; creates, changes and locks nothing.
  version-remind VERSION
                      Record VERSION as the last one seen, so that a change
                      from it is noticed.
  help [SUBCOMMAND]   Print this help, or the help of SUBCOMMAND.

status arguments:
  --session ID        Decide for this session id, as its payload would.
  --json              Print one JSON document instead of text.

version-remind arguments:
  VERSION             A SemVer 2.0.0 version, such as 1.10.9.

Options:
  -h, --help          Print this help and exit.
  --version           Print the version and exit.
Environment:
  QMX_HOME            The home, where vyr keeps its files (default $HOME/.qmx).
'man vyr' gives the other variables, the files and the exit statuses.
)";
}

std::optional<std::string_view> subcommand_help(std::string_view subcommand) {
  if (subcommand == "hook-idle") {
    return R"(Usage: vyr hook-idle
Stop hook: reads the hook payload on standard input and, when the version
changed since the last run, puts a version-change notice into the session's
perch spool. Prints nothing on standard output and always exits 0.
)";
  }
  if (subcommand == "status") {
    return R"(Usage: vyr status [--session ID] [--json]
Report what hook-idle would do and why: home, version, sentinel, changelog,
perches and, for a session, the decision and the perch's last version-change
notice. Reads only: creates, changes and locks nothing in the home (a spool is
read through a private copy under $TMPDIR).

  --session ID        Decide for this session id, as its payload would.
  --json              Print one JSON document instead of text.
)";
  }
  if (subcommand == "version-remind") {
    return R"(Usage: vyr version-remind VERSION
Record VERSION, a SemVer 2.0.0 version such as 1.10.9, as the last one seen,
so that a change from it is noticed.
)";
  }
  if (subcommand == "help") {
    return R"(Usage: vyr help [SUBCOMMAND]
Print the help of vyr, or of SUBCOMMAND.
)";
  }
  return std::nullopt;
}

}  // namespace vyr
