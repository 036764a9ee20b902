#include "check.hpp"

#include "text_view.hpp"

namespace vc {

void fail(const std::string& message) {
  throw case_failure(message);
}

std::string debug_repr(std::string_view text) {
  return vc::quoted(text);
}

std::string equality_report(std::string_view message, const std::string& left,
                            const std::string& right) {
  std::string report(message);
  report += "\n  left: ";
  report += left;
  report += "\n right: ";
  report += right;
  return report;
}

}  // namespace vc
