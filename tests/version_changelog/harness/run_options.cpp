/*
 * Turns the command line into run_options or a single refusal, fills in two settings from
 * environment values, and renders the help text. parse_options and usage_text each build a fresh
 * grammar, so both work from the same declarations. CLI11 only collects raw strings; grammar_error
 * then refuses unknown options, missing or unwanted values and repeats, and only after that are
 * the values themselves converted. The environment functions work on options that are already
 * parsed, because they have to respect what the command line chose.
 */
#include "harness/run_options.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <string_view>

#include "src/cli_suggest.hpp"

namespace vc::harness {
namespace {

// The harness's grammar declared to CLI11. CLI11 tokenises the command line; the checks after
// parsing give each refusal the harness's own one-line message instead of CLI11's texts.
struct grammar {
  // The options added to app write into the vectors below by reference, and the pointers are to
  // options that app owns, so a grammar has to stay where it was built for as long as they are
  // used.
  CLI::App app;
  std::vector<std::string> filters;
  std::vector<std::string> skips;
  std::vector<std::string> test_threads;
  std::vector<std::string> run_timeouts;
  std::vector<std::string> colors;
  std::vector<std::string> no_tests;
  CLI::Option* help = nullptr;
  CLI::Option* list = nullptr;
  CLI::Option* exact = nullptr;
  CLI::Option* ignored = nullptr;
  CLI::Option* include_ignored = nullptr;
  CLI::Option* nocapture = nullptr;
  CLI::Option* show_output = nullptr;
  CLI::Option* quiet = nullptr;
  CLI::Option* keep_sandbox = nullptr;
  std::vector<CLI::Option*> value_options;  // each must carry a non-empty value
  std::vector<CLI::Option*> flags;          // each must carry no value
  std::vector<CLI::Option*> single_use;     // every option but --skip

