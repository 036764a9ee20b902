/*
 * Checks how read_environment turns variables into the home, plugin root, override version and
 * echo setting. The lookup is passed in as a function that answers from a row's own map, so the
 * process's real environment is neither read for these values nor changed. One parameterized test
 * compares every resolved field with its row.
 */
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
  // Empty in the rows that expect a home; the others expect no home and this exact text.
  std::string home_problem;
  std::optional<std::string> plugin_root;
  std::optional<std::string> override_version;
  bool echo_commune;
};

// The printed name also becomes the test's suffix through PrintToStringParamName, so it must be
// unique and hold only letters, digits and underscores.
void PrintTo(const environment_case& c, std::ostream* out) {
  *out << c.name;
}

class environment_variables : public ::testing::TestWithParam<environment_case> {};

TEST_P(environment_variables, resolves_every_variable_vyr_reads) {
  const environment_case& c = GetParam();
  // Answers as getenv does: null for an unset variable, a pointer to "" for one set to nothing.
  // The pointers lead into the row's map, which outlives the call.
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

// Starts with the quote that closes the value, as in "QMX_HOME '~/.qmx" plus this tail. Both
// strings must stay above the table, whose initializers copy them, because globals in one file are
// initialized in order of definition.
const std::string not_absolute_tail =
    "' is not an absolute path (no shell expands '~' in a hook configuration)";
const std::string no_home_problem = "neither QMX_HOME nor HOME is set";

// In the optional columns {} means no value, while "" is a value that is empty. QMX_HOME is taken
// as it stands, but HOME gets "/.qmx" added, so "/h" gives "/h/.qmx".
const std::vector<environment_case> environment_cases = {
    {"qmx_home_set", {{"QMX_HOME", "/q"}, {"HOME", "/h"}}, "/q", "", {}, {}, false},
    {"qmx_home_unset_home_fallback", {{"HOME", "/h"}}, "/h/.qmx", "", {}, {}, false},
    {"qmx_home_empty_home_fallback",
     {{"QMX_HOME", ""}, {"HOME", "/h"}},
     "/h/.qmx",
     "",
     {},
     {},
     false},
    {"qmx_home_a_literal_tilde",
     {{"QMX_HOME", "~/.qmx"}, {"HOME", "/h"}},
     std::nullopt,
     "QMX_HOME '~/.qmx" + not_absolute_tail,
     {},
     {},
     false},
    {"qmx_home_relative",
     {{"QMX_HOME", "home"}},
     std::nullopt,
     "QMX_HOME 'home' is not an absolute path",
     {},
     {},
     false},
    {"neither_set", {}, std::nullopt, no_home_problem, {}, {}, false},
    {"home_empty", {{"HOME", ""}}, std::nullopt, no_home_problem, {}, {}, false},
    {"plugin_root_set",
     {{"QMX_HOME", "/q"}, {"CLAUDE_PLUGIN_ROOT", "/p"}},
     "/q",
     "",
     "/p",
     {},
     false},
    {"plugin_root_empty",
     {{"QMX_HOME", "/q"}, {"CLAUDE_PLUGIN_ROOT", ""}},
     "/q",
     "",
     {},
     {},
     false},
    {"override_set",
     {{"QMX_HOME", "/q"}, {"QMX_OVERRIDE_PKG_VERSION", "1.2.3"}},
     "/q",
     "",
     {},
     "1.2.3",
     false},
    // An empty override is an invalid version, not no override.
    {"override_empty",
     {{"QMX_HOME", "/q"}, {"QMX_OVERRIDE_PKG_VERSION", ""}},
     "/q",
     "",
     {},
     "",
     false},
    {"echo_commune_1", {{"QMX_HOME", "/q"}, {"VYR_ECHO_COMMUNE", "1"}}, "/q", "", {}, {}, true},
    {"echo_commune_0", {{"QMX_HOME", "/q"}, {"VYR_ECHO_COMMUNE", "0"}}, "/q", "", {}, {}, false},
    {"echo_commune_empty", {{"QMX_HOME", "/q"}, {"VYR_ECHO_COMMUNE", ""}}, "/q", "", {}, {}, false},
};

INSTANTIATE_TEST_SUITE_P(environment, environment_variables, ::testing::ValuesIn(environment_cases),
                         ::testing::PrintToStringParamName());

}  // namespace
}  // namespace vyr
