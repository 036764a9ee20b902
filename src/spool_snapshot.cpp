#include "spool_snapshot.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>
#include <system_error>

#include "home_file.hpp"
#include "spool.hpp"
#include "system_failure.hpp"
#include "unique_fd.hpp"

namespace vyr {
namespace {

// Copies the regular file `from` to the new file `to`; false when there is nothing at `from`.
bool copy_regular_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  const home_file source = open_home_file(AT_FDCWD, from.c_str(), O_RDONLY);
  if (source.absent) return false;
  if (source.refused()) throw spool_refused(refusal_of(from, source.info.st_mode));
  if (!source.is_open()) {
    errno = source.error;
    throw_errno("read " + from.string());
  }
  const unique_fd target(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!target) throw_errno("create " + to.string());
  std::array<char, 64 * 1024> buffer;
  while (true) {
    const ssize_t got = ::read(source.fd.get(), buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw_errno("read " + from.string());
    if (got == 0) return true;
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(target.get(), buffer.data() + done, got - done);
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) throw_errno("write " + to.string());
      done += put;
    }
  }
}

std::filesystem::path new_private_directory() {
  std::string name = (std::filesystem::temp_directory_path() / "vyr-status-XXXXXX").string();
  if (::mkdtemp(name.data()) == nullptr) throw_errno("create a directory for a copy of a spool");
  return name;
}

}  // namespace

spool_snapshot::spool_snapshot(const std::filesystem::path& spool) {
  // Each is looked at before anything is copied: a FIFO among them is refused, never opened.
  refuse_unusable_spool_files(spool);
  directory_ = new_private_directory();
  try {
    exists_ = copy_regular_file(spool, database());
    if (!exists_) return;
    // The shared-memory index is rebuilt from the log; a journal or log is recovered from.
    for (const char* suffix : {"-journal", "-wal"}) {
      copy_regular_file(spool.string() + suffix, database().string() + suffix);
    }
  } catch (...) {
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
    throw;
  }
}

spool_snapshot::~spool_snapshot() {
  std::error_code ignored;
  std::filesystem::remove_all(directory_, ignored);
}

}  // namespace vyr
