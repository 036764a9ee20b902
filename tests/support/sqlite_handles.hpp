// Owning handles for the SQLite C API, shared by the test code that opens spools.
#pragma once

#include <sqlite3.h>

#include <memory>

namespace vc {

struct sqlite_connection_closer {
  void operator()(sqlite3* db) const noexcept { sqlite3_close(db); }
};
// Closes the connection; statements must be finalised first (declare them after it).
using sqlite_connection = std::unique_ptr<sqlite3, sqlite_connection_closer>;

struct sqlite_statement_finalizer {
  void operator()(sqlite3_stmt* statement) const noexcept { sqlite3_finalize(statement); }
};
using sqlite_statement = std::unique_ptr<sqlite3_stmt, sqlite_statement_finalizer>;

}  // namespace vc
