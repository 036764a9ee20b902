#include "sqlite_db.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

class sqlite_db_test : public ::testing::Test {
 protected:
  vc::temp_dir dir_{"sqlite-db", "a scratch directory"};
  fs::path db_ = dir_ / "test.db";
};

// The probes look at a spool the tool may never have made: looking must not make one.
TEST_F(sqlite_db_test, opening_what_is_not_there_read_only_creates_nothing) {
  EXPECT_THROW(vc::sqlite_db(db_, vc::sqlite_access::read_only), std::runtime_error);
  EXPECT_THROW(vc::query_column(db_, "SELECT 1"), std::runtime_error);
  EXPECT_FALSE(fs::exists(db_));
}

TEST_F(sqlite_db_test, reads_column_zero_of_every_row_as_text) {
  vc::execute(db_, "CREATE TABLE t(x); INSERT INTO t VALUES('a'), (NULL), (3), ('')");
  EXPECT_EQ(vc::query_column(db_, "SELECT x FROM t ORDER BY rowid"),
            (std::vector<std::string>{"a", "(null)", "3", ""}));
}

}  // namespace
