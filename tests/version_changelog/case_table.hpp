// The table of cases handed to the harness.
#pragma once

#include <string_view>
#include <vector>

namespace vc {

// One case: its name, where it is declared, and its body.
struct case_descriptor {
  std::string_view name;
  const char* file;
  int line;
  void (*body)();
};

// Every declared case, sorted by name in byte order.
std::vector<case_descriptor> case_table();

// Adds a case to the table at static-initialisation time.
struct case_registrar {
  case_registrar(std::string_view name, const char* file, int line, void (*body)());
};

}  // namespace vc

// Declares a case body and enters it in the table with its real file and line.
#define VC_CASE(case_name)                                                                \
  static void case_name();                                                                \
  static const ::vc::case_registrar case_name##_registrar{#case_name, __FILE__, __LINE__, \
                                                          &case_name};                    \
  static void case_name()
