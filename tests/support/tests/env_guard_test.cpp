#include "env_guard.hpp"

#include <gtest/gtest.h>

#include <array>

#include "check.hpp"
#include "scoped_env.hpp"

namespace {

using vc::get_env;
using vc::testing::scoped_env;
using maybe_text = std::optional<std::string>;

constexpr std::array guarded = {"QMX_HOME", "CLAUDE_PLUGIN_ROOT", "QMX_OVERRIDE_PKG_VERSION"};

TEST(env_guard, sets_the_three_variables_and_restores_each_prior_state) {
  struct row {
    const char* name;
    maybe_text before;  // for all three variables
    maybe_text version;
  };
  const row rows[] = {
      {"unset before, version given", std::nullopt, "1.10.10"},
      {"unset before, version absent", std::nullopt, std::nullopt},
      {"set before, version given", "previous", "1.10.10"},
      {"set before, version absent", "previous", std::nullopt},
      {"empty before, version absent", "", std::nullopt},
  };
  for (const auto& [name, before, version] : rows) {
    SCOPED_TRACE(name);
    const scoped_env home("QMX_HOME", before);
    const scoped_env plugin_root("CLAUDE_PLUGIN_ROOT", before);
    const scoped_env override_version("QMX_OVERRIDE_PKG_VERSION", before);
    {
      const auto guard = vc::EnvGuard::set("/sandbox/home", "/sandbox/plugin", version);
      EXPECT_EQ(get_env("QMX_HOME"), maybe_text("/sandbox/home"));
      EXPECT_EQ(get_env("CLAUDE_PLUGIN_ROOT"), maybe_text("/sandbox/plugin"));
      EXPECT_EQ(get_env("QMX_OVERRIDE_PKG_VERSION"), version);
    }
    for (const char* variable : guarded) EXPECT_EQ(get_env(variable), before) << variable;
  }
}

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
    EXPECT_EQ(get_env("QMX_HOME"), maybe_text("before"));
    vc::set_env("QMX_HOME", "changed after release");
  }
  EXPECT_EQ(get_env("QMX_HOME"), maybe_text("changed after release"));
}

TEST(env_guard, setting_an_invalid_name_fails_the_case) {
  EXPECT_THROW(vc::set_env("BAD=NAME", "x"), vc::case_failure);
}

}  // namespace
