#include "failure.hpp"

#include <cctype>
#include <cstring>
#include <stdexcept>

namespace vyr {

std::string failure_message(std::string_view what, std::string_view reason) {
  std::string message = "cannot ";
  message.append(what).append(": ").append(reason);
  return message;
}

void fail(std::string_view what, std::string_view reason) {
  throw std::runtime_error(failure_message(what, reason));
}

std::string system_reason(int error) {
  std::string text = std::strerror(error);
  // The C library capitalises its texts; vyr's own reasons start in lower case, mid-sentence.
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

}  // namespace vyr