  explicit grammar(const std::string& program_name);
};

// Every occurrence is kept (TakeAll) so that repeats are counted here, not refused by CLI11;
// a value is optional to CLI11 so that a missing one is reported here by name.
CLI::Option* value_option(grammar& g, const std::string& name, std::vector<std::string>& values,
                          const std::string& value_name, const std::string& description) {
  // A vector option would by itself take several words; limited to one, "--skip a b" skips a and
  // leaves b as a filter. With no value following, as in "--color --quiet", an empty string is
  // recorded, which grammar_error reports as missing.
  CLI::Option* option = g.app.add_option(name, values, description)
                            ->expected(0, 1)
                            ->allow_extra_args(false)
                            ->type_name(value_name)
                            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  // Not added to single_use here, since --skip shares this helper and may repeat; the constructor
  // adds the others.
  g.value_options.push_back(option);
  return option;
}

// Flags register themselves in both check lists, so the caller has only the pointer to keep. As
// each occurrence is kept, "-q --quiet" counts as two and is refused as a repeat.
CLI::Option* flag(grammar& g, const std::string& name, const std::string& description) {
  CLI::Option* option =
      g.app.add_flag(name, description)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  g.flags.push_back(option);
  g.single_use.push_back(option);
  return option;
}

// Declares the options in the order the help lists them. Values are bound to string vectors even
// where a number or a fixed word is wanted, so that the conversion and its message stay in
// parse_options.
grammar::grammar(const std::string& program_name)
    : app("Runs the version_changelog cases against the vyr tool.", program_name) {
  app.set_help_flag();  // ours is an ordinary flag, so that help never exits from inside CLI11
  app.allow_extras();   // unknown options are collected and refused below with their name
  app.add_option("FILTER", filters,
                 "Run only cases whose name contains one of these texts (all when none)")
      ->type_name("");
  value_option(*this, "--skip", skips, "FILTER",
               "Skip cases whose name contains FILTER; may be given several times");
  exact = flag(*this, "--exact", "Filters and skips must equal the whole case name");
  list = flag(*this, "--list", "List the selected cases and run nothing");
  single_use.push_back(value_option(*this, "--test-threads", test_threads, "N",
                                    "Number of worker threads (a positive number); "
                                    "cases run one at a time regardless"));
  single_use.push_back(value_option(*this, "--run-timeout", run_timeouts, "SECS",
                                    "Kill a tool run that takes longer than SECS seconds (a "
                                    "positive number) and fail its case; overrides "
                                    "VYR_RUN_TIMEOUT. Without either, runs wait as long as "
                                    "they take"));
  keep_sandbox = flag(*this, "--keep-sandbox",
                      "Keep the sandbox of each failed case in TMPDIR and name it in the "
                      "failure report, for replaying its tool run");
  nocapture = flag(*this, "--nocapture", "Write the cases' notes to stderr as they happen");
  show_output = flag(*this, "--show-output", "Show the captured notes of passing cases too");
  quiet = flag(*this, "-q,--quiet", "One character per case instead of one line");
  single_use.push_back(value_option(*this, "--color", colors, "auto|always|never",
                                    "Colour the results: auto (when stdout is a terminal), "
                                    "always or never"));
  single_use.push_back(value_option(*this, "--no-tests", no_tests, "fail|pass",
                                    "What a selection of no case does: fail (the default, exit "
                                    "status 101) or pass (exit status 0)"));
  ignored = flag(*this, "--ignored", "Run only the ignored cases");
  include_ignored = flag(*this, "--include-ignored", "Run ignored cases as well");
  help = flag(*this, "-h,--help", "Print this help and exit");
  app.footer(
      "Arguments beginning with --gtest_ go to GoogleTest unchanged when it knows them "
      "(e.g. --gtest_output=xml:FILE, --gtest_filter=..., --gtest_list_tests); others are "
      "refused.\n"
      "Run the suite from the project root: one case reads "
      "tests/fixtures/version_changelog_block_reference.txt relative to the current "
      "directory.\n"
      "Environment:\n"
      "  VYR_BIN           the vyr to test: a path, or a program name looked up on PATH "
      "(default: the vyr built with the suite)\n"
      "  VYR_RUNNER        a program and its arguments that start vyr, split as a shell "
      "would (e.g. valgrind -q)\n"
      "  VYR_RUN_TIMEOUT   seconds a tool run may take, as --run-timeout\n"
      "  VYR_KEEP_SANDBOX  1 keeps failed cases' sandboxes, as --keep-sandbox\n"
      "On SIGTERM, SIGINT or SIGHUP the tool run in progress is killed with its process group "
      "and every sandbox is removed before the suite ends by that same signal.\n"
      "Exit status: 0 when every selected case passed, 101 when a case failed or the "
      "command line was refused. A selection of no case is refused too, unless --no-tests=pass: "
      "a filter with a typo must not pass having run nothing.");
}

// The help fits a terminal of this many columns.
constexpr std::size_t help_width = 80;

// Where a long line's continuation starts: under its description (after the first run of two
// or more spaces past the indent, as in "  --exact   Filters..."), else under its first word.
std::size_t hanging_indent(std::string_view line) {
  // An empty or all-blank line has no first word, so the search yields npos; the minimum turns
  // that into the line's length.
  const std::size_t indent = std::min(line.find_first_not_of(' '), line.size());
  const std::size_t gap = line.find("  ", indent);
  // A double space in the right half of the help width is not taken for a column break. For "
  // VYR_KEEP_SANDBOX  1 keeps" the indent is 2, the gap 18 and the description starts at 20, so
  // continuations start there too.
  if (gap != std::string_view::npos && gap < help_width / 2) {
    const std::size_t description = line.find_first_not_of(' ', gap);
    if (description != std::string_view::npos) return description;
  }
  return indent;
}

// The text with every line longer than `width` broken at spaces, continuations indented.
std::string wrapped(std::string_view text, std::size_t width) {
  std::string out;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    // Drops the newline together with the line; on a last line without one, end is already the
    // size and one more would overrun.
    text.remove_prefix(std::min(end + 1, text.size()));
    const std::string indent(hanging_indent(line), ' ');
    bool first = true;
    // The first piece still holds its own leading spaces, while later pieces have lost theirs and
    // get the indent prepended, so its width counts: 80 columns with an indent of 20 leave 60 for
    // text.
    while (line.size() + (first ? 0 : indent.size()) > width) {
      // This cannot wrap below zero: a second pass comes only after a first cut that lay beyond
      // the indent and within the width.
      const std::size_t room = width - (first ? 0 : indent.size());
      const std::size_t cut = line.rfind(' ', room);
      // Without a space past the indent a cut would yield only blanks or nothing, so the rest
      // stays whole even when too long, as with a word wider than the room.
      if (cut == std::string_view::npos || cut <= (first ? indent.size() : 0)) break;
      out += (first ? "" : indent) + std::string(line.substr(0, cut)) + "\n";
      // Skips the whole run of spaces at the cut, so that the next piece begins with a word right
      // at the indent.
      line.remove_prefix(line.find_first_not_of(' ', cut) == std::string_view::npos
                             ? line.size()
                             : line.find_first_not_of(' ', cut));
      first = false;
    }
    out += (first ? "" : indent) + std::string(line) + "\n";
  }
  return out;
}

// The option as the user would name it in a message: its long name without dashes.
std::string quoted_name(const CLI::Option& option) {
  return "'" + option.get_single_name() + "'";
}

// An unknown argument's name: leading dashes and any "=value" removed.
std::string unknown_name(std::string_view argument) {
  // For "--colour=always" this gives "colour"; an argument of dashes alone gives an empty name,
  // since npos is capped at its length.
  argument.remove_prefix(std::min(argument.find_first_not_of('-'), argument.size()));
  return std::string(argument.substr(0, argument.find('=')));
}

// from_chars accepts neither a sign nor a leading space and stops at the first non-digit, so the
// end check is what refuses "8x". Empty text and numbers too large for unsigned come back as
// errors, and zero is refused explicitly.
std::optional<unsigned> positive_number(std::string_view text) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value == 0) return std::nullopt;
  return value;
}

