#pragma once

// Included by cli.cpp alone: CLI11's headers define validator objects in every translation unit
// that includes them, and each set is built at start-up, on the hook's path too.
#include <CLI/CLI.hpp>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

namespace vyr {

// Help that shows every subcommand with its arguments on one page, in the layout help2man turns
// into a manual page: the manual is made from this text.
class help_formatter : public CLI::Formatter {
 public:
  std::string make_subcommands(const CLI::App* app, CLI::AppFormatMode mode) const override;
};

namespace cli_help_detail {

inline std::vector<const CLI::Option*> arguments_of(const CLI::App* sub) {
  const CLI::Option* help = sub->get_help_ptr();
  return sub->get_options([help](const CLI::Option* option) { return option != help; });
}

// "--session ID", "--json", or "VERSION" for a positional.
inline std::string argument_name(const CLI::Option* option) {
  if (!option->nonpositional()) {
    std::string name = option->get_name();
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
  }
  std::string name = option->get_name();
  if (const std::string type = option->get_type_name(); !type.empty()) name += ' ' + type;
  return name;
}

// "status [--session ID] [--json]", "version-remind VERSION".
inline std::string synopsis(const CLI::App* sub) {
  std::string text = sub->get_name();
  for (const CLI::Option* option : cli_help_detail::arguments_of(sub)) {
    const std::string name = cli_help_detail::argument_name(option);
    text += option->get_required() ? ' ' + name : " [" + name + ']';
  }
  return text;
}

}  // namespace cli_help_detail

inline std::string help_formatter::make_subcommands(const CLI::App* app,
                                                    CLI::AppFormatMode mode) const {
  if (mode == CLI::AppFormatMode::Sub) return CLI::Formatter::make_subcommands(app, mode);
  const std::vector<const CLI::App*> subs = app->get_subcommands({});
  if (subs.empty()) return {};
  std::ostringstream out;
  out << "\nSubcommands:\n";
  for (const CLI::App* sub : subs) {
    CLI::detail::format_help(out, cli_help_detail::synopsis(sub), sub->get_description(),
                             get_column_width());
  }
  for (const CLI::App* sub : subs) {
    const std::vector<const CLI::Option*> arguments = cli_help_detail::arguments_of(sub);
    if (arguments.empty()) continue;
    out << '\n' << sub->get_name() << " arguments:\n";
    for (const CLI::Option* option : arguments) {
      CLI::detail::format_help(out, cli_help_detail::argument_name(option),
                               option->get_description(), get_column_width());
    }
  }
  return out.str();
}

}  // namespace vyr
