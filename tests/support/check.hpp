// Checks that fail the running case by throwing case_failure.
#pragma once

#include <optional>
#include <source_location>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

namespace vc {

// Raised by a failed check; unwinds the case up to the case boundary. It carries the check's
// call site and the failure contexts open when it was raised.
class case_failure : public std::runtime_error {
 public:
  case_failure(const std::string& message, std::source_location where, std::string context);

  const std::source_location& where() const { return where_; }
  // The open contexts, outermost first, joined by ", "; empty when none is open.
  const std::string& context() const { return context_; }

 private:
  std::source_location where_;
  std::string context_;
};

// Names a part of a case (such as "run A" of a case that runs the tool twice) in the reports of
// the failures raised on this thread while it lives.
class failure_context {
 public:
  explicit failure_context(std::string label);
  ~failure_context();
  failure_context(const failure_context&) = delete;
  failure_context& operator=(const failure_context&) = delete;
};

// Fails the case with the given message, reported at the caller's line.
[[noreturn]] void fail(const std::string& message,
                       std::source_location where = std::source_location::current());

// Debug rendering of a value for failure reports: strings quoted and escaped.
std::string debug_repr(std::string_view text);
template <class T>
std::string debug_repr(const T& value) {
  if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return debug_repr(std::string_view(value));
  } else {
    std::ostringstream out;
    out << value;
    return out.str();
  }
}

// Report of a failed equality check: the message, then both operands.
std::string equality_report(std::string_view message, const std::string& left,
                            const std::string& right);

// Truth check: fails with the message when the condition does not hold.
inline void check(bool condition, const std::string& message,
                  std::source_location where = std::source_location::current()) {
  if (!condition) fail(message, where);
}

// Contains check: an exact, case-sensitive substring search.
inline void check_contains(std::string_view text, std::string_view needle,
                           const std::string& message,
                           std::source_location where = std::source_location::current()) {
  check(text.find(needle) != std::string_view::npos, message, where);
}

// Negated contains check.
inline void check_not_contains(std::string_view text, std::string_view needle,
                               const std::string& message,
                               std::source_location where = std::source_location::current()) {
  check(text.find(needle) == std::string_view::npos, message, where);
}

// Equality check: the report carries the message, then left and right.
template <class L, class R>
void check_eq(const L& left, const R& right, std::string_view message,
              std::source_location where = std::source_location::current()) {
  if (!(left == right)) fail(equality_report(message, debug_repr(left), debug_repr(right)), where);
}

// Presence check: the value must be present; the report is the message, or a generic one.
template <class T>
T require(std::optional<T> value, std::string_view message = {},
          std::source_location where = std::source_location::current()) {
  if (!value) fail(message.empty() ? "required value is absent" : std::string(message), where);
  return std::move(*value);
}

}  // namespace vc