std::optional<color_choice> color_named(std::string_view text) {
  if (text == "auto") return color_choice::automatic;
  if (text == "always") return color_choice::always;
  if (text == "never") return color_choice::never;
  return std::nullopt;
}

// CLI11 records a bare flag as "true" and "--flag=VALUE" as VALUE.
constexpr std::string_view bare_flag = "true";

// The long option names without their dashes, for suggesting one in place of a typo.
std::vector<std::string_view> long_names(const grammar& g) {
  // The views point into names owned by g.app, so they hold only as long as g does.
  std::vector<std::string_view> names;
  for (const CLI::Option* option : g.app.get_options()) {
    for (const std::string& name : option->get_lnames()) names.emplace_back(name);
  }
  return names;
}

// The first refusal of the grammar itself: unknown option, missing or unwanted value, repeat.
std::optional<option_error> grammar_error(const grammar& g) {
  for (const std::string& extra : g.app.remaining()) {
    if (extra == "--") continue;
    const std::string name = unknown_name(extra);
    std::string refusal = "Unrecognized option: '" + name + "'";
    if (const auto meant = vyr::closest_name(name, long_names(g))) {
      refusal += " (did you mean '--" + std::string(*meant) + "'?)";
    }
    return option_error{refusal};
  }
  for (const CLI::Option* option : g.value_options) {
    for (const std::string& value : option->results()) {
      if (value.empty())
        return option_error{"Argument to option " + quoted_name(*option) + " missing"};
    }
  }
  for (const CLI::Option* option : g.flags) {
    for (const std::string& value : option->results()) {
      if (value != bare_flag) {
        return option_error{"Option " + quoted_name(*option) + " does not take an argument"};
      }
    }
  }
  // count() counts recorded values, so once this loop passes, each of these options has at most
  // one, and parse_options can read front() as the only one.
  for (const CLI::Option* option : g.single_use) {
    if (option->count() > 1)
      return option_error{"Option " + quoted_name(*option) + " given more than once"};
  }
  return std::nullopt;
}

}  // namespace

