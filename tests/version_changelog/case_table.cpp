#include "case_table.hpp"

#include <algorithm>

namespace vc {
namespace {

// A function-local static, so that registrars in other files may run first during static
// initialisation without meeting an unconstructed vector.
std::vector<case_descriptor>& registry() {
  static std::vector<case_descriptor> cases;
  return cases;
}

}  // namespace

case_registrar::case_registrar(std::string_view name, const char* file, int line, void (*body)()) {
  registry().push_back(case_descriptor{name, file, line, body});
}

std::vector<case_descriptor> case_table() {
  std::vector<case_descriptor> cases = registry();
  // string_view compares as unsigned bytes: byte order.
  std::ranges::sort(cases, {}, &case_descriptor::name);
  return cases;
}

}  // namespace vc
