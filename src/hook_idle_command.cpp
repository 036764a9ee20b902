#include "hook_idle_command.hpp"

#include <unistd.h>

#include <exception>
#include <string>

#include "diagnostic.hpp"
#include "environment.hpp"
#include "failure.hpp"
#include "file_read.hpp"
#include "hook_idle.hpp"
#include "hook_payload.hpp"

namespace vyr {
namespace {

// How much of an oversized payload is read and thrown away, so that the host's write of it ends
// normally rather than in a broken pipe; an endless input is left after this much.
constexpr std::size_t oversized_payload_drain_limit = 64 * 1024 * 1024;

void refuse_oversized_payload() {
  const std::size_t drained = discard_stream(STDIN_FILENO, oversized_payload_drain_limit);
  if (drained < oversized_payload_drain_limit) {
    print_diagnostic("hook payload is larger than 1 MiB; nothing done");
  } else {
    print_diagnostic("hook payload is larger than 1 MiB and did not end within " +
                     std::to_string(oversized_payload_drain_limit / (1024 * 1024)) +
                     " MiB; stopped reading; nothing done");
  }
}

}  // namespace

int hook_idle_command() noexcept {
  try {
    // The guard comes before the payload is parsed: the hook then looks at nothing at all. The
    // payload is still read to its end, so that the host's write of it ends normally rather
    // than in a broken pipe.
    if (echo_commune_from_environment()) {
      discard_stream(STDIN_FILENO, oversized_payload_drain_limit);
      return 0;
    }
    const bounded_read payload = read_stream(STDIN_FILENO, hook_payload_size_limit);
    if (payload.status == read_status::too_large) {
      refuse_oversized_payload();
      return 0;
    }
    if (payload.status != read_status::ok) {
      print_diagnostic(std::string("cannot read the hook payload: ") +
                       system_reason(payload.error) + "; nothing done");
      return 0;
    }
    const hook_inputs inputs{.payload = payload.content.view(), .environment = read_environment()};
    for (const std::string& diagnostic : run_hook_idle(inputs).diagnostics) {
      print_diagnostic(diagnostic);
    }
  } catch (const std::exception& error) {
    print_diagnostic(error.what());
  } catch (...) {
    print_diagnostic("hook-idle stopped by an unexpected error; nothing more done");
  }
  return 0;
}

}  // namespace vyr
