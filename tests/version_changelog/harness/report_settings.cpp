/*
 * Folds the parsed options and one terminal check into the report style; isatty is asked only when
 * the colour choice is automatic.
 */
#include "harness/report_settings.hpp"

#include <unistd.h>

namespace vc::harness {

report_style report_style_for(const run_options& options) {
  const bool color = options.color == color_choice::always ||
                     (options.color == color_choice::automatic && isatty(STDOUT_FILENO) == 1);
  return report_style{.quiet = options.quiet, .color = color, .show_output = options.show_output};
}

}  // namespace vc::harness
