/*
 * Turns a failed check into a case_failure and formats the text it carries. Live failure_context
 * objects keep their labels on a stack, which fail joins before throwing, since unwinding then
 * destroys the contexts and empties it.
 */
#include "check.hpp"

#include <utility>
#include <vector>

#include "text_view.hpp"

namespace vc {
namespace {

// One stack per thread: a context opened on one thread does not label failures raised on another.
thread_local std::vector<std::string> open_contexts;

std::string joined_contexts() {
  std::string joined;
  for (const std::string& label : open_contexts) {
    if (!joined.empty()) joined += ", ";
    joined += label;
  }
  return joined;
}

}  // namespace

case_failure::case_failure(const std::string& message, std::source_location where,
                           std::string context)
    : std::runtime_error(message), where_(where), context_(std::move(context)) {}

failure_context::failure_context(std::string label) {
  open_contexts.push_back(std::move(label));
}

failure_context::~failure_context() {
  // Removes the newest label, whichever object pushed it, so contexts must end in reverse order of
  // creation, as scoped locals do.
  open_contexts.pop_back();
}

void fail(const std::string& message, std::source_location where) {
  throw case_failure(message, where, joined_contexts());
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
