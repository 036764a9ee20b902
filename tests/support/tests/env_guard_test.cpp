/*
 * Checks that EnvGuard sets its variables for a scope and then puts back exactly what was there,
 * whether unset, empty or not valid UTF-8. Each test first fixes the prior state with scoped_env,
 * lets a guard come and go in an inner block, and reads the variables afterwards. The outer
 * scoped_env objects then restore the process's own environment, so tests do not affect one
 * another.
 */
#include "env_guard.hpp"

#include <gtest/gtest.h>

#include <array>

#include "check.hpp"
#include "scoped_env.hpp"

namespace {

using vc::get_env;
using vc::scoped_env;
using maybe_text = std::optional<std::string>;

constexpr std::array guarded = {"QMX_HOME", "CLAUDE_PLUGIN_ROOT", "QMX_OVERRIDE_PKG_VERSION"};

struct env_guard_row {
  std::string label;
  maybe_text before;  // for all three variables
  // Absent means the guard must leave the version variable unset, even when it was set before.
  maybe_text version;
};

void PrintTo(const env_guard_row& row, std::ostream* out) {
  *out << row.label;
}

// The empty row differs from the unset ones: a variable set to "" must come back as "", not
// disappear.
const env_guard_row env_guard_rows[] = {
    {"unset_before_version_given", std::nullopt, "1.10.10"},
    {"unset_before_version_absent", std::nullopt, std::nullopt},
    {"set_before_version_given", "previous", "1.10.10"},
    {"set_before_version_absent", "previous", std::nullopt},
    {"empty_before_version_absent", "", std::nullopt},
};

class env_guard_states : public ::testing::TestWithParam<env_guard_row> {};

TEST_P(env_guard_states, sets_the_three_variables_and_restores_each_prior_state) {
  const auto& [label, before, version] = GetParam();
  const scoped_env home("QMX_HOME", before);
  const scoped_env plugin_root("CLAUDE_PLUGIN_ROOT", before);
  const scoped_env override_version("QMX_OVERRIDE_PKG_VERSION", before);
  {
    const auto guard = vc::EnvGuard::set("/sandbox/home", "/sandbox/plugin", version);
    EXPECT_EQ(get_env("QMX_HOME"), maybe_text("/sandbox/home"));
    EXPECT_EQ(get_env("CLAUDE_PLUGIN_ROOT"), maybe_text("/sandbox/plugin"));
    EXPECT_EQ(get_env("QMX_OVERRIDE_PKG_VERSION"), version);
  }
  // The guard has been destroyed by now, while the scoped_env objects still hold, so before is the
  // expected state.
  for (const char* variable : guarded) EXPECT_EQ(get_env(variable), before) << variable;
}

INSTANTIATE_TEST_SUITE_P(prior_states, env_guard_states, ::testing::ValuesIn(env_guard_rows),
                         ::testing::PrintToStringParamName());

TEST(env_guard, restores_non_utf8_values_byte_for_byte) {
  const std::string raw = "/home/\xff\xfe-caf\xe9";
  const scoped_env home("QMX_HOME", raw);
  const scoped_env version("QMX_OVERRIDE_PKG_VERSION", "\xc0\xaf");
  { const auto guard = vc::EnvGuard::set("/sandbox", "/sandbox", std::nullopt); }
  EXPECT_EQ(get_env("QMX_HOME"), maybe_text(raw));
  EXPECT_EQ(get_env("QMX_OVERRIDE_PKG_VERSION"), maybe_text("\xc0\xaf"));
}

TEST(env_guard, moved_from_guard_restores_nothing) {
  const scoped_env home("QMX_HOME", "before");
  {
    auto first = vc::EnvGuard::set("/sandbox", "/sandbox", "1.10.10");
    { const vc::EnvGuard second(std::move(first)); }
    // The temporary second owned the restore and has already done it, although first is still in
    // scope.
    EXPECT_EQ(get_env("QMX_HOME"), maybe_text("before"));
    // Makes a second restore visible: if first also restored on leaving the block, the value would
    // return to "before".
    vc::set_env("QMX_HOME", "changed after release");
  }
  EXPECT_EQ(get_env("QMX_HOME"), maybe_text("changed after release"));
}

TEST(env_guard, setting_an_invalid_name_fails_the_case) {
  // The platform rejects a variable name containing '='.
  EXPECT_THROW(vc::set_env("BAD=NAME", "x"), vc::case_failure);
}

}  // namespace
