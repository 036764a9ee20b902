#include "tool_locate.hpp"

#include <unistd.h>
#include <wordexp.h>

#include <optional>
#include <sstream>
#include <system_error>

#include "check.hpp"
#include "env_guard.hpp"
#include "text_view.hpp"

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

// A name without a slash, looked up on PATH as a shell would: the first executable file in the
// listed directories, an empty entry standing for the current directory.
std::optional<fs::path> on_path(const std::string& name) {
  const std::string path = get_env("PATH").value_or("");
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = std::min(path.find(':', start), path.size());
    const fs::path directory = end > start ? fs::path(path.substr(start, end - start)) : ".";
    const fs::path candidate = directory / name;
    if (is_existing_file(candidate) && ::access(candidate.c_str(), X_OK) == 0) {
      return fs::absolute(candidate);
    }
    if (end == path.size()) return std::nullopt;
    start = end + 1;
  }
}

// VYR_RUNNER's text; empty when unset or only white space.
std::string runner_text() {
  const std::string runner = get_env("VYR_RUNNER").value_or("");
  return runner.find_first_not_of(" \t\n") == std::string::npos ? std::string() : runner;
}

// The executable VYR_BIN names: a path, or a program name looked up on PATH.
fs::path chosen_executable(const std::string& bin) {
  // An explicit choice is never replaced by another build behind the user's back.
  if (bin.find('/') == std::string::npos) {
    if (auto found = on_path(bin)) return *found;
    fail("vyr binary must be built: VYR_BIN names " + vc::quoted(bin) +
         ", which is not a file and not a program on PATH");
  }
  if (!is_existing_file(bin)) {
    fail("vyr binary must be built: VYR_BIN names " + vc::quoted(bin) + ", which is not a file");
  }
  // Without a runner the file itself is started, so it must be executable.
  if (runner_text().empty() && ::access(bin.c_str(), X_OK) != 0) {
    fail("vyr binary must be built: VYR_BIN names " + vc::quoted(bin) +
         ", which is not executable");
  }
  return fs::absolute(bin);
}

// The executable to run: VYR_BIN, else the built path, else next to the suite.
fs::path find_executable(std::string_view name) {
  if (const auto bin = get_env("VYR_BIN"); bin && !bin->empty()) return chosen_executable(*bin);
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

// wordexp's result, freed with its owner.
class expanded_words {
 public:
  explicit expanded_words(const std::string& text)
      : status_(::wordexp(text.c_str(), &words_, WRDE_NOCMD)) {}
  ~expanded_words() {
    if (status_ == 0) ::wordfree(&words_);
  }
  expanded_words(const expanded_words&) = delete;
  expanded_words& operator=(const expanded_words&) = delete;

  int status() const { return status_; }
  std::vector<std::string> words() const {
    return std::vector<std::string>(words_.we_wordv, words_.we_wordv + words_.we_wordc);
  }

 private:
  wordexp_t words_{};
  int status_;
};

std::string wordexp_error(int status) {
  switch (status) {
    case WRDE_CMDSUB:
      return "command substitution is not allowed";
    case WRDE_BADCHAR:
      return "a character such as | & ; < > ( ) { } or a line break must be quoted";
    case WRDE_SYNTAX:
      return "unbalanced quotes or another shell syntax error";
    case WRDE_NOSPACE:
      return "out of memory";
    default:
      return "error " + std::to_string(status);
  }
}

// A runner such as "valgrind -q --error-exitcode=99", split with the shell's quoting rules.
std::vector<std::string> runner_words() {
  const std::string runner = runner_text();
  if (runner.empty()) return {};
  const expanded_words expanded(runner);
  if (expanded.status() != 0) {
    fail("vyr binary must be built: VYR_RUNNER " + vc::quoted(runner) +
         " cannot be split into words: " + wordexp_error(expanded.status()));
  }
  return expanded.words();
}

}  // namespace

process_command locate_tool(std::string_view name) {
  process_command command;
  command.program = find_executable(name).native();
  command.wrapper = runner_words();
  return command;
}

}  // namespace vc
