/* The second floor of the hook benchmark: the durable work of a version-change notice and nothing
   else. Beside the spool named by argv[1] it writes a sentinel-sized file under a temporary name
   and flushes it and its directory; then it opens (creating) the spool, creates the messages table
   when missing and inserts one message of a notice's size in one write transaction; then it renames
   the small file to "sentinel". That is what vyr hook-idle does to prepare, commit and publish. */
#include <fcntl.h>
#include <libgen.h>
#include <limits.h>
#include <sqlite3.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

/* About the size of a rendered version-change block. */
enum { body_size = 1000 };

/* About the size of a sentinel with its write id and perch. */
static const char small_file[] =
    "{\"version\":\"1.10.10\",\"write_id\":\"0123456789abcdef0123456789abcdef\","
    "\"notice_perch\":\"bench-perch\"}";

static int fail_file(const char* what, const char* path) {
  fprintf(stderr, "sqlite_floor: cannot %s %s\n", what, path);
  return 1;
}

/* Writes the small file at `path` and flushes it and the directory `directory`. */
static int write_durably(const char* path, const char* directory) {
  const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return fail_file("create", path);
  const ssize_t length = (ssize_t)(sizeof small_file - 1);
  if (write(fd, small_file, (size_t)length) != length || fsync(fd) != 0) {
    close(fd);
    return fail_file("write", path);
  }
  if (close(fd) != 0) return fail_file("close", path);
  const int dir = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return fail_file("open", directory);
  const int flushed = fsync(dir);
  close(dir);
  return flushed == 0 ? 0 : fail_file("flush", directory);
}

static int fail(sqlite3* db, const char* what) {
  fprintf(stderr, "sqlite_floor: cannot %s: %s\n", what, db ? sqlite3_errmsg(db) : "out of memory");
  sqlite3_close(db);
  return 1;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fputs("usage: sqlite_floor SPOOL\n", stderr);
    return 2;
  }
  char directory[PATH_MAX];
  char prepared[PATH_MAX + 32];
  char published[PATH_MAX + 32];
  snprintf(directory, sizeof directory, "%s", argv[1]);
  dirname(directory);
  snprintf(prepared, sizeof prepared, "%s/.sentinel.prepared", directory);
  snprintf(published, sizeof published, "%s/sentinel", directory);
  if (write_durably(prepared, directory) != 0) return 1;

  sqlite3* db = NULL;
  if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, NULL) != SQLITE_OK)
    return fail(db, "open the spool");
  sqlite3_busy_timeout(db, 5000);
  if (sqlite3_exec(db, "BEGIN IMMEDIATE", NULL, NULL, NULL) != SQLITE_OK) return fail(db, "begin");
  if (sqlite3_exec(db,
                   "CREATE TABLE IF NOT EXISTS messages(id INTEGER PRIMARY KEY AUTOINCREMENT, "
                   "from_id TEXT NOT NULL, body TEXT NOT NULL, "
                   "created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP)",
                   NULL, NULL, NULL) != SQLITE_OK)
    return fail(db, "create the messages table");

  static char body[body_size];
  memset(body, 'x', sizeof body);
  sqlite3_stmt* insert = NULL;
  if (sqlite3_prepare_v2(db, "INSERT INTO messages(from_id, body) VALUES(?1, ?2)", -1, &insert,
                         NULL) != SQLITE_OK)
    return fail(db, "prepare the insert");
  sqlite3_bind_text(insert, 1, "version-change", -1, SQLITE_STATIC);
  sqlite3_bind_text(insert, 2, body, (int)sizeof body, SQLITE_STATIC);
  const int stepped = sqlite3_step(insert);
  sqlite3_finalize(insert);
  if (stepped != SQLITE_DONE) return fail(db, "insert the message");
  if (sqlite3_exec(db, "COMMIT", NULL, NULL, NULL) != SQLITE_OK) return fail(db, "commit");
  if (sqlite3_close(db) != SQLITE_OK) return 1;
  return rename(prepared, published) == 0 ? 0 : fail_file("rename", prepared);
}
