/*
 * Passes a run's captured bytes through the lossy decoder, so invalid bytes still yield text.
 */
#include "run_text.hpp"

#include "text_view.hpp"

namespace vc {

std::string stdout_text(const RunOutput& output) {
  return utf8_lossy(output.stdout_bytes);
}

std::string stderr_text(const RunOutput& output) {
  return utf8_lossy(output.stderr_bytes);
}

}  // namespace vc
