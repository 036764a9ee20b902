#include "harness/googletest_flags.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string_view>

namespace vc::harness {
namespace {

enum class flag_kind { boolean, integer, text };

struct known_flag {
  std::string_view name;
  flag_kind kind;
};

// GoogleTest's public flags. Each name is checked against this GoogleTest at compile time:
// GTEST_FLAG_GET does not compile for a flag it does not declare.
#define VC_KNOWN_FLAG(name, kind)                                             \
  known_flag {                                                                \
    (static_cast<void>(sizeof(GTEST_FLAG_GET(name))), #name), flag_kind::kind \
  }

const known_flag known_flags[] = {
    VC_KNOWN_FLAG(also_run_disabled_tests, boolean),
    VC_KNOWN_FLAG(break_on_failure, boolean),
    VC_KNOWN_FLAG(brief, boolean),
    VC_KNOWN_FLAG(catch_exceptions, boolean),
    VC_KNOWN_FLAG(color, text),
    VC_KNOWN_FLAG(death_test_style, text),
    // Parsed by GoogleTest but declared in none of its headers, so it cannot be checked.
    known_flag{"death_test_use_fork", flag_kind::boolean},
    VC_KNOWN_FLAG(fail_fast, boolean),
    VC_KNOWN_FLAG(filter, text),
    VC_KNOWN_FLAG(flagfile, text),
    VC_KNOWN_FLAG(install_failure_signal_handler, boolean),
    VC_KNOWN_FLAG(list_tests, boolean),
    VC_KNOWN_FLAG(output, text),
    VC_KNOWN_FLAG(print_time, boolean),
    VC_KNOWN_FLAG(print_utf8, boolean),
    VC_KNOWN_FLAG(random_seed, integer),
    VC_KNOWN_FLAG(recreate_environments_when_repeating, boolean),
    VC_KNOWN_FLAG(repeat, integer),
    VC_KNOWN_FLAG(show_internal_stack_frames, boolean),
    VC_KNOWN_FLAG(shuffle, boolean),
    VC_KNOWN_FLAG(stack_trace_depth, integer),
    VC_KNOWN_FLAG(stream_result_to, text),
    VC_KNOWN_FLAG(throw_on_failure, boolean),
};

#undef VC_KNOWN_FLAG

constexpr std::string_view prefix = "--gtest_";
// GoogleTest's own internal flags (death tests re-running the program) are its business.
constexpr std::string_view internal_prefix = "--gtest_internal_";

bool is_integer(std::string_view text) {
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

std::optional<option_error> refused_flag_file(const std::string& path);

}  // namespace

std::optional<option_error> refused_googletest_flag(const std::vector<std::string>& flags) {
  return refused_googletest_flag(flags, flag_source::command_line);
}

std::optional<option_error> refused_googletest_flag(const std::vector<std::string>& flags,
                                                    flag_source source) {
  for (const std::string& flag : flags) {
    const std::string_view text = flag;
    if (!text.starts_with(prefix) || text.starts_with(internal_prefix)) continue;
    const std::size_t equals = text.find('=');
    const std::string_view name = text.substr(prefix.size(), equals - prefix.size());
    const std::string shown = "gtest_" + std::string(name);
    const auto known = std::ranges::find(known_flags, name, &known_flag::name);
    if (known == std::end(known_flags)) {
      return option_error{"Unrecognized option: '" + shown + "'"};
    }
    if (equals == std::string_view::npos) {
      if (known->kind == flag_kind::boolean) continue;
      return option_error{"Argument to option '" + shown + "' missing"};
    }
    const std::string_view value = text.substr(equals + 1);
    if (known->kind == flag_kind::integer && !is_integer(value)) {
      return option_error{"argument for --" + shown + " must be a number (was " +
                          std::string(value) + ")"};
    }
    if (name == "flagfile") {
      // GoogleTest reads no flag file from a flag file: it would print its help instead.
      if (source == flag_source::flag_file) {
        return option_error{"--gtest_flagfile cannot be given inside a flag file"};
      }
      if (auto refusal = refused_flag_file(std::string(value))) return refusal;
    }
  }
  return std::nullopt;
}

namespace {

// A flag file holds one GoogleTest flag a line; GoogleTest skips empty lines, answers anything
// else it cannot parse with its help, and aborts on a file it cannot open.
std::optional<option_error> refused_flag_file(const std::string& path) {
  std::ifstream file(path);
  if (!file) {
    return option_error{"cannot read --gtest_flagfile " + path + ": " + std::strerror(errno)};
  }
  std::vector<std::string> flags;
  for (std::string line; std::getline(file, line);) {
    if (line.empty()) continue;
    if (!line.starts_with(prefix)) {
      return option_error{"'" + line + "' in --gtest_flagfile " + path +
                          " is not a GoogleTest flag"};
    }
    flags.push_back(line);
  }
  if (file.bad()) {
    return option_error{"cannot read --gtest_flagfile " + path + ": " + std::strerror(errno)};
  }
  if (auto refusal = refused_googletest_flag(flags, flag_source::flag_file)) {
    refusal->message += " (in --gtest_flagfile " + path + ")";
    return refusal;
  }
  return std::nullopt;
}

}  // namespace

}  // namespace vc::harness
