#include "harness/case_boundary.hpp"

#include <gtest/gtest.h>

#include <exception>
#include <string>

#include "check.hpp"

namespace vc::harness {
namespace {

void fail_case(const case_descriptor& descriptor, const std::string& message) {
  GTEST_MESSAGE_AT_(descriptor.file, descriptor.line, message.c_str(),
                    ::testing::TestPartResult::kFatalFailure);
}

}  // namespace

void run_case_body(const case_descriptor& descriptor) {
  try {
    descriptor.body();
  } catch (const case_failure& failure) {
    fail_case(descriptor, failure.what());
  } catch (const std::exception& error) {
    // A fixture's file-system error and the like fail the case with their own text.
    fail_case(descriptor, error.what());
  } catch (...) {
    fail_case(descriptor, "unknown exception");
  }
}

}  // namespace vc::harness