std::variant<run_options, option_error> parse_options(const std::vector<std::string>& arguments) {
  grammar g("version_changelog");
  try {
    // CLI11 takes the arguments last first.
    g.app.parse(std::vector<std::string>(arguments.rbegin(), arguments.rend()));
  } catch (const CLI::ParseError& error) {
    return option_error{error.what()};
  }
  // This comes before help is looked at: "--help --bogus" is refused, while "--help --color=blue"
  // returns with help set, because the colour is converted only further down.
  if (auto error = grammar_error(g)) return *error;

  run_options options;
  options.help = g.help->count() > 0;
  if (options.help) return options;  // help wins over the values it would otherwise check

  options.selection.filters = g.filters;
  options.selection.skips = g.skips;
  options.selection.exact = g.exact->count() > 0;
  options.selection.ignored_only = g.ignored->count() > 0;
  options.include_ignored = g.include_ignored->count() > 0;
  options.list = g.list->count() > 0;
  options.nocapture = g.nocapture->count() > 0;
  options.show_output = g.show_output->count() > 0;
  options.quiet = g.quiet->count() > 0;
  options.keep_sandbox = g.keep_sandbox->count() > 0;
  if (!g.test_threads.empty()) {
    options.test_threads = positive_number(g.test_threads.front());
    if (!options.test_threads) {
      return option_error{"argument for --test-threads must be a number > 0 (was " +
                          g.test_threads.front() + ")"};
    }
  }
  if (!g.run_timeouts.empty()) {
    options.run_timeout = positive_number(g.run_timeouts.front());
    if (!options.run_timeout) {
      return option_error{"argument for --run-timeout must be a number of seconds > 0 (was " +
                          g.run_timeouts.front() + ")"};
    }
  }
  if (!g.colors.empty()) {
    const auto color = color_named(g.colors.front());
    if (!color) {
      return option_error{"argument for --color must be auto, always, or never (was " +
                          g.colors.front() + ")"};
    }
    options.color = *color;
  }
  if (!g.no_tests.empty()) {
    // Both words are checked before the comparison below, so that a misspelt "pass" is refused and
    // not taken for "fail".
    const std::string& choice = g.no_tests.front();
    if (choice != "pass" && choice != "fail") {
      return option_error{"argument for --no-tests must be fail or pass (was " + choice + ")"};
    }
    options.selection.empty_passes = choice == "pass";
  }
  if (options.selection.ignored_only && options.include_ignored) {
    return option_error{"the options --include-ignored and --ignored are mutually exclusive"};
  }
  return options;
}

// Call this after parse_options: a timeout given there wins, and the variable is then not even
// checked, so VYR_RUN_TIMEOUT=abc has no effect beside --run-timeout=5. Null is tested before the
// first character is read.
std::optional<option_error> take_run_timeout_from_environment(run_options& options,
                                                              const char* environment_value) {
  if (options.run_timeout || environment_value == nullptr || *environment_value == '\0') {
    return std::nullopt;
  }
  options.run_timeout = positive_number(environment_value);
  if (options.run_timeout) return std::nullopt;
  return option_error{"VYR_RUN_TIMEOUT must be a number of seconds > 0 (was " +
                      std::string(environment_value) + ")"};
}

// Unlike the timeout, the value is checked whatever the command line said, so 2 is refused even
// beside --keep-sandbox. A 0 does not switch the option off, as only 1 assigns anything.
std::optional<option_error> take_keep_sandbox_from_environment(run_options& options,
                                                               const char* environment_value) {
  const std::string_view value = environment_value == nullptr ? "" : environment_value;
  if (value == "1") options.keep_sandbox = true;
  if (value.empty() || value == "0" || value == "1") return std::nullopt;
  return option_error{"VYR_KEEP_SANDBOX must be 1 or 0 (was " + std::string(value) + ")"};
}

// Parses nothing: the grammar is built only for the text CLI11 makes of its declarations, which is
// then broken at help_width.
std::string usage_text(const std::string& program_name) {
  grammar g(program_name);
  return wrapped(g.app.help(), help_width);
}

}  // namespace vc::harness
