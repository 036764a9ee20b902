/*
 * Renders one status report whole in memory before writing it, so a failure while gathering or
 * formatting leaves nothing on `out`.
 */
#include "status_command.hpp"

#include <exception>

#include "diagnostic.hpp"
#include "environment.hpp"
#include "last_notice.hpp"
#include "standard_output.hpp"
#include "status.hpp"
#include "status_format.hpp"
#include "terminal_text.hpp"

namespace vyr {

int status_command(const std::optional<std::string>& session_id, bool json, std::FILE* out) {
  const status_inputs inputs{.environment = read_environment(), .session_id = session_id};
  // Tested before gather_status, which takes the home path with value() and would throw without
  // one.
  if (!inputs.environment.home.path) {
    print_diagnostic(inputs.environment.home.problem);
    return 1;
  }
  try {
    status_report report = gather_status(inputs);
    if (session_id) report.last_notice = find_last_notice(*report.facts.home.path, *session_id);
    // Only the text form depends on the locale; the JSON keeps an arrow as it is.
    const std::string text =
        json ? format_status_json(report)
             : for_terminal(format_status_text(report), inputs.environment.character_locale);
    if (!write_whole(out, text)) {
      print_diagnostic(write_failure("the status report"));
      return 1;
    }
    return 0;
  } catch (const std::exception& error) {
    print_diagnostic(std::string("status: ") + error.what());
  }
  return 1;
}

}  // namespace vyr
