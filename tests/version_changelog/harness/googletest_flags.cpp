/*
 * Passes flags to GoogleTest and turns bad ones into an option_error for the caller.
 * expand_flag_files puts the contents of flag files among the other flags; init_googletest checks
 * the report format, runs GoogleTest's parser and looks at what it left in argv. The expansion has
 * to come first: an output flag written in a flag file is seen by the format check only once it
 * has been expanded.
 */
#include "harness/googletest_flags.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>

#include "fd_io.hpp"
#include "harness/earlier_report.hpp"

namespace vc::harness {
namespace {

constexpr std::string_view prefix = "--gtest_";
constexpr std::string_view flag_file_prefix = "--gtest_flagfile=";
// GoogleTest's own internal flags (death tests re-running the program) are its business.
constexpr std::string_view internal_prefix = "--gtest_internal_";

constexpr std::string_view output_prefix = "--gtest_output=";

// GoogleTest's output flag as its environment variable gives it; a flag overrides it.
std::string_view output_from_environment() {
  const char* value = std::getenv("GTEST_OUTPUT");
  return value == nullptr ? std::string_view() : std::string_view(value);
}

// Sends stdout to /dev/null while it lives.
class stdout_held_back {
 public:
  stdout_held_back() : saved_(::dup(STDOUT_FILENO)) {
    // Text already buffered belongs to the real stdout, so it is flushed before the descriptor
    // changes.
    std::fflush(stdout);
    const unique_fd null(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    // If either descriptor is missing, stdout stays as it is.
    if (saved_.get() >= 0 && null.get() >= 0) ::dup2(null.get(), STDOUT_FILENO);
  }
  ~stdout_held_back() {
    // Flushed while stdout still points to /dev/null, or the held-back text would appear after the
    // restore.
    std::fflush(stdout);
    if (saved_.get() >= 0) ::dup2(saved_.get(), STDOUT_FILENO);
  }
  stdout_held_back(const stdout_held_back&) = delete;
  stdout_held_back& operator=(const stdout_held_back&) = delete;

 private:
  unique_fd saved_;
};

// A flag file holds one GoogleTest flag a line; GoogleTest skips empty lines.
std::optional<option_error> read_flag_file(const std::string& path,
                                           std::vector<std::string>& flags) {
  std::ifstream file(path);
  if (!file) {
    return option_error{"cannot read --gtest_flagfile " + path + ": " + std::strerror(errno)};
  }
  for (std::string line; std::getline(file, line);) {
    if (line.empty()) continue;
    if (!line.starts_with(prefix)) {
      return option_error{"'" + line + "' in --gtest_flagfile " + path +
                          " is not a GoogleTest flag"};
    }
    if (line.starts_with(flag_file_prefix)) {
      return option_error{"--gtest_flagfile cannot be given inside a flag file (in " + path + ")"};
    }
    flags.push_back(line);
  }
  // getline stops at the end of the file and on a read error alike; bad() tells them apart.
  if (file.bad()) {
    return option_error{"cannot read --gtest_flagfile " + path + ": " + std::strerror(errno)};
  }
  return std::nullopt;
}

}  // namespace

std::variant<std::vector<std::string>, option_error> expand_flag_files(
    const std::vector<std::string>& flags) {
  std::vector<std::string> expanded;
  // A file's flags take its place in the list: A, a file holding B and C, then D gives A, B, C, D.
  for (const std::string& flag : flags) {
    if (!flag.starts_with(flag_file_prefix)) {
      expanded.push_back(flag);
    } else if (auto refusal = read_flag_file(flag.substr(flag_file_prefix.size()), expanded)) {
      return *refusal;
    }
  }
  return expanded;
}

std::optional<option_error> init_googletest(std::string program_name,
                                            std::vector<std::string> flags) {
  // GoogleTest would only warn of an unknown report format, and write no report.
  std::string_view output = output_from_environment();
  // The last output flag wins over earlier ones and over the environment.
  for (const std::string& flag : flags) {
    if (flag.starts_with(output_prefix))
      output = std::string_view(flag).substr(output_prefix.size());
  }
  if (auto refusal = check_report_format(output)) return refusal;
  // argv points into program_name and flags, so neither may be resized until the loop over the
  // leftovers is done.
  std::vector<char*> argv{program_name.data()};
  for (std::string& flag : flags) argv.push_back(flag.data());
  int argc = static_cast<int>(argv.size());
  argv.push_back(nullptr);  // GoogleTest moves the terminating null along as it removes flags
  {
    const stdout_held_back held_back;
    ::testing::InitGoogleTest(&argc, argv.data());
  }
  // GoogleTest has removed the flags it took and lowered argc to match.
  for (int i = 1; i < argc; ++i) {
    const std::string_view left = argv[i];
    if (left.starts_with(prefix) && !left.starts_with(internal_prefix)) {
      return option_error{"GoogleTest cannot take " + std::string(left) +
                          " (an unknown flag, or a value missing or malformed)"};
    }
  }
  return std::nullopt;
}

}  // namespace vc::harness
