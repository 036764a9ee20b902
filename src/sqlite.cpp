#include "sqlite.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "failure.hpp"
#include "hex.hpp"

namespace vyr {

namespace {

// The open(2) of every file SQLite opens itself: a spool, its journal, WAL and shared memory, and
// the directory it flushes. A name can change between any look at it and SQLite's open, so the
// open itself refuses, without blocking, whatever is not a regular file (or, opened only to read,
// a directory), and follows no link in the name of a file it may write.
int open_only_regular_files(const char* path, int flags, int mode) {
  const bool writes = (flags & (O_WRONLY | O_RDWR | O_CREAT)) != 0;
  const int fd = ::open(path, flags | O_NONBLOCK | (writes ? O_NOFOLLOW : 0), mode);
  if (fd < 0) return -1;
  struct stat info;
  if (::fstat(fd, &info) == 0 && (S_ISREG(info.st_mode) || (!writes && S_ISDIR(info.st_mode)))) {
    return fd;
  }
  ::close(fd);
  errno = EINVAL;
  return -1;
}

// Opens every file read-only through the default VFS, whatever SQLite asks for: a connection
// through it can create or change nothing, not even the write-ahead log it would otherwise open
// for writing.
int open_read_only(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags,
                   int* out_flags) {
  auto* base = static_cast<sqlite3_vfs*>(vfs->pAppData);
  flags &= ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_DELETEONCLOSE);
  return base->xOpen(base, name, file, flags | SQLITE_OPEN_READONLY, out_flags);
}

// The VFS through which a connection opens every file read-only.
constexpr const char* read_only_vfs = "vyr-read-only";

// `path` as a read-only URI whose shared memory (for a WAL database) is only read.
std::string read_only_uri(const std::filesystem::path& path) {
  std::string uri = "file:";
  for (const char c : std::filesystem::absolute(path).string()) {
    if (c == '%' || c == '?' || c == '#') {
      uri += '%';
      append_hex(uri, static_cast<unsigned char>(c), hex_case::upper);
    } else {
      uri += c;
    }
  }
  return uri + "?mode=ro&readonly_shm=1";
}

// Must run before SQLite initialises itself, which its first connection does.
bool configure_sqlite() {
  // vyr runs on one thread, so SQLite's locks between threads and its memory statistics would
  // only cost time. Neither can fail before the first connection, and either failing would
  // change nothing else.
  sqlite3_config(SQLITE_CONFIG_SINGLETHREAD);
  sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  // By default each connection lays out 20 page-cache slots at once, a page fault for each; a
  // notice needs a handful of pages, so let the cache take them as it needs them.
  sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
  // After the settings above: finding the VFS initialises SQLite.
  sqlite3_vfs* base = sqlite3_vfs_find(nullptr);
  if (base == nullptr) return false;
  if (base->iVersion >= 3 && base->xSetSystemCall != nullptr) {
    base->xSetSystemCall(base, "open",
                         reinterpret_cast<sqlite3_syscall_ptr>(open_only_regular_files));
  }
  static sqlite3_vfs read_only = *base;
  read_only.zName = read_only_vfs;
  read_only.pAppData = base;
  read_only.xOpen = open_read_only;
  read_only.pNext = nullptr;
  sqlite3_vfs_register(&read_only, 0);
  return true;
}

}  // namespace

sqlite_connection::sqlite_connection(const std::filesystem::path& path, connection_mode mode)
    : path_(path.string()) {
  [[maybe_unused]] static const bool configured = configure_sqlite();
  sqlite3* db = nullptr;
  const int rc =
      mode == connection_mode::write
          ? sqlite3_open_v2(path_.c_str(), &db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr)
          : sqlite3_open_v2(read_only_uri(path).c_str(), &db,
                            SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                            read_only_vfs);
  // Even a failed open usually yields a handle: it carries the error message and must be closed.
  db_.reset(db);
  if (db_ == nullptr) fail("open the database", SQLITE_NOMEM);
  sqlite3_extended_result_codes(db, 1);
  if (rc != SQLITE_OK) fail("open the database", rc);
}

void sqlite_connection::set_busy_timeout(int milliseconds) {
  if (const int rc = sqlite3_busy_timeout(db_.get(), milliseconds); rc != SQLITE_OK) {
    fail("set the busy timeout", rc);
  }
}

void sqlite_connection::execute(const char* sql, std::string_view what) {
  if (const int rc = sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr); rc != SQLITE_OK) {
    fail(what, rc);
  }
}

void sqlite_connection::fail(std::string_view what, int rc) const {
  const int extended = db_ != nullptr ? sqlite3_extended_errcode(db_.get()) : rc;
  const char* message = db_ != nullptr ? sqlite3_errmsg(db_.get()) : sqlite3_errstr(rc);
  vyr::fail(std::string(what) + " in " + path_,
            std::string(message) + " (extended code " + std::to_string(extended) + ")");
}

sqlite_statement::sqlite_statement(sqlite_connection& connection, std::string_view sql,
                                   std::string_view what)
    : connection_(connection), what_(what) {
  sqlite3_stmt* statement = nullptr;
  const int rc = sqlite3_prepare_v2(connection_.handle(), sql.data(), static_cast<int>(sql.size()),
                                    &statement, nullptr);
  statement_.reset(statement);
  if (rc != SQLITE_OK) connection_.fail("prepare to " + what_, rc);
}

void sqlite_statement::bind_text(int index, std::string_view value) {
  if (value.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    vyr::fail(what_, "a text of " + std::to_string(value.size()) + " bytes is too long to bind");
  }
  const int rc = sqlite3_bind_text(statement_.get(), index, value.data(),
                                   static_cast<int>(value.size()), SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) connection_.fail("bind a parameter to " + what_, rc);
}

void sqlite_statement::bind_int64(int index, std::int64_t value) {
  const int rc = sqlite3_bind_int64(statement_.get(), index, value);
  if (rc != SQLITE_OK) connection_.fail("bind a parameter to " + what_, rc);
}

int sqlite_statement::run() {
  const int rc = sqlite3_step(statement_.get());
  if (rc == SQLITE_ROW) {
    vyr::fail(what_, "the statement returned rows");
  }
  if (rc != SQLITE_DONE) connection_.fail(what_, rc);
  return sqlite3_changes(connection_.handle());
}

bool sqlite_statement::has_row() {
  const int rc = sqlite3_step(statement_.get());
  if (rc == SQLITE_ROW) return true;
  if (rc != SQLITE_DONE) connection_.fail(what_, rc);
  return false;
}

std::optional<std::string> sqlite_statement::column_text(int index) const {
  const unsigned char* text = sqlite3_column_text(statement_.get(), index);
  if (text == nullptr) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(text),
                     static_cast<std::size_t>(sqlite3_column_bytes(statement_.get(), index)));
}

sqlite_write_transaction::sqlite_write_transaction(sqlite_connection& connection)
    : connection_(connection) {
  connection_.execute("BEGIN IMMEDIATE", "begin a write transaction");
}

sqlite_write_transaction::~sqlite_write_transaction() {
  // Nothing to report from a destructor; a failed rollback is finished by closing the connection.
  if (open_) sqlite3_exec(connection_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void sqlite_write_transaction::commit() {
  connection_.execute("COMMIT", "commit the transaction");
  open_ = false;
}

}  // namespace vyr
