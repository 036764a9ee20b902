#include "version_remind.hpp"

#include <exception>

#include "atomic_file.hpp"
#include "diagnostic.hpp"
#include "environment.hpp"
#include "file_lock.hpp"
#include "notice_commit.hpp"
#include "semver.hpp"
#include "sentinel.hpp"

namespace vyr {

remind_report remind_version(const std::optional<std::filesystem::path>& qmx_home,
                             std::string_view version,
                             std::chrono::milliseconds lock_wait) noexcept {
  try {
    // The hook reads no more than the size limit: a longer sentinel would pass for malformed.
    if (const std::string problem = version_problem(version); !problem.empty()) {
      if (!is_semver(version)) return {1, problem};
      return {1, problem + "; nothing written; version '" + std::string(version) + "'"};
    }
    if (!qmx_home) return {1, "neither QMX_HOME nor HOME is set; nothing written"};
    if (std::error_code error; !std::filesystem::create_directories(*qmx_home, error) && error) {
      return {1, "cannot create the home " + qmx_home->string() + ": " + error.message() +
                     "; nothing written"};
    }
    const exclusive_file_lock lock(sentinel_lock_path(*qmx_home), lock_wait);
    const std::filesystem::path sentinel = sentinel_path(*qmx_home);
    // A hook run killed before publishing its sentinel is completed or undone first. One that
    // cannot be settled now never will roll forward: it names the sentinel this write replaces.
    settle_prepared_sentinel(*qmx_home);
    try {
      write_sentinel(sentinel, version);
    } catch (const replaced_but_not_flushed& unflushed) {
      return {0, "version " + std::string(version) + " recorded, but it may not survive a power " +
                     "loss: " + unflushed.what()};
    }
    return {0, {}};
  } catch (const std::exception& error) {
    try {
      return {1, error.what()};
    } catch (...) {
    }
  } catch (...) {
  }
  return {};
}

int version_remind_command(std::string_view version) noexcept {
  try {
    const home_resolution home = read_environment().home;
    if (!home.path) {
      print_diagnostic(home.problem + "; nothing written");
      return 1;
    }
    const remind_report report = remind_version(home.path, version);
    if (!report.diagnostic.empty()) print_diagnostic("version-remind: " + report.diagnostic);
    return report.exit_code;
  } catch (...) {
    print_diagnostic("version-remind stopped by an unexpected error");
    return 1;
  }
}

}  // namespace vyr
