#include "spool.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "file_io.hpp"
#include "sqlite.hpp"
#include "sqlite_db.hpp"
#include "temp_dir.hpp"

namespace vyr {
namespace {

using strings = std::vector<std::string>;

class spool_emission : public ::testing::Test {
 protected:
  strings bodies() const {
    return vc::query_column(spool_,
                            "SELECT body FROM messages WHERE from_id = 'version-change' "
                            "ORDER BY id");
  }

  vc::temp_dir perch_{"vyr-unit", "a scratch directory"};
  std::filesystem::path spool_ = perch_ / "spool.db";
};

TEST_F(spool_emission, creates_the_database_and_commits_one_message) {
  EXPECT_EQ(emit_version_change_notice(spool_, "1.0.0 -> 1.1.0 @ 1:2:3", "the block"),
            notice_emission::inserted);
  EXPECT_EQ(bodies(), strings{"the block"});
  EXPECT_EQ(vc::query_column(spool_, "SELECT transition FROM version_change_notices"),
            strings{"1.0.0 -> 1.1.0 @ 1:2:3"});
  EXPECT_EQ(vc::query_column(spool_, "SELECT created_at IS NOT NULL FROM messages"), strings{"1"});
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
  vc::execute(spool_,
              "CREATE TABLE messages(id INTEGER PRIMARY KEY AUTOINCREMENT, "
              "from_id TEXT NOT NULL, to_id TEXT, body TEXT NOT NULL, "
              "read INTEGER NOT NULL DEFAULT 0);"
              "INSERT INTO messages(from_id, body) VALUES('peer', 'hello');");
  EXPECT_EQ(emit_version_change_notice(spool_, "1.0.0 -> 1.1.0 @ 1:2:3", "the block"),
            notice_emission::inserted);
  EXPECT_EQ(vc::query_column(spool_, "SELECT from_id || ':' || body FROM messages ORDER BY id"),
            (strings{"peer:hello", "version-change:the block"}));
}

TEST_F(spool_emission, fails_on_a_file_that_is_not_a_database_and_leaves_it_alone) {
  const std::string not_a_database(8192, 'x');
  vc::write_file(spool_, not_a_database);
  try {
    emit_version_change_notice(spool_, "1.0.0 -> 1.1.0 @ 1:2:3", "the block");
    FAIL() << "expected an sqlite_error for a spool that is not a database";
  } catch (const sqlite_error& error) {
    EXPECT_EQ(error.extended_code(), SQLITE_NOTADB) << error.what();
    EXPECT_NE(std::string(error.what()).find(spool_.string()), std::string::npos) << error.what();
  }
  EXPECT_EQ(vc::read_file(spool_), not_a_database);
}

TEST_F(spool_emission, writes_nothing_when_the_message_cannot_be_inserted) {
  // A messages table whose extra column has no default refuses the insert.
  vc::execute(spool_,
              "CREATE TABLE messages(id INTEGER PRIMARY KEY, from_id TEXT NOT NULL, "
              "body TEXT NOT NULL, to_id TEXT NOT NULL)");
  EXPECT_THROW(emit_version_change_notice(spool_, "1.0.0 -> 1.1.0 @ 1:2:3", "the block"),
               sqlite_error);
  EXPECT_EQ(vc::query_column(spool_, "SELECT COUNT(*) FROM messages"), strings{"0"});
  EXPECT_EQ(vc::query_column(
                spool_, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'version_change_notices'"),
            strings{"0"});
}

constexpr const char* messages_table =
    "CREATE TABLE messages(id INTEGER PRIMARY KEY AUTOINCREMENT, from_id TEXT NOT NULL, "
    "body TEXT NOT NULL, created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP);";

TEST_F(spool_emission, fails_and_rolls_back_when_a_trigger_swallows_an_insert) {
  const std::vector<std::pair<const char*, const char*>> swallowing = {
      {"messages",
       "CREATE TRIGGER swallow BEFORE INSERT ON messages BEGIN SELECT RAISE(IGNORE); END;"},
      {"version_change_notices",
       "CREATE TABLE version_change_notices(transition TEXT PRIMARY KEY) WITHOUT ROWID;"
       "CREATE TRIGGER swallow BEFORE INSERT ON version_change_notices "
       "BEGIN SELECT RAISE(IGNORE); END;"},
  };
  for (const auto& [table, trigger] : swallowing) {
    SCOPED_TRACE(table);
    std::filesystem::remove(spool_);
    vc::execute(spool_, std::string(messages_table) + trigger);
    try {
      emit_version_change_notice(spool_, "1.0.0 -> 1.1.0 # 1", "the block");
      FAIL() << "an insert that adds no row must fail the emission";
    } catch (const spool_refused& error) {
      EXPECT_NE(std::string(error.what()).find("(a trigger may ignore the insert)"),
                std::string::npos)
          << error.what();
    } catch (const std::exception& error) {
      FAIL() << "expected spool_refused, got: " << error.what();
    }
    EXPECT_EQ(vc::query_column(spool_, "SELECT COUNT(*) FROM messages"), strings{"0"});
    const bool notices_table = vc::query_column(spool_,
                                                "SELECT COUNT(*) FROM sqlite_master WHERE name = "
                                                "'version_change_notices'") == strings{"1"};
    if (notices_table) {
      EXPECT_EQ(vc::query_column(spool_, "SELECT COUNT(*) FROM version_change_notices"),
                strings{"0"})
          << "the transition must be rolled back";
    }
  }
}

struct after_insert_case {
  const char* name;
  const char* trigger;
  const char* diagnostic;  // a part of the refusal
};

TEST_F(spool_emission, counts_only_what_is_there_at_commit) {
  const std::vector<after_insert_case> cases = {
      {"message deleted",
       "CREATE TRIGGER gone AFTER INSERT ON messages BEGIN DELETE FROM messages WHERE id = NEW.id; "
       "END;",
       "is not there as written"},
      {"message body changed",
       "CREATE TRIGGER changed AFTER INSERT ON messages BEGIN UPDATE messages SET body = 'other' "
       "WHERE id = NEW.id; END;",
       "is not there as written"},
      {"a second notice added",
       "CREATE TRIGGER doubled AFTER INSERT ON messages WHEN NEW.body = 'the block' BEGIN INSERT "
       "INTO messages(from_id, body) VALUES('version-change', 'copy'); END;",
       "went from 0 to 2 on one insert"},
      {"transition deleted",
       "CREATE TABLE version_change_notices(transition TEXT PRIMARY KEY) WITHOUT ROWID;"
       "CREATE TRIGGER unmarked AFTER INSERT ON version_change_notices BEGIN DELETE FROM "
       "version_change_notices; END;",
       "the version transition recorded in"},
  };
  for (const after_insert_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(spool_);
    vc::execute(spool_, std::string(messages_table) + c.trigger);
    try {
      emit_version_change_notice(spool_, "-> 1.1.0 # 1 in p", "the block");
      FAIL() << "a row not there at commit must fail the emission";
    } catch (const spool_refused& error) {
      EXPECT_NE(std::string(error.what()).find(c.diagnostic), std::string::npos) << error.what();
    } catch (const std::exception& error) {
      FAIL() << "expected spool_refused, got: " << error.what();
    }
    EXPECT_EQ(vc::query_column(spool_, "SELECT COUNT(*) FROM messages"), strings{"0"})
        << "everything must be rolled back";
  }
}

TEST_F(spool_emission, tells_whether_a_transition_was_noticed_without_creating_a_spool) {
  for (const spool_access access : {spool_access::read_write, spool_access::read_only}) {
    EXPECT_FALSE(transition_noticed(spool_, "-> 1.1.0 # 1 in p", access));
    EXPECT_FALSE(std::filesystem::exists(spool_));
  }
  vc::execute(spool_, messages_table);
  EXPECT_FALSE(transition_noticed(spool_, "-> 1.1.0 # 1 in p", spool_access::read_only))
      << "a spool without the table of transitions records none";
  emit_version_change_notice(spool_, "-> 1.1.0 # 1 in p", "the block");
  EXPECT_TRUE(transition_noticed(spool_, "-> 1.1.0 # 1 in p", spool_access::read_only));
  EXPECT_FALSE(transition_noticed(spool_, "-> 1.1.0 # 2 in p", spool_access::read_write));
}

TEST_F(spool_emission, refuses_a_database_or_side_file_that_is_a_link) {
  const vc::temp_dir elsewhere{"vyr-unit", "a scratch directory"};
  const std::filesystem::path other = elsewhere / "other.db";
  vc::execute(other, "CREATE TABLE precious(x)");
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
    SCOPED_TRACE(std::string("spool.db") + suffix);
    const std::filesystem::path link = spool_.string() + suffix;
    std::filesystem::create_symlink(*suffix == '\0' ? other : elsewhere / "planted", link);
    try {
      emit_version_change_notice(spool_, "1.0.0 -> 1.1.0 # 1", "the block");
      FAIL() << "a linked spool file must be refused";
    } catch (const spool_refused& error) {
      EXPECT_EQ(std::string(error.what()),
                link.string() + " is a symbolic link, which vyr does not follow");
    }
    std::filesystem::remove(link);
    EXPECT_FALSE(std::filesystem::exists(spool_));
    EXPECT_FALSE(std::filesystem::exists(elsewhere / "planted"));
  }
  EXPECT_EQ(vc::query_column(other, "SELECT group_concat(name) FROM sqlite_master"),
            strings{"precious"});
}

TEST_F(spool_emission, writes_through_a_linked_perch_directory) {
  const vc::temp_dir elsewhere{"vyr-unit", "a scratch directory"};
  const std::filesystem::path linked_perch = perch_ / "linked";
  std::filesystem::create_directory_symlink(elsewhere.path(), linked_perch);
  EXPECT_EQ(emit_version_change_notice(linked_perch / "spool.db", "1.0.0 -> 1.1.0 # 1", "block"),
            notice_emission::inserted);
  EXPECT_EQ(vc::query_column(elsewhere / "spool.db", "SELECT body FROM messages"),
            strings{"block"});
}

}  // namespace
}  // namespace vyr
