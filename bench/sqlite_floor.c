/* The second floor of the hook benchmark: the SQLite work of a version-change notice and nothing
   else. Opens (creating) the spool named by argv[1], creates the messages table when missing and
   inserts one message of a notice's size in one write transaction, as vyr hook-idle does. */
#include <sqlite3.h>
#include <stdio.h>
#include <string.h>

/* About the size of a rendered version-change block. */
enum { body_size = 1000 };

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
  return sqlite3_close(db) == SQLITE_OK ? 0 : 1;
}
