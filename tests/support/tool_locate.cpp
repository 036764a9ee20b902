#include <algorithm>
#include <optional>
#include <sstream>
#include <system_error>

#include "check.hpp"
#include "env_guard.hpp"
#include "text_view.hpp"
#include "tool_run.hpp"

namespace vc {
namespace {

namespace fs = std::filesystem;

bool is_existing_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// The path the build produced, when it is the tool asked for.
std::optional<fs::path> built_path(std::string_view name) {
#ifdef VYR_BUILT_PATH
  const fs::path path = VYR_BUILT_PATH;
  if (path.filename() == name) return path;
#else
  (void)name;
#endif
  return std::nullopt;
}

std::optional<fs::path> next_to_suite(std::string_view name) {
  std::error_code ec;
  const fs::path suite = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return suite.parent_path() / name;
}

// The executable to run: VYR_BIN, else the built path, else next to the suite.
fs::path find_executable(std::string_view name) {
  if (const auto bin = get_env("VYR_BIN"); bin && !bin->empty()) {
    // An explicit choice is never replaced by another build behind the user's back.
    if (!is_existing_file(*bin)) {
      fail("vyr binary must be built: VYR_BIN names " + vc::quoted(*bin) + ", which is not a file");
    }
    return fs::absolute(*bin);
  }
  std::ostringstream tried;
  for (const auto& candidate : {built_path(name), next_to_suite(name)}) {
    if (!candidate) continue;
    if (is_existing_file(*candidate)) return *candidate;
    tried << (tried.tellp() > 0 ? ", " : "") << vc::quoted(display(*candidate));
  }
  fail("vyr binary must be built: no " + vc::quoted(name) + " executable at " +
       (tried.tellp() > 0 ? tried.str() : std::string("any known place")) +
       " (set VYR_BIN to use another build)");
}

std::vector<std::string> split_on_spaces(std::string_view text) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find(' ', start), text.size());
    if (end > start) words.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

}  // namespace

Command locate_tool(std::string_view name) {
  const fs::path executable = find_executable(name);
  Command command;
  // A runner such as "valgrind -q --error-exitcode=99" starts the tool instead of the system.
  const auto runner = split_on_spaces(get_env("VYR_RUNNER").value_or(""));
  if (runner.empty()) {
    command.program = executable.native();
    return command;
  }
  command.program = runner.front();
  command.args.assign(runner.begin() + 1, runner.end());
  command.args.push_back(executable.native());
  return command;
}

}  // namespace vc
