// A private copy of a spool, for reading what it holds without creating, changing or locking
// anything beside it, as `vyr status` must. The database and the journal or write-ahead log
// beside it are copied into a fresh directory under the system's temporary directory; SQLite then
// recovers the copy as the spool's next writer would recover the spool: a journal that a killed
// writer left is rolled back, a write-ahead log's committed transactions are read.
#pragma once

#include <filesystem>

namespace vyr {

class spool_snapshot {
 public:
  // Copies the spool at `spool` when there is one. Throws spool_refused for a spool file that is
  // not a regular file, std::system_error when one cannot be read or copied.
  explicit spool_snapshot(const std::filesystem::path& spool);
  ~spool_snapshot();
  spool_snapshot(const spool_snapshot&) = delete;
  spool_snapshot& operator=(const spool_snapshot&) = delete;

  // Whether there was a spool to copy.
  bool exists() const { return exists_; }
  // The copy's database, to open read-write: only the copy changes.
  std::filesystem::path database() const { return directory_ / "spool.db"; }

 private:
  std::filesystem::path directory_;
  bool exists_ = false;
};

}  // namespace vyr
