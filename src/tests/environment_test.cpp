#include "environment.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vyr {
namespace {

using variables = std::map<std::string, std::string>;

struct environment_case {
  const char* name;
  variables set;  // every other variable is unset
  std::optional<std::string> home;
  std::string home_problem;
  std::optional<std::string> plugin_root;
  std::optional<std::string> override_version;
  bool echo_commune;
};

TEST(environment, resolves_every_variable_vyr_reads) {
  const std::string relative =
      "' is not an absolute path (no shell expands '~' in a hook configuration)";
  const std::string neither = "neither QMX_HOME nor HOME is set";
  const std::vector<environment_case> cases = {
      {"QMX_HOME set", {{"QMX_HOME", "/q"}, {"HOME", "/h"}}, "/q", "", {}, {}, false},
      {"QMX_HOME unset: HOME fallback", {{"HOME", "/h"}}, "/h/.qmx", "", {}, {}, false},
      {"QMX_HOME empty: HOME fallback",
       {{"QMX_HOME", ""}, {"HOME", "/h"}},
       "/h/.qmx",
       "",
       {},
       {},
       false},
      {"QMX_HOME a literal tilde",
       {{"QMX_HOME", "~/.qmx"}, {"HOME", "/h"}},
       std::nullopt,
       "QMX_HOME '~/.qmx" + relative,
       {},
       {},
       false},
      {"QMX_HOME relative",
       {{"QMX_HOME", "home"}},
       std::nullopt,
       "QMX_HOME 'home' is not an absolute path",
       {},
       {},
       false},
      {"neither set", {}, std::nullopt, neither, {}, {}, false},
      {"HOME empty", {{"HOME", ""}}, std::nullopt, neither, {}, {}, false},
      {"plugin root set",
       {{"QMX_HOME", "/q"}, {"CLAUDE_PLUGIN_ROOT", "/p"}},
       "/q",
       "",
       "/p",
       {},
       false},
      {"plugin root empty",
       {{"QMX_HOME", "/q"}, {"CLAUDE_PLUGIN_ROOT", ""}},
       "/q",
       "",
       {},
       {},
       false},
      {"override set",
       {{"QMX_HOME", "/q"}, {"QMX_OVERRIDE_PKG_VERSION", "1.2.3"}},
       "/q",
       "",
       {},
       "1.2.3",
       false},
      // An empty override is an invalid version, not no override.
      {"override empty",
       {{"QMX_HOME", "/q"}, {"QMX_OVERRIDE_PKG_VERSION", ""}},
       "/q",
       "",
       {},
       "",
       false},
      {"echo commune 1", {{"QMX_HOME", "/q"}, {"VYR_ECHO_COMMUNE", "1"}}, "/q", "", {}, {}, true},
      {"echo commune 0", {{"QMX_HOME", "/q"}, {"VYR_ECHO_COMMUNE", "0"}}, "/q", "", {}, {}, false},
      {"echo commune empty",
       {{"QMX_HOME", "/q"}, {"VYR_ECHO_COMMUNE", ""}},
       "/q",
       "",
       {},
       {},
       false},
  };
  for (const environment_case& c : cases) {
    SCOPED_TRACE(c.name);
    const vyr_environment environment = read_environment([&c](const char* name) -> const char* {
      const auto found = c.set.find(name);
      return found == c.set.end() ? nullptr : found->second.c_str();
    });
    EXPECT_EQ(environment.home.path,
              c.home ? std::optional<std::filesystem::path>(*c.home) : std::nullopt);
    EXPECT_EQ(environment.home.problem, c.home_problem);
    EXPECT_EQ(environment.plugin_root,
              c.plugin_root ? std::optional<std::filesystem::path>(*c.plugin_root) : std::nullopt);
    EXPECT_EQ(environment.override_version, c.override_version);
    EXPECT_EQ(environment.echo_commune, c.echo_commune);
  }
}

}  // namespace
}  // namespace vyr
