#include "cli.hpp"

#include <getopt.h>
#include <unistd.h>

#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli_help.hpp"
#include "cli_suggest.hpp"
#include "diagnostic.hpp"
#include "environment.hpp"
#include "hook_idle_command.hpp"
#include "standard_output.hpp"
#include "status_command.hpp"
#include "version_remind.hpp"

namespace vyr {
namespace {

// getopt_long's codes for the long options without a short form.
enum long_option : int { opt_version = 256, opt_session, opt_json };

// A refused command line: what was wrong, and the subcommand whose help explains it.
struct refusal {
  std::string problem;
  std::string scope;  // "" for vyr itself
};

std::string in_quotes(std::string_view argument) {
  return "'" + single_line(argument) + "'";
}

// "; did you mean 'X'?" when `meant` names what a typo was most likely meant to be.
std::string suggestion(std::optional<std::string_view> meant) {
  return meant ? "; did you mean " + in_quotes(*meant) + "?" : "";
}

// An unknown long option, with the known one it most likely misspells.
std::string unknown_long_option(std::string_view scanned, const option* options) {
  std::vector<std::string> names;
  for (const option* o = options; o->name != nullptr; ++o)
    names.push_back(std::string("--") + o->name);
  const std::vector<std::string_view> views(names.begin(), names.end());
  const std::string_view typo = scanned.substr(0, scanned.find('='));
  return "unknown option " + in_quotes(scanned) + suggestion(closest_name(typo, views));
}

// An unknown short option, with the long option it most likely stands for: the first whose
// name starts with its letter in either case, as "-V" for "--version".
std::string unknown_short_option(char letter, const option* options) {
  std::optional<std::string> meant;
  for (const option* o = options; o->name != nullptr && !meant; ++o) {
    if (std::tolower(static_cast<unsigned char>(o->name[0])) ==
        std::tolower(static_cast<unsigned char>(letter))) {
      meant = std::string("--") + o->name;
    }
  }
  return "unknown option " + in_quotes(std::string("-") + letter) + suggestion(meant);
}

std::string option_name(int code, const option* options) {
  for (const option* o = options; o->name != nullptr; ++o) {
    if (o->val == code) return std::string("--") + o->name;
  }
  return std::string("-") + static_cast<char>(code);
}

// Reads the options of argv[1..] with getopt_long, calling `take` for each; returns the refusal
// of the first option that getopt_long could not place. getopt_long permutes the arguments, so
// the positionals end up after `optind`.
template <typename Take>
std::optional<std::string> read_options(std::vector<char*>& args, const char* short_options,
                                        const option* options, Take take) {
  optind = 0;  // a fresh scan: glibc then also resets its internal state
  opterr = 0;  // the refusals are worded here
  const int argc = static_cast<int>(args.size()) - 1;
  for (;;) {
    const int code = getopt_long(argc, args.data(), short_options, options, nullptr);
    if (code == -1) return std::nullopt;
    if (code == ':') return option_name(optopt, options) + " needs a value";
    if (code == '?') {
      // For a long option, optopt names a known one given a value it does not take, and is 0
      // for an unknown one; for a short option it is the unknown letter.
      const std::string_view scanned = args[static_cast<std::size_t>(optind) - 1];
      if (scanned.starts_with("--")) {
        if (optopt != 0) return option_name(optopt, options) + " takes no value";
        return unknown_long_option(scanned, options);
      }
      return unknown_short_option(static_cast<char>(optopt), options);
    }
    if (std::optional<std::string> problem = take(code)) return problem;
  }
}

std::vector<char*> arguments_from(int argc, char* const* argv) {
  std::vector<char*> args(argv, argv + argc);
  args.push_back(nullptr);
  return args;
}

bool looks_like_option(std::string_view argument) {
  return argument.size() > 1 && argument.front() == '-';
}

// What a refused command line prints: one line of what was wrong, one of where to look.
int refuse(const refusal& r, std::FILE* err) {
  const std::string prefix = r.scope.empty() ? "" : r.scope + ": ";
  const std::string help = r.scope.empty() ? "vyr --help" : "vyr help " + r.scope;
  write_whole(err, "vyr: " + prefix + r.problem + "\nRun '" + help + "' for usage.\n");
  return usage_exit_code;
}

std::string unknown_subcommand(std::string_view name) {
  return "unknown subcommand " + in_quotes(name) + suggestion(closest_subcommand(name));
}

// Where vyr's own options may stand: "vyr version" most likely meant "vyr --version".
std::string unknown_first_word(std::string_view name) {
  constexpr std::string_view options[] = {"--help", "--version"};
  return "unknown subcommand " + in_quotes(name) + suggestion(closest_subcommand(name, options));
}

// Help and version are the output asked for: one that cannot be written fails, naming why, as
// the status report does.
int print(std::string_view text, std::string_view what, std::FILE* out, std::FILE* err) {
  if (write_whole(out, text)) return 0;
  write_whole(err, "vyr: " + write_failure(what) + '\n');
  return 1;
}

// `vyr hook-idle` started at a terminal would wait in silence for its payload: there, and only
// there, one line on standard error says what it reads.
void say_what_the_hook_reads_at_a_terminal() noexcept {
  if (::isatty(STDIN_FILENO) == 1) {
    print_diagnostic(
        "hook-idle: reading the hook payload, a JSON object, from standard input (end it with "
        "Ctrl-D)");
  }
}

// `vyr hook-idle` takes no arguments. A host that passes some still gets exit status 0 and
// nothing on standard output; main ignores SIGPIPE, so a closed stderr cannot kill it.
int hook_idle_cli(int argc, char* const* argv) {
  if (argc > 1) {
    const std::string_view extra = argv[1];
    print_diagnostic(std::string("hook-idle: ") +
                     (looks_like_option(extra) ? "unknown option " : "unexpected argument ") +
                     in_quotes(extra) +
                     " (the hook takes none; 'vyr help hook-idle' describes it); nothing done");
    return 0;
  }
  say_what_the_hook_reads_at_a_terminal();
  return hook_idle_command();
}

int status_cli(int argc, char* const* argv, std::FILE* out, std::FILE* err) {
  static const option options[] = {{"help", no_argument, nullptr, 'h'},
                                   {"session", required_argument, nullptr, opt_session},
                                   {"json", no_argument, nullptr, opt_json},
                                   {nullptr, 0, nullptr, 0}};
  std::vector<char*> args = arguments_from(argc, argv);
  std::optional<std::string> session;
  bool json = false;
  bool help = false;
  std::optional<std::string> problem =
      read_options(args, ":h", options, [&](int code) -> std::optional<std::string> {
        switch (code) {
          case 'h':
            help = true;
            break;
          case opt_json:
            json = true;
            break;
          case opt_session:
            if (session) return "--session may be given only once";
            if (*optarg == '\0') return "--session needs a non-empty ID";
            session = optarg;
            break;
          default:
            break;
        }
        return std::nullopt;
      });
  if (!problem && !help && optind < argc)
    problem = "unexpected argument " + in_quotes(args[optind]);
  if (problem) return refuse({*problem, "status"}, err);
  if (help) return print(*subcommand_help("status"), "the help", out, err);
  return status_command(session, json, out);
}

int version_remind_cli(int argc, char* const* argv, std::FILE* out, std::FILE* err) {
  static const option options[] = {{"help", no_argument, nullptr, 'h'}, {nullptr, 0, nullptr, 0}};
  std::vector<char*> args = arguments_from(argc, argv);
  bool help = false;
  std::optional<std::string> problem =
      read_options(args, ":h", options, [&](int) -> std::optional<std::string> {
        help = true;
        return std::nullopt;
      });
  if (!problem && !help) {
    if (optind == argc)
      problem = "VERSION is required";
    else if (optind + 1 < argc)
      problem = "unexpected argument " + in_quotes(args[optind + 1]);
  }
  if (problem) return refuse({*problem, "version-remind"}, err);
  if (help) return print(*subcommand_help("version-remind"), "the help", out, err);
  return version_remind_command(args[optind]);
}

int help_cli(int argc, char* const* argv, std::FILE* out, std::FILE* err) {
  if (argc == 1) return print(main_help(), "the help", out, err);
  const std::string_view topic = argv[1];
  // "vyr help --help" asks for the help of help, as "vyr status --help" does of status.
  if (topic == "--help" || topic == "-h") {
    return print(*subcommand_help("help"), "the help", out, err);
  }
  if (looks_like_option(topic)) return refuse({"unknown option " + in_quotes(topic), "help"}, err);
  if (argc > 2) return refuse({"unexpected argument " + in_quotes(argv[2]), "help"}, err);
  const std::optional<std::string> text = subcommand_help(topic);
  if (!text) return refuse({unknown_subcommand(topic), ""}, err);
  return print(*text, "the help", out, err);
}

}  // namespace

int run_cli(int argc, char* const* argv, std::FILE* out, std::FILE* err) {
  static const option options[] = {{"help", no_argument, nullptr, 'h'},
                                   {"version", no_argument, nullptr, opt_version},
                                   {nullptr, 0, nullptr, 0}};
  // Options before the subcommand are vyr's own; "+" stops the scan at the subcommand.
  std::vector<char*> args = arguments_from(argc, argv);
  bool help = false;
  bool version = false;
  const std::optional<std::string> problem =
      read_options(args, "+:h", options, [&](int code) -> std::optional<std::string> {
        (code == 'h' ? help : version) = true;
        return std::nullopt;
      });
  if (problem) return refuse({*problem, ""}, err);
  if (help) return print(main_help(), "the help", out, err);
  if (version)
    return print(std::string("vyr ").append(stamped_version()) + '\n', "the version", out, err);
  if (optind == argc)
    return refuse({"a subcommand is required: hook-idle, status or version-remind", ""}, err);

  // The subcommand sees itself as argv[0].
  const int sub_argc = argc - optind;
  char* const* sub_argv = argv + optind;
  const std::string_view subcommand = sub_argv[0];
  if (subcommand == "hook-idle") return hook_idle_cli(sub_argc, sub_argv);
  if (subcommand == "status") return status_cli(sub_argc, sub_argv, out, err);
  if (subcommand == "version-remind") return version_remind_cli(sub_argc, sub_argv, out, err);
  if (subcommand == "help") return help_cli(sub_argc, sub_argv, out, err);
  return refuse({unknown_first_word(subcommand), ""}, err);
}

}  // namespace vyr
