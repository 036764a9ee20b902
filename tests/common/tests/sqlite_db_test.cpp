#include "sqlite_db.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using strings = std::vector<std::string>;

std::string error_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "(no error)";
}

class sqlite_db_test : public ::testing::Test {
 protected:
  vc::temp_dir dir_{"sqlite-db", "a scratch directory"};
  fs::path db_ = dir_ / "test.db";
};

TEST_F(sqlite_db_test, opening_what_is_not_there_names_the_path_and_creates_nothing) {
  EXPECT_EQ(error_of([&] { vc::sqlite_db(db_, vc::sqlite_access::read_only); }),
            "cannot open " + db_.native() + ": unable to open database file");
  EXPECT_EQ(error_of([&] { vc::query_column(db_, "SELECT 1"); }),
            "cannot open " + db_.native() + ": unable to open database file");
  EXPECT_FALSE(fs::exists(db_));
}

TEST_F(sqlite_db_test, a_failing_statement_names_itself_and_sqlites_reason) {
  vc::execute(db_, "CREATE TABLE t(x NOT NULL)");
  EXPECT_EQ(error_of([&] { vc::execute(db_, "INSERT INTO missing VALUES(1)"); }),
            "cannot run INSERT INTO missing VALUES(1): no such table: missing");
  vc::sqlite_db db(db_, vc::sqlite_access::read_write);
  EXPECT_EQ(error_of([&] { vc::sqlite_statement(db, "SELEC 1"); }),
            "cannot prepare SELEC 1: near \"SELEC\": syntax error");
  EXPECT_EQ(
      error_of([&] { vc::sqlite_statement(db, "INSERT INTO t VALUES(?1)").bind(2, 1).run(); }),
      "cannot bind parameter 2 of INSERT INTO t VALUES(?1): column index out of range");
  EXPECT_EQ(error_of([&] { vc::sqlite_statement(db, "INSERT INTO t VALUES(NULL)").run(); }),
            "cannot run INSERT INTO t VALUES(NULL): NOT NULL constraint failed: t.x");
}

TEST_F(sqlite_db_test, reads_column_zero_of_every_row_as_text) {
  vc::execute(db_, "CREATE TABLE t(x); INSERT INTO t VALUES('a'), (NULL), (3), ('')");
  EXPECT_EQ(vc::query_column(db_, "SELECT x FROM t ORDER BY rowid"),
            (strings{"a", "(null)", "3", ""}));
  EXPECT_EQ(error_of([&] { vc::execute(db_, "garbage"); }).substr(0, 19), "cannot run garbage:");
}

}  // namespace
