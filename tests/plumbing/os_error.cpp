/*
 * Turns an errno value into a thrown exception, using the generic category.
 */
#include "os_error.hpp"

#include <system_error>

namespace vc {

void throw_os_error(int error, const std::string& what) {
  throw std::system_error(error, std::generic_category(), what);
}

}  // namespace vc
