#include "harness/case_registration.hpp"

#include <gtest/gtest.h>

#include <string>

#include "harness/case_boundary.hpp"

namespace vc::harness {
namespace {

// One case as a GoogleTest test.
class case_test : public ::testing::Test {
 public:
  explicit case_test(const case_descriptor& descriptor) : descriptor_(descriptor) {}
  void TestBody() override { run_case_body(descriptor_); }

 private:
  case_descriptor descriptor_;
};

}  // namespace

void register_cases(std::span<const case_descriptor> cases) {
  const std::string suite(suite_name);
  for (const case_descriptor& descriptor : cases) {
    const std::string name(descriptor.name);
    // GoogleTest copies the file name; relative, as the failures' locations are.
    const std::string file = source_file(descriptor.file);
    ::testing::RegisterTest(suite.c_str(), name.c_str(), nullptr, nullptr, file.c_str(),
                            descriptor.line, [descriptor] { return new case_test(descriptor); });
  }
}

}  // namespace vc::harness
