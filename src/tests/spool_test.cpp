#include "spool.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "scratch_dir.hpp"
#include "sqlite.hpp"
#include "sqlite_query.hpp"

namespace vyr {
namespace {

using strings = std::vector<std::string>;

class spool_emission : public ::testing::Test {
 protected:
  strings bodies() const {
    return testing::query_column(spool_,
                                 "SELECT body FROM messages WHERE from_id = 'version-change' "
                                 "ORDER BY id");
  }

  testing::scratch_dir perch_;
  std::filesystem::path spool_ = perch_ / "spool.db";
};

TEST_F(spool_emission, creates_the_database_and_commits_one_message) {
  EXPECT_EQ(emit_version_change_notice(spool_, "1.0.0 -> 1.1.0 @ 1:2:3", "the block"),
            notice_emission::inserted);
  EXPECT_EQ(bodies(), strings{"the block"});
  EXPECT_EQ(testing::query_column(spool_, "SELECT transition FROM version_change_notices"),
            strings{"1.0.0 -> 1.1.0 @ 1:2:3"});
  EXPECT_EQ(testing::query_column(spool_, "SELECT created_at IS NOT NULL FROM messages"),
            strings{"1"});
}

TEST_F(spool_emission, emits_each_transition_once) {
  emit_version_change_notice(spool_, "1.0.0 -> 1.1.0 @ 1:2:3", "first");
  EXPECT_EQ(emit_version_change_notice(spool_, "1.0.0 -> 1.1.0 @ 1:2:3", "again"),
            notice_emission::already_present);
  EXPECT_EQ(bodies(), strings{"first"});

  // The same versions recorded by a new sentinel file are a new transition.
  EXPECT_EQ(emit_version_change_notice(spool_, "1.0.0 -> 1.1.0 @ 1:9:3", "re-upgrade"),
            notice_emission::inserted);
  EXPECT_EQ(bodies(), (strings{"first", "re-upgrade"}));
}

TEST_F(spool_emission, stores_the_body_verbatim_as_a_bound_parameter) {
  const std::string body = "'); DROP TABLE messages; -- \"quoted\" ?1 \xe2\x80\x94 line\nbreak";
  emit_version_change_notice(spool_, "a -> b @ 1:2:3", body);
  EXPECT_EQ(bodies(), strings{body});
}

TEST_F(spool_emission, works_with_an_existing_messages_table_that_has_more_columns) {
  testing::execute(spool_,
                   "CREATE TABLE messages(id INTEGER PRIMARY KEY AUTOINCREMENT, "
                   "from_id TEXT NOT NULL, to_id TEXT, body TEXT NOT NULL, "
                   "read INTEGER NOT NULL DEFAULT 0);"
                   "INSERT INTO messages(from_id, body) VALUES('peer', 'hello');");
  EXPECT_EQ(emit_version_change_notice(spool_, "1.0.0 -> 1.1.0 @ 1:2:3", "the block"),
            notice_emission::inserted);
  EXPECT_EQ(
      testing::query_column(spool_, "SELECT from_id || ':' || body FROM messages ORDER BY id"),
      (strings{"peer:hello", "version-change:the block"}));
}

TEST_F(spool_emission, fails_on_a_file_that_is_not_a_database_and_leaves_it_alone) {
  const std::string not_a_database(8192, 'x');
  testing::write_file(spool_, not_a_database);
  try {
    emit_version_change_notice(spool_, "1.0.0 -> 1.1.0 @ 1:2:3", "the block");
    FAIL() << "expected an sqlite_error for a spool that is not a database";
  } catch (const sqlite_error& error) {
    EXPECT_EQ(error.extended_code(), SQLITE_NOTADB) << error.what();
    EXPECT_NE(std::string(error.what()).find(spool_.string()), std::string::npos) << error.what();
  }
  EXPECT_EQ(testing::read_file(spool_), not_a_database);
}

TEST_F(spool_emission, writes_nothing_when_the_message_cannot_be_inserted) {
  // A messages table whose extra column has no default refuses the insert.
  testing::execute(spool_,
                   "CREATE TABLE messages(id INTEGER PRIMARY KEY, from_id TEXT NOT NULL, "
                   "body TEXT NOT NULL, to_id TEXT NOT NULL)");
  EXPECT_THROW(emit_version_change_notice(spool_, "1.0.0 -> 1.1.0 @ 1:2:3", "the block"),
               sqlite_error);
  EXPECT_EQ(testing::query_column(spool_, "SELECT COUNT(*) FROM messages"), strings{"0"});
  EXPECT_EQ(testing::query_column(
                spool_, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'version_change_notices'"),
            strings{"0"});
}

}  // namespace
}  // namespace vyr
