#include "status_command.hpp"

#include <exception>

#include "diagnostic.hpp"
#include "environment.hpp"
#include "status.hpp"
#include "status_format.hpp"

namespace vyr {

int status_command(const std::optional<std::string>& session_id, bool json, std::ostream& out) {
  const status_inputs inputs{.environment = read_environment(), .session_id = session_id};
  try {
    const status_report report = gather_status(inputs);
    out << (json ? format_status_json(report) : format_status_text(report)) << std::flush;
    return 0;
  } catch (const status_home_error& error) {
    print_diagnostic(error.what());
  } catch (const std::exception& error) {
    print_diagnostic(std::string("status: ") + error.what());
  }
  return 1;
}

}  // namespace vyr
