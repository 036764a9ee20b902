#include "spool_schema.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sqlite_db.hpp"
#include "temp_dir.hpp"

namespace {

// The side-file tests depend on the journal mode taking: SQLite keeps the old one silently when
// it cannot switch.
TEST(spool_schema, creates_the_messages_table_in_the_journal_mode_asked_for) {
  const vc::temp_dir dir("spool-schema", "a scratch perch");
  vc::create_spool(dir / "spool.db", "WAL");
  EXPECT_EQ(vc::query_column(dir / "spool.db", "PRAGMA journal_mode"),
            std::vector<std::string>{"wal"});
  vc::execute(dir / "spool.db", "INSERT INTO messages(from_id, body) VALUES('peer', 'hello')");
  EXPECT_EQ(vc::query_column(dir / "spool.db",
                             "SELECT from_id || ' ' || body || ' ' || (created_at != '') "
                             "FROM messages"),
            std::vector<std::string>{"peer hello 1"});
}

}  // namespace
