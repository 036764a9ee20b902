#pragma once

#include <CLI/CLI.hpp>
#include <string>

namespace vyr {

// Help that shows every subcommand with its arguments on one page, in the layout help2man turns
// into a manual page: the manual is made from this text.
class help_formatter : public CLI::Formatter {
 public:
  std::string make_subcommands(const CLI::App* app, CLI::AppFormatMode mode) const override;
};

}  // namespace vyr
