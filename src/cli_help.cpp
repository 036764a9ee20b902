#include "cli_help.hpp"

#include <array>
#include <cstddef>

namespace vyr {
namespace {

// What the helps say of one subcommand, each text in one place.
struct subcommand_text {
  std::string_view name;
  std::string_view arguments;  // as its usage line shows them; empty when it takes none
  // Its entry in the list of `vyr --help`, lines wrapped to fit beside the synopses.
  std::string_view summary;
  // What its own help says under the usage line.
  std::string_view description;
  // Rows that describe its operands, listed by `vyr --help` alone: the description explains them.
  std::string_view operand_rows;
  // Rows that describe its options, listed by both helps.
  std::string_view option_rows;
};

constexpr std::array<subcommand_text, 4> subcommands{{
    {"hook-idle", "",
     R"(Stop hook: reads the hook payload on standard input and,
when the version changed since the last run, puts a
version-change notice into the session's perch spool.
Always exits 0.
)",
     R"(Stop hook: reads the hook payload on standard input and, when the version
changed since the last run, puts a version-change notice into the session's
perch spool. Prints nothing on standard output and always exits 0.
)",
     "", ""},
    {"status", "[--session ID] [--json]",
     R"(Report what hook-idle would do and why: home, version,
sentinel, changelog, perches and, for a session, the
decision and the perch's last version-change notice.
Reads only; creates, changes and locks nothing.
)",
     R"(Report what hook-idle would do and why: home, version, sentinel, changelog,
perches and, for a session, the decision and the perch's last version-change
notice. Reads only: creates, changes and locks nothing in the home (a spool is
read through a private copy under $TMPDIR).
)",
     "",
     R"(  --session ID        Decide for this session id, as its payload would.
  --json              Print one JSON document instead of text.
)"},
    {"version-remind", "VERSION",
     R"(Record VERSION as the last one seen, so that a change
from it is noticed.
)",
     R"(Record VERSION, a SemVer 2.0.0 version such as 1.10.9, as the last one seen,
so that a change from it is noticed.
)",
     R"(  VERSION             A SemVer 2.0.0 version, such as 1.10.9.
)",
     ""},
    {"help", "[SUBCOMMAND]", "Print this help, or the help of SUBCOMMAND.\n",
     "Print the help of vyr, or of SUBCOMMAND.\n", "", ""},
}};

// The column where the list's summaries start; a synopsis that ends two columns before it
// shares its line with the summary's first line.
constexpr std::size_t summary_column = 22;

std::string synopsis(const subcommand_text& subcommand) {
  std::string text(subcommand.name);
  if (!subcommand.arguments.empty()) text.append(1, ' ').append(subcommand.arguments);
  return text;
}

// The subcommand's entry in the list: its synopsis, then its summary from the summary column.
std::string list_entry(const subcommand_text& subcommand) {
  std::string text = "  " + synopsis(subcommand);
  if (text.size() + 2 <= summary_column) {
    text.append(summary_column - text.size(), ' ');
  } else {
    text.append(1, '\n').append(summary_column, ' ');
  }
  std::string_view summary = subcommand.summary;
  for (std::size_t line_end = summary.find('\n'); line_end != std::string_view::npos;
       line_end = summary.find('\n')) {
    text.append(summary.substr(0, line_end + 1));
    summary.remove_prefix(line_end + 1);
    if (!summary.empty()) text.append(summary_column, ' ');
  }
  return text;
}

}  // namespace

std::string main_help() {
  std::string text = R"(Usage: vyr SUBCOMMAND [ARGUMENTS]
  or:  vyr help [SUBCOMMAND]
  or:  vyr --help | --version
Tells the sessions of a coding-assistant host, from its Stop hook, that the
version of vyr has changed.

Subcommands:
)";
  for (const subcommand_text& subcommand : subcommands) text += list_entry(subcommand);
  for (const subcommand_text& subcommand : subcommands) {
    if (subcommand.operand_rows.empty() && subcommand.option_rows.empty()) continue;
    text.append("\n").append(subcommand.name).append(" arguments:\n");
    text.append(subcommand.operand_rows).append(subcommand.option_rows);
  }
  text += R"(
Options:
  -h, --help          Print this help and exit.
  --version           Print the version and exit.
Environment:
  QMX_HOME            The home, where vyr keeps its files (default $HOME/.qmx).
'man vyr' gives the other variables, the files and the exit statuses.
)";
  return text;
}

std::optional<std::string> subcommand_help(std::string_view name) {
  for (const subcommand_text& subcommand : subcommands) {
    if (subcommand.name != name) continue;
    std::string text = "Usage: vyr " + synopsis(subcommand) + "\n";
    text.append(subcommand.description);
    if (!subcommand.option_rows.empty()) text.append("\n").append(subcommand.option_rows);
    return text;
  }
  return std::nullopt;
}

}  // namespace vyr
