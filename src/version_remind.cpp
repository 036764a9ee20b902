#include "version_remind.hpp"

#include <sys/stat.h>

#include <exception>
#include <stdexcept>

#include "atomic_file.hpp"
#include "diagnostic.hpp"
#include "environment.hpp"
#include "file_lock.hpp"
#include "home_file.hpp"
#include "semver.hpp"
#include "sentinel.hpp"

namespace vyr {

std::optional<std::string> remind_version(const std::filesystem::path& qmx_home,
                                          std::string_view version,
                                          std::chrono::milliseconds lock_wait) {
  // The hook reads no more than the size limit: a longer sentinel would pass for malformed.
  if (const std::optional<std::string> problem = version_problem(version)) {
    if (!is_semver(version)) throw std::invalid_argument(*problem);
    throw std::invalid_argument(*problem + "; nothing written; version '" + std::string(version) +
                                "'");
  }
  if (std::error_code error; !std::filesystem::create_directories(qmx_home, error) && error) {
    // A file at the home's path is what is wrong, not the system's "not a directory".
    if (struct stat info; ::stat(qmx_home.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) {
      throw std::runtime_error("cannot use the home " + qmx_home.string() + ": it is " +
                               file_kind_name(info.st_mode) + ", not a directory; nothing written");
    }
    throw std::runtime_error("cannot create the home " + qmx_home.string() + ": " +
                             error.message() + "; nothing written");
  }
  const home_lock lock(qmx_home, lock_wait);
  const std::filesystem::path sentinel = sentinel_path(qmx_home);
  sentinel_record record{std::string(version), new_write_id(), std::nullopt};
  // A notice still on its way is carried into the new sentinel, for the next hook run to
  // complete: it then tells of the move from its old version to this one. A remind back to that
  // old version undoes the move, and the notice with it.
  const sentinel_reading seen = interpret_sentinel_read(sentinel, read_sentinel_file(sentinel));
  if (seen.what == sentinel_reading::state::recorded && seen.record.pending &&
      seen.record.pending->from_version != version) {
    record.pending = seen.record.pending;
  }
  try {
    write_sentinel(sentinel, record, flush_policy::flush);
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
