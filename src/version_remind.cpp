#include "version_remind.hpp"

#include <exception>
#include <stdexcept>

#include "atomic_file.hpp"
#include "diagnostic.hpp"
#include "environment.hpp"
#include "file_lock.hpp"
#include "notice_commit.hpp"
#include "semver.hpp"
#include "sentinel.hpp"

namespace vyr {

std::optional<std::string> remind_version(const std::filesystem::path& qmx_home,
                                          std::string_view version,
                                          std::chrono::milliseconds lock_wait) {
  // The hook reads no more than the size limit: a longer sentinel would pass for malformed.
  if (const std::string problem = version_problem(version); !problem.empty()) {
    if (!is_semver(version)) throw std::invalid_argument(problem);
    throw std::invalid_argument(problem + "; nothing written; version '" + std::string(version) +
                                "'");
  }
  if (std::error_code error; !std::filesystem::create_directories(qmx_home, error) && error) {
    throw std::runtime_error("cannot create the home " + qmx_home.string() + ": " +
                             error.message() + "; nothing written");
  }
  const exclusive_file_lock lock(sentinel_lock_path(qmx_home), lock_wait);
  // A hook run killed before publishing its sentinel is completed or undone first. One that
  // cannot be settled now never will roll forward: it names the sentinel this write replaces.
  settle_prepared_sentinel(qmx_home);
  try {
    write_sentinel(sentinel_path(qmx_home), version);
  } catch (const replaced_but_not_flushed& unflushed) {
    return "version " + std::string(version) +
           " recorded, but it may not survive a power loss: " + unflushed.what();
  }
  return std::nullopt;
}

int version_remind_command(std::string_view version) noexcept {
  try {
    const home_resolution home = read_environment().home;
    if (!home.path) {
      print_diagnostic(home.problem + "; nothing written");
      return 1;
    }
    if (const std::optional<std::string> warning = remind_version(*home.path, version)) {
      print_diagnostic("version-remind: " + *warning);
    }
    return 0;
  } catch (const std::exception& error) {
    print_diagnostic(std::string("version-remind: ") + error.what());
  } catch (...) {
    print_diagnostic("version-remind stopped by an unexpected error");
  }
  return 1;
}

}  // namespace vyr
