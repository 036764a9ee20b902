/*
 * Checks how a version change notice is added to a spool, an SQLite database that may already hold
 * a host's own table, rows and triggers. An emission opens a spool_connection, starts a write
 * transaction, adds the notice under its key and commits; an exception on the way must leave
 * neither the message nor the key behind. The results are read through connections of their own,
 * by key with holds_notice or with plain queries. Further cases put symbolic links in place of the
 * spool's files or its directory.
 */
#include "spool.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "file_io.hpp"
#include "home_paths.hpp"
#include "spool_schema.hpp"
#include "sqlite.hpp"
#include "sqlite_db.hpp"
#include "temp_dir.hpp"

namespace vyr {
namespace {

using strings = std::vector<std::string>;

// One notice added and committed.
void emit(const std::filesystem::path& spool, std::string_view key, std::string_view body) {
  // The order of the declarations matters: the transaction uses the connection and, being declared
  // later, is destroyed first. If add_notice throws, commit is never reached and the tests expect
  // everything to be undone.
  spool_connection connection(spool);
  sqlite_write_transaction transaction(connection.connection());
  connection.add_notice(key, body);
  transaction.commit();
}

bool holds(const std::filesystem::path& spool, std::string_view key) {
  // Opens a new connection, so it sees only what has been committed.
  return spool_connection(spool).holds_notice(key);
}

class spool_emission : public ::testing::Test {
 protected:
  // Only vyr's own messages, oldest first; rows from other senders are left out.
  strings bodies() const {
    return vc::query_column(spool_,
                            "SELECT body FROM messages WHERE from_id = 'version-change' "
                            "ORDER BY id");
  }

