// Checks that fail the running case by throwing case_failure.
#pragma once

#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

namespace vc {

// Raised by a failed check; unwinds the case up to the case boundary.
class case_failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Fails the case with the given message.
[[noreturn]] void fail(const std::string& message);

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
inline void check(bool condition, const std::string& message) {
  if (!condition) fail(message);
}

// Contains check: an exact, case-sensitive substring search.
inline void check_contains(std::string_view text, std::string_view needle,
                           const std::string& message) {
  check(text.find(needle) != std::string_view::npos, message);
}

// Negated contains check.
inline void check_not_contains(std::string_view text, std::string_view needle,
                               const std::string& message) {
  check(text.find(needle) == std::string_view::npos, message);
}

// Equality check: the report carries the message, then left and right.
template <class L, class R>
void check_eq(const L& left, const R& right, std::string_view message) {
  if (!(left == right)) fail(equality_report(message, debug_repr(left), debug_repr(right)));
}

// Presence check: the value must be present; the report is the message, or a generic one.
template <class T>
T require(std::optional<T> value, std::string_view message = {}) {
  if (!value) fail(message.empty() ? "required value is absent" : std::string(message));
  return std::move(*value);
}

}  // namespace vc
