#include "version_remind.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <exception>
#include <stdexcept>

#include "atomic_file.hpp"
#include "diagnostic.hpp"
#include "environment.hpp"
#include "failure.hpp"
#include "file_lock.hpp"
#include "home_file.hpp"
#include "semver.hpp"
#include "sentinel.hpp"

namespace vyr {

namespace {

// Creates the home itself when it is missing, never a parent: a mistyped QMX_HOME or HOME must
// not grow a tree of directories. Whether it did.
bool create_home(const std::filesystem::path& qmx_home) {
  if (::mkdir(qmx_home.c_str(), 0777) == 0) return true;
  const int error = errno;
  struct stat info;
  if (::stat(qmx_home.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return false;
    // A file at the home's path is what is wrong, not the system's "file exists".
    fail("use the home " + qmx_home.string(), std::string("it is ") + file_kind_name(info.st_mode) +
                                                  ", not a directory; nothing written");
  }
  fail("create the home " + qmx_home.string(), system_reason(error) + "; nothing written");
}

}  // namespace

std::vector<std::string> remind_version(const std::filesystem::path& qmx_home,
                                        std::string_view version,
                                        std::chrono::milliseconds lock_wait) {
  std::vector<std::string> notes;
  if (create_home(qmx_home)) notes.push_back("created the home " + qmx_home.string());
  const std::optional<home_lock> lock = home_lock::take(qmx_home, lock_wait);
  if (!lock)
    throw std::runtime_error(home_lock_held_message(qmx_home, lock_wait) + "; nothing written");
  const std::filesystem::path sentinel = sentinel_path(qmx_home);
  sentinel_record record{std::string(version), new_write_id(), std::nullopt};
  // A notice still on its way is carried into the new sentinel, for the next hook run to
  // complete: it then tells of the move from its old version to this one. A remind back to that
  // old version undoes the move, and the notice with it.
  const sentinel_reading seen = read_home_sentinel(qmx_home);
  if (seen.what == sentinel_reading::state::recorded && seen.record.pending &&
      seen.record.pending->from_version != version) {
    record.pending = seen.record.pending;
  }
  if (std::optional<std::string> unflushed =
          write_sentinel(sentinel, record, flush_policy::flush)) {
    notes.push_back("version " + std::string(version) +
                    " recorded, but it may not survive a power loss: " + *unflushed);
  }
  return notes;
}

int version_remind_command(std::string_view version) noexcept {
  try {
    // The hook reads no more than the size limit: a longer sentinel would pass for malformed.
    if (const std::optional<std::string> problem = version_problem(version)) {
      print_diagnostic("version-remind: " + *problem +
                       (is_semver(version)
                            ? "; nothing written; version '" + std::string(version) + "'"
                            : std::string()));
      return 1;
    }
    const home_resolution home = read_environment().home;
    if (!home.path) {
      print_diagnostic(home.problem + "; nothing written");
      return 1;
    }
    for (const std::string& note : remind_version(*home.path, version)) {
      print_diagnostic("version-remind: " + note);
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