  vc::temp_dir perch_{"vyr-unit", "a scratch directory"};
  std::filesystem::path spool_ = perch_ / vc::spool_file_name;
};

TEST_F(spool_emission, creates_the_database_and_commits_one_message) {
  emit(spool_, "1.0.0 -> 1.1.0 @ 1:2:3", "the block");
  EXPECT_EQ(bodies(), strings{"the block"});
  EXPECT_EQ(vc::query_column(spool_, "SELECT transition FROM version_change_notices"),
            strings{"1.0.0 -> 1.1.0 @ 1:2:3"});
  // SQLite gives the result of the comparison as 1, which the query helper returns as text.
  EXPECT_EQ(vc::query_column(spool_, "SELECT created_at IS NOT NULL FROM messages"), strings{"1"});
}

TEST_F(spool_emission, commits_each_key_once) {
  emit(spool_, "1.0.0 -> 1.1.0 @ 1:2:3", "first");
  // The second emission must fail as a whole. If only the key were refused, the body "again" would
  // be left behind as a duplicate notice.
  EXPECT_THROW(emit(spool_, "1.0.0 -> 1.1.0 @ 1:2:3", "again"), std::runtime_error);
  EXPECT_EQ(bodies(), strings{"first"});
}

TEST_F(spool_emission, stores_the_body_verbatim_as_a_bound_parameter) {
  // Pasted into SQL text, this body would close the string and drop the table, and its ?1 would
  // read as a parameter. As a bound value it must come back byte for byte, with the non-ASCII dash
  // and the line break.
  const std::string body = "'); DROP TABLE messages; -- \"quoted\" ?1 \xe2\x80\x94 line\nbreak";
  emit(spool_, "a -> b @ 1:2:3", body);
  EXPECT_EQ(bodies(), strings{body});
}

TEST_F(spool_emission, works_with_an_existing_messages_table_that_has_more_columns) {
  // The extra columns can be left out of an insert: to_id may be null and read has a default. The
  // insert must therefore name its columns and not rely on their number.
  vc::execute(spool_,
              "CREATE TABLE messages(id INTEGER PRIMARY KEY AUTOINCREMENT, "
              "from_id TEXT NOT NULL, to_id TEXT, body TEXT NOT NULL, "
              "read INTEGER NOT NULL DEFAULT 0);"
              "INSERT INTO messages(from_id, body) VALUES('peer', 'hello');");
  emit(spool_, "1.0.0 -> 1.1.0 @ 1:2:3", "the block");
  EXPECT_EQ(vc::query_column(spool_, "SELECT from_id || ':' || body FROM messages ORDER BY id"),
            (strings{"peer:hello", "version-change:the block"}));
}

TEST_F(spool_emission, fails_on_a_file_that_is_not_a_database_and_leaves_it_alone) {
  const std::string not_a_database(8192, 'x');
  vc::write_file(spool_, not_a_database);
  // Caught by hand because EXPECT_THROW would check the type but not the message, which must give
  // both SQLite's extended code and the path.
  try {
    emit(spool_, "1.0.0 -> 1.1.0 @ 1:2:3", "the block");
    FAIL() << "expected a failure for a spool that is not a database";
  } catch (const std::runtime_error& error) {
    const std::string code = "(extended code " + std::to_string(SQLITE_NOTADB) + ")";
    EXPECT_NE(std::string(error.what()).find(code), std::string::npos) << error.what();
    EXPECT_NE(std::string(error.what()).find(spool_.string()), std::string::npos) << error.what();
  }
  // The file may be somebody's data, so a failed emission must not reset it to an empty database.
  EXPECT_EQ(vc::read_file(spool_), not_a_database);
}

TEST_F(spool_emission, writes_nothing_when_the_message_cannot_be_inserted) {
  // A messages table whose extra column has no default refuses the insert.
  vc::execute(spool_,
              "CREATE TABLE messages(id INTEGER PRIMARY KEY, from_id TEXT NOT NULL, "
              "body TEXT NOT NULL, to_id TEXT NOT NULL)");
  // The host's to_id is NOT NULL without a default, so an insert that does not know the column is
  // refused.
  EXPECT_THROW(emit(spool_, "1.0.0 -> 1.1.0 @ 1:2:3", "the block"), std::runtime_error);
  EXPECT_EQ(vc::query_column(spool_, "SELECT COUNT(*) FROM messages"), strings{"0"});
  // SQLite creates tables inside the transaction too, so the table of keys must be gone after the
  // failure, not just its row.
  EXPECT_EQ(vc::query_column(
                spool_, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'version_change_notices'"),
            strings{"0"});
}

// A trigger in the host's spool, and what it makes of the notice: a part of the refusal, or
// empty when the notice is there as written and the emission stands.
struct trigger_case {
  const char* name;
  const char* schema;  // after the messages table
  const char* refusal;
};

void PrintTo(const trigger_case& c, std::ostream* out) {
  *out << c.name;
}

class spool_trigger : public spool_emission, public ::testing::WithParamInterface<trigger_case> {};

TEST_P(spool_trigger, commits_only_a_notice_that_is_there_as_written) {
  const trigger_case& c = GetParam();
  // The older notice goes in before the trigger exists, so it does not set the trigger off. It
  // then shows whether a failed emission gave back rows that were there before.
  vc::execute(spool_,
              std::string(vc::messages_table) +
                  ";INSERT INTO messages(from_id, body) VALUES('version-change', 'older');" +
                  c.schema);
  if (*c.refusal == '\0') {
    emit(spool_, "-> 1.1.0 # 1 in p", "the block");
    EXPECT_TRUE(holds(spool_, "-> 1.1.0 # 1 in p"));
    // Searches instead of comparing the whole list, because the rows that succeed differ: one
    // trigger leaves only "the block", the other leaves "older", "the block" and "copy".
    const strings seen = bodies();
    EXPECT_NE(std::find(seen.begin(), seen.end(), "the block"), seen.end())
        << "the notice must be there as written";
    return;
  }
  try {
    emit(spool_, "-> 1.1.0 # 1 in p", "the block");
    FAIL() << "a notice not there as written must fail the emission";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find(c.refusal), std::string::npos) << error.what();
  }
  EXPECT_EQ(bodies(), strings{"older"}) << "everything must be rolled back";
  EXPECT_FALSE(holds(spool_, "-> 1.1.0 # 1 in p")) << "the key must be rolled back";
}

// RAISE(IGNORE) skips the insert without an error, so a successful statement does not prove that
// the row exists; the deleting and updating triggers undo it just as quietly. Hence the notice has
// to be looked up before the commit. The key rows create the table of keys themselves, since a
// trigger needs its table to exist.
INSTANTIATE_TEST_SUITE_P(
    triggers, spool_trigger,
    ::testing::Values(
        trigger_case{"message_ignored",
                     "CREATE TRIGGER swallow BEFORE INSERT ON messages BEGIN SELECT RAISE(IGNORE); "
                     "END;",
                     "is not there as written"},
        trigger_case{"key_ignored",
                     "CREATE TABLE version_change_notices(transition TEXT PRIMARY KEY) WITHOUT "
                     "ROWID; CREATE TRIGGER swallow BEFORE INSERT ON version_change_notices BEGIN "
                     "SELECT RAISE(IGNORE); END;",
                     "cannot record the version transition in"},
        trigger_case{"message_deleted",
                     "CREATE TRIGGER gone AFTER INSERT ON messages BEGIN DELETE FROM messages "
                     "WHERE id = NEW.id; END;",
                     "is not there as written"},
        trigger_case{"message_body_changed",
                     "CREATE TRIGGER changed AFTER INSERT ON messages BEGIN UPDATE messages SET "
                     "body = 'other' WHERE id = NEW.id; END;",
                     "is not there as written"},
        trigger_case{"key_deleted",
                     "CREATE TABLE version_change_notices(transition TEXT PRIMARY KEY) WITHOUT "
                     "ROWID; CREATE TRIGGER unmarked AFTER INSERT ON version_change_notices BEGIN "
                     "DELETE FROM version_change_notices; END;",
                     "cannot record the version transition in"},
        // The host's own rule for its other rows leaves vyr's notice as written: it stands.
        trigger_case{"older_notices_deleted",
                     "CREATE TRIGGER keep_latest AFTER INSERT ON messages WHEN "
                     "NEW.from_id = 'version-change' BEGIN DELETE FROM messages WHERE from_id = "
                     "'version-change' AND id < NEW.id; END;",
                     ""},
        trigger_case{"a_second_notice_added",
                     "CREATE TRIGGER doubled AFTER INSERT ON messages WHEN NEW.body = 'the block' "
                     "BEGIN INSERT INTO messages(from_id, body) VALUES('version-change', 'copy'); "
                     "END;",
                     ""}),
    ::testing::PrintToStringParamName());

TEST_F(spool_emission, tells_whether_it_holds_a_notice_by_its_key) {
  EXPECT_FALSE(holds(spool_, "-> 1.1.0 # 1")) << "a new spool holds none";
  vc::create_spool(spool_);
  // This spool has its messages table but no keys yet, so asking must answer no instead of failing
  // on the missing table.
  EXPECT_FALSE(holds(spool_, "-> 1.1.0 # 1")) << "a spool without the table of keys holds none";
  emit(spool_, "-> 1.1.0 # 1", "the block");
  EXPECT_TRUE(holds(spool_, "-> 1.1.0 # 1"));
  EXPECT_FALSE(holds(spool_, "-> 1.1.0 # 2"));
}

// A file of the spool that is a symbolic link: the database itself, or a side file SQLite would
// open next to it.
struct linked_file_case {
  const char* name;
  const char* suffix;  // after spool.db
  bool opened;         // whether an emission into a new spool opens that file
};

// Prints the file's name, such as the database's name followed by "-journal". The dot and hyphen
// are not allowed in a test name, so the suite takes its names from the name field instead.
void PrintTo(const linked_file_case& c, std::ostream* out) {
  *out << vc::spool_file_name << c.suffix;
}

class spool_linked_file : public spool_emission,
                          public ::testing::WithParamInterface<linked_file_case> {};

// Nothing is ever written through a link: a file the emission opens fails it, one it does not
// open (a rollback journal's spool has no WAL) is never looked at.
TEST_P(spool_linked_file, is_never_followed) {
  const linked_file_case& c = GetParam();
  const vc::temp_dir elsewhere{"vyr-unit", "a scratch directory"};
  const std::filesystem::path other = elsewhere / "other.db";
  vc::execute(other, "CREATE TABLE precious(x)");
  const std::filesystem::path link = spool_.string() + c.suffix;
  // The database link leads to a real database, which would accept the notice if followed. The
  // side file links lead to a path that does not exist, which would be created if followed.
  std::filesystem::create_symlink(*c.suffix == '\0' ? other : elsewhere / "planted", link);
  if (c.opened) {
    try {
      emit(spool_, "1.0.0 -> 1.1.0 # 1", "the block");
      ADD_FAILURE() << "a linked spool file must be refused";
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find(spool_.string()), std::string::npos)
          << "the failure must name the spool, got: " << error.what();
    }
  } else {
    // A link at a side file that is never opened must not block the notice.
    emit(spool_, "1.0.0 -> 1.1.0 # 1", "the block");
    EXPECT_TRUE(holds(spool_, "1.0.0 -> 1.1.0 # 1"));
  }
  EXPECT_FALSE(std::filesystem::exists(elsewhere / "planted"));
  // The other database must still hold its one table and no table from an emission.
  EXPECT_EQ(vc::query_column(other, "SELECT group_concat(name) FROM sqlite_master"),
            strings{"precious"});
}

INSTANTIATE_TEST_SUITE_P(links, spool_linked_file,
                         ::testing::Values(linked_file_case{"database", "", true},
                                           linked_file_case{"journal", "-journal", true},
                                           linked_file_case{"wal", "-wal", false},
                                           linked_file_case{"shm", "-shm", false}),
                         [](const ::testing::TestParamInfo<linked_file_case>& info) {
                           return std::string(info.param.name);
                         });

// A link is refused for the spool's files but accepted for the directory that holds them. The
// result is read through the real directory, which shows where the database ended up.
TEST_F(spool_emission, writes_through_a_linked_perch_directory) {
  const vc::temp_dir elsewhere{"vyr-unit", "a scratch directory"};
  const std::filesystem::path linked_perch = perch_ / "linked";
  std::filesystem::create_directory_symlink(elsewhere.path(), linked_perch);
  emit(linked_perch / vc::spool_file_name, "1.0.0 -> 1.1.0 # 1", "block");
  EXPECT_EQ(vc::query_column(elsewhere / vc::spool_file_name, "SELECT body FROM messages"),
            strings{"block"});
}

}  // namespace
}  // namespace vyr
