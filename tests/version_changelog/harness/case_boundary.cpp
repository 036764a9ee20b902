#include "harness/case_boundary.hpp"

#include <gtest/gtest.h>

#include <exception>
#include <filesystem>
#include <string>

#include "check.hpp"
#include "last_tool_run.hpp"

namespace vc::harness {
namespace {

// A source file as the compiler was given it is relative to the directory it ran in, which for
// this build is the build tree's root.
std::string compiled_path(const char* file) {
  const std::filesystem::path path(file);
  if (path.is_absolute()) return path.native();
  return (std::filesystem::path(VC_BUILD_ROOT) / path).lexically_normal().native();
}

void fail_case(const char* file, int line, std::string message, std::string_view context) {
  if (!context.empty()) {
    if (!message.ends_with('\n')) message += '\n';
    message += "during " + std::string(context);
  }
  if (const std::string run = last_tool_run_report(); !run.empty()) {
    if (!message.ends_with('\n')) message += '\n';
    message += run;
  }
  const std::string where = source_file(file);
  GTEST_MESSAGE_AT_(where.c_str(), line, message.c_str(), ::testing::TestPartResult::kFatalFailure);
}

}  // namespace

std::string project_relative(std::string_view file, std::string_view project_root) {
  if (project_root.empty()) return std::string(file);
  std::string prefix(project_root);
  if (!prefix.ends_with('/')) prefix += '/';
  if (file.starts_with(prefix)) file.remove_prefix(prefix.size());
  return std::string(file);
}

std::string source_file(const char* file) {
  return project_relative(compiled_path(file), VC_PROJECT_ROOT);
}

std::string_view project_root() {
  return VC_PROJECT_ROOT;
}

void run_case_body(const case_descriptor& descriptor) {
  forget_last_tool_run();
  try {
    descriptor.body();
  } catch (const case_failure& failure) {
    fail_case(failure.where().file_name(), static_cast<int>(failure.where().line()), failure.what(),
              failure.context());
  } catch (const std::exception& error) {
    // A fixture's file-system error and the like fail the case with their own text.
    fail_case(descriptor.file, descriptor.line, error.what(), "");
  } catch (...) {
    fail_case(descriptor.file, descriptor.line, "unknown exception", "");
  }
  forget_last_tool_run();
}

}  // namespace vc::harness
