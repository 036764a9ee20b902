#include "harness/googletest_flags.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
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

}  // namespace

std::optional<option_error> refused_googletest_flag(const std::vector<std::string>& flags) {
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
  }
  return std::nullopt;
}

}  // namespace vc::harness
