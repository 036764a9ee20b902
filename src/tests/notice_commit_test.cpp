/*
 * Checks that a version-change notice still reaches a perch's spool, and is not written twice,
 * when a run stops between recording it in the sentinel and clearing it. The tests put a home into
 * the state such a run leaves, then call the hook, status, emit_notice or remind code and compare
 * the sentinel and the spool with what is expected. pending_home owns that state on disk, so the
 * order of calls in a test is the order of the runs it plays. A table covers the leftovers, single
 * tests cover refusals, keys and reminders, and the end checks the encoding of perch names.
 */
#include "notice_commit.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "file_io.hpp"
#include "home_paths.hpp"
#include "hook_idle.hpp"
#include "product_home.hpp"
#include "reason_printing.hpp"
#include "sentinel.hpp"
#include "spool.hpp"
#include "sqlite.hpp"
#include "sqlite_db.hpp"
#include "standard_fixtures.hpp"
#include "status.hpp"
#include "status_format.hpp"
#include "version_remind.hpp"

namespace vyr {
namespace {

using strings = std::vector<std::string>;

// The two ids differ so that a key made from the pending one cannot match the id in the sentinel a
// fresh home starts with.
constexpr std::string_view old_write_id = "00000000000000000000000000000001";
constexpr std::string_view pending_write_id = "0123456789abcdef0123456789abcdef";
// Deliberately unlike a real notice body: where the table expects exactly this text, the spool
// must still hold the entry leave() put there, not one the hook wrote again.
const std::string notice_of_killed_run = "notice of the killed run";

// What a run stopped between recording its notice as pending and clearing it left.
enum class leftover {
  not_committed,         // the sentinel names the notice; the spool does not hold it
  committed,             // the spool holds it too: only the clearing was lost
  perch_gone,            // the notice's perch was removed since
  perch_now_a_file,      // a regular file was put where the notice's perch was
  spool_a_link,          // the notice's spool is a symbolic link
  spool_not_a_database,  // the notice's spool holds garbage
};

// Every version-like token in a sentinel's text is its own version.
::testing::AssertionResult holds_only_its_own_version(const std::string& text) {
  // Text that does not parse fails at once, as there is no version to compare the tokens with.
  const std::optional<sentinel_record> record = parse_sentinel_record(text);
  if (!record) return ::testing::AssertionFailure() << "no version recorded: " << text;
  // The digit runs are greedy, so 1.10.10 is matched whole and not as 1.10.1. A pending notice
  // also records its old version, so callers use this check only once no notice should be pending.
  static const std::regex version_like("[0-9]+\\.[0-9]+\\.[0-9]+");
  for (auto token = std::sregex_iterator(text.begin(), text.end(), version_like);
       token != std::sregex_iterator(); ++token) {
    if (token->str() != record->version) {
      return ::testing::AssertionFailure() << "the sentinel records " << record->version
                                           << " but also holds " << token->str() << ": " << text;
    }
  }
  return ::testing::AssertionSuccess();
}

// The standard product home with a sentinel recording 1.10.9 under a write id.
class pending_home {
 public:
  // The members are initialised before this body runs, so sentinel_ already holds its path. The
  // empty third field means that no notice is pending until a test calls leave() or runs the hook.
  pending_home() {
    vc::write_file(sentinel_, format_sentinel({std::string(vc::old_version),
                                               std::string(old_write_id), std::nullopt}));
  }

  // Runs the hook inside the test process for test-session. The version goes in as an override, so
  // one test can play runs of several versions in turn on the same home.
  hook_report run(std::string_view version = vc::tool_version) const {
    return run_hook_idle({
        .payload = R"({"session_id":"test-session"})",
        .environment = {.home = {home_.path(), {}},
                        .plugin_root = std::nullopt,
                        .override_version = std::string(version)},
    });
  }

  // Takes the same home, session and version override as run(), so what it predicts can be held
  // against what a run() straight afterwards does.
  status_report status(std::string_view version = vc::tool_version) const {
    status_inputs inputs;
    inputs.environment.home = {home_.path(), {}};
    inputs.environment.override_version = std::string(version);
    inputs.session_id = "test-session";
    return gather_status(inputs);
  }

  // The sentinel a run stopped at `kind` left, with the notice 1.10.9 -> 1.10.10 pending.
  void leave(leftover kind) const {
    // Both cases name a perch other than the standard one, which has to stay usable so that the
    // notice can be redirected to it.
    const bool elsewhere = kind == leftover::perch_gone || kind == leftover::perch_now_a_file;
    // The sentinel already records the new version while the pending part keeps the old one. A
    // hook running as 1.10.10 therefore sees no version change, and has only the pending notice to
    // settle.
    const sentinel_record left{
        std::string(vc::tool_version), std::string(pending_write_id),
        pending_notice{key(), std::string(vc::old_version), elsewhere ? "retired" : "test-vyr"}};
    vc::write_file(sentinel_, format_sentinel(left));
    switch (kind) {
      // Uses the same key as the sentinel, which ties the spool entry to the pending notice. The
      // entry takes effect only with commit(), and the braces destroy the transaction and then the
      // connection before the hook opens the same database.
      case leftover::committed: {
        spool_connection spool(home_.spool());
        sqlite_write_transaction transaction(spool.connection());
        spool.add_notice(key(), notice_of_killed_run);
        transaction.commit();
        break;
      }
      case leftover::perch_now_a_file:
        vc::write_file(vc::perch_path(home_.path(), "retired"), "not a perch");
        break;
      case leftover::spool_a_link:
        // create_symlink throws if something is already at that path, so this case relies on a
        // fresh home having no spool yet.
        std::filesystem::create_symlink(home_ / "elsewhere.db", home_.spool());
        break;
      case leftover::spool_not_a_database:
        // The file must not be empty: SQLite takes a zero-length file for an empty database, and
        // the case would no longer be about a damaged one.
        vc::write_file(home_.spool(), std::string(8192, 'x'));
        break;
      // not_committed and perch_gone need nothing more than the sentinel: the missing spool entry
      // or the missing perch is itself the state to test.
      default:
        break;
    }
  }

  // leave() and the assertions both take the key from here, so they cannot disagree about which
  // notice is meant. It uses the pending write id, not the one the fresh home starts with.
  static std::string key() { return version_transition_key(vc::tool_version, pending_write_id); }

  // The notices in the standard perch's spool; one that is not a database shows as such.
  strings notices() const {
    // is_symlink looks at the link itself while exists follows it. Without the first test, a link
    // to a real database would be read as if it were the perch's own spool.
    if (std::filesystem::is_symlink(home_.spool()) || !std::filesystem::exists(home_.spool())) {
      return {};
    }
    try {
      // Asks the schema first, so that a database in which the messages table was not created yet
      // counts as having no notices. The count comes back as text, hence the comparison with "0".
      if (vc::query_column(home_.spool(),
                           "SELECT count(*) FROM sqlite_master WHERE name = 'messages'") ==
          strings{"0"}) {
        return {};
      }
    } catch (const std::exception&) {
      // Returned instead of letting the exception end the test, so the table can expect this
      // marker. If the hook replaced the damaged spool with a working one, the marker would vanish
      // and the row would fail.
      return {"(not a database)"};
    }
    return home_.notices();
  }
  // A missing file reads as a fixed text, so failure messages that print the sentinel show that it
  // is absent.
  std::string sentinel() const { return vc::read_file(sentinel_).value_or("(no sentinel)"); }
  std::optional<sentinel_record> record() const { return parse_sentinel_record(sentinel()); }
  const vc::product_home& home() const { return home_; }

 private:
  // Must stay declared before sentinel_, whose initialiser calls it: members are initialised in
  // the order of declaration.
  const vc::product_home home_;
  const std::filesystem::path sentinel_ = home_.sentinel();
};

// Ends each diagnostic with a newline. No diagnostics give an empty string, which is what the
// quiet rows of the table compare with.
std::string all(const hook_report& report) {
  std::string text;
  for (const std::string& line : report.diagnostics) text += line + '\n';
  return text;
}

// "*" accepts any body at its position but still stands for exactly one notice: {"*"} fails both
// for an empty spool and for a notice that was delivered twice.
bool same_notices(const strings& seen, const strings& expected) {
  if (seen.size() != expected.size()) return false;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    if (expected[i] != "*" && expected[i] != seen[i]) return false;
  }
  return true;
}

// Used in failure messages only, so each body is cut to its first 40 characters.
std::string joined(const strings& notices) {
  std::string text;
  for (const std::string& n : notices) text += "[" + n.substr(0, 40) + "] ";
  return text;
}

// One leftover, with what status must announce for it and what the next hook run must make of it.
struct settling_case {
  std::string name;
  leftover left;
  std::string hook_version;      // the version the next hook runs as
  hook_reason outcome;           // of that run
  strings notices;               // in the standard perch afterwards, oldest first ("*" any body)
  std::string sentinel_version;  // recorded afterwards
  bool still_pending;            // the sentinel still names the notice
  std::string diagnostic = {};   // in the run's diagnostics, when not empty
  // What vyr status, run before the hook, says: the plan for the pending notice, and the reason
  // of its decision.
  std::string status_action;
  std::string status_reason;
};

void PrintTo(const settling_case& c, std::ostream* out) {
  *out << c.name;
}

class settling : public ::testing::TestWithParam<settling_case> {};

TEST_P(settling, the_next_run_completes_the_notice_the_sentinel_names) {
  const settling_case& c = GetParam();
  const pending_home home;
  home.leave(c.left);

  // Status has to be asked before the hook runs, because the hook may settle the notice it reports
  // on. The sentinel's text is kept to show that status did not change it.
  const std::string left = home.sentinel();
  // Goes through the formatted text and back, so the JSON output is tested together with the
  // gathered values.
  const nlohmann::json json =
      nlohmann::json::parse(format_status_json(home.status(c.hook_version)));
  EXPECT_EQ(json["pending"]["key"], pending_home::key()) << json.dump();
  EXPECT_EQ(json["pending"]["action"], c.status_action) << json.dump();
  EXPECT_EQ(json["decision"]["reason"], c.status_reason) << json["decision"].dump();
  EXPECT_EQ(home.sentinel(), left) << "status must settle nothing";

  const hook_report report = home.run(c.hook_version);
  EXPECT_EQ(report.reason, c.outcome) << all(report);
  // An empty expectation is strict: the run must print nothing at all. Otherwise it is enough that
  // the expected text appears somewhere in the output.
  if (c.diagnostic.empty()) {
    EXPECT_EQ(all(report), "");
  } else {
    EXPECT_NE(all(report).find(c.diagnostic), std::string::npos) << all(report);
  }
  // Asks for a directory and not for mere existence, since with perch_now_a_file a regular file is
  // rightly still at that path.
  if (c.left == leftover::perch_gone || c.left == leftover::perch_now_a_file) {
    EXPECT_FALSE(std::filesystem::is_directory(vc::perch_path(home.home().path(), "retired")))
        << "a notice for a perch that is gone must not bring it back";
  }
  EXPECT_TRUE(same_notices(home.notices(), c.notices))
      << "expected " << joined(c.notices) << "got " << joined(home.notices());
  // An assertion that ends the test, because the lines below dereference the record.
  ASSERT_TRUE(home.record()) << home.sentinel();
  EXPECT_EQ(home.record()->version, c.sentinel_version) << home.sentinel();
  EXPECT_EQ(home.record()->pending.has_value(), c.still_pending) << home.sentinel();
  // A notice still pending keeps its old version in the sentinel, so the check for a single
  // version would fail there by design.
  if (!c.still_pending) {
    EXPECT_TRUE(holds_only_its_own_version(home.sentinel()));
  }
}

// Each row starts from a sentinel at 1.10.10 with 1.10.9 -> 1.10.10 pending. A hook running as
// 1.10.10 can thus add at most the pending notice, while one running as 1.10.9 also sees a change
// and owes a second notice, for 1.10.10 -> 1.10.9. Rows that leave out the diagnostic get its
// empty default and so demand a silent run.
INSTANTIATE_TEST_SUITE_P(
    pending_notice, settling,
    ::testing::Values(
        settling_case{.name = "not_committed_is_delivered",
                      .left = leftover::not_committed,
                      .hook_version = "1.10.10",
                      .outcome = hook_reason::up_to_date,
                      .notices = {"*"},
                      .sentinel_version = "1.10.10",
                      .still_pending = false,
                      .status_action = "complete",
                      .status_reason = "up_to_date"},
        settling_case{.name = "committed_is_only_cleared",
                      .left = leftover::committed,
                      .hook_version = "1.10.10",
                      .outcome = hook_reason::up_to_date,
                      .notices = {notice_of_killed_run},
                      .sentinel_version = "1.10.10",
                      .still_pending = false,
                      .status_action = "complete",
                      .status_reason = "up_to_date"},
        // The upgrade happened before the downgrade: its notice comes first, then the
        // downgrade's, as for a run that was never stopped.
        settling_case{.name = "not_committed_then_a_downgrade_gets_both_notices",
                      .left = leftover::not_committed,
                      .hook_version = "1.10.9",
                      .outcome = hook_reason::version_changed,
                      .notices = {"*", "*"},
                      .sentinel_version = "1.10.9",
                      .still_pending = false,
                      .status_action = "complete",
                      .status_reason = "version_changed"},
        settling_case{.name = "committed_then_a_downgrade_gets_its_own_notice",
                      .left = leftover::committed,
                      .hook_version = "1.10.9",
                      .outcome = hook_reason::version_changed,
                      .notices = {notice_of_killed_run, "*"},
                      .sentinel_version = "1.10.9",
                      .still_pending = false,
                      .status_action = "complete",
                      .status_reason = "version_changed"},
        // The perch the host removed cannot show whether the notice reached it: the session's
        // own perch gets it.
        settling_case{.name = "perch_gone_goes_to_the_runs_perch",
                      .left = leftover::perch_gone,
                      .hook_version = "1.10.10",
                      .outcome = hook_reason::up_to_date,
                      .notices = {"*"},
                      .sentinel_version = "1.10.10",
                      .still_pending = false,
                      .status_action = "redirect",
                      .status_reason = "up_to_date"},
        settling_case{.name = "perch_replaced_by_a_file_counts_as_gone",
                      .left = leftover::perch_now_a_file,
                      .hook_version = "1.10.10",
                      .outcome = hook_reason::up_to_date,
                      .notices = {"*"},
                      .sentinel_version = "1.10.10",
                      .still_pending = false,
                      .status_action = "redirect",
                      .status_reason = "up_to_date"},
        settling_case{.name = "spool_a_link_is_kept_with_one_line",
                      .left = leftover::spool_a_link,
                      .hook_version = "1.10.10",
                      .outcome = hook_reason::pending_kept,
                      .notices = {},
                      .sentinel_version = "1.10.10",
                      .still_pending = true,
                      .diagnostic = "is a symbolic link, which vyr does not follow; every stop "
                                    "tries again",
                      .status_action = "keep",
                      .status_reason = "pending_kept"},
        // Only reading the spool tells it is damaged; status reads none for a pending notice.
        settling_case{.name = "spool_not_a_database_is_kept",
                      .left = leftover::spool_not_a_database,
                      .hook_version = "1.10.10",
                      .outcome = hook_reason::failed,
                      .notices = {"(not a database)"},
                      .sentinel_version = "1.10.10",
                      .still_pending = true,
                      .diagnostic = "kept pending: ",
                      .status_action = "complete",
                      .status_reason = "up_to_date"}),
    ::testing::PrintToStringParamName());

TEST(notice_delivery, a_session_without_a_perch_keeps_a_notice_whose_perch_is_gone) {
  const pending_home home;
  home.leave(leftover::perch_gone);
  // Calls the hook directly because pending_home::run() sends test-session, and this test needs a
  // session that has no perch.
  const hook_report report = run_hook_idle({
      .payload = R"({"session_id":"other-session"})",
      .environment = {.home = {home.home().path(), {}},
                      .plugin_root = std::nullopt,
                      .override_version = "1.10.10"},
  });
  EXPECT_EQ(report.reason, hook_reason::up_to_date) << all(report);
  ASSERT_TRUE(home.record()) << home.sentinel();
  // The reason is up_to_date whether or not the notice was kept, so the sentinel has to be looked
  // at to tell the two apart.
  EXPECT_TRUE(home.record()->pending) << "kept for a run that has a perch: " << home.sentinel();
  // This run is for test-session. The retired perch is still gone, so the notice goes to the
  // standard perch, whose spool notices() reads.
  EXPECT_EQ(home.run().reason, hook_reason::up_to_date);
  EXPECT_EQ(home.notices().size(), 1u) << "the next run with a perch delivers it";
  EXPECT_FALSE(home.record()->pending) << home.sentinel();
}

TEST(notice_delivery, fails_before_any_notice_when_the_home_cannot_take_the_new_sentinel) {
  const pending_home home;
  const sentinel_record seen = home.record().value();
  // A directory at the temporary sentinel's name refuses the new sentinel as a full home does.
  std::filesystem::create_directory(home.home() / ".last-seen-version.json.vyr-tmp");
  // The old version in the pending part is the one that seen records, so this is a consistent move
  // from 1.10.9 to 1.10.10 and only the blocked temporary file can stop it.
  const sentinel_record next{"1.10.10", std::string(pending_write_id),
                             pending_notice{pending_home::key(), "1.10.9", "test-vyr"}};
  const notice_delivery delivery = emit_notice(home.home().path(), seen, next, "b");
  EXPECT_EQ(delivery.what, notice_delivery::result::not_begun);
  ASSERT_EQ(delivery.diagnostics.size(), 1u);
  EXPECT_NE(delivery.diagnostics[0].find(
                "version-change notice 1.10.9 -> 1.10.10 for perch test-vyr not written, "
                "sentinel left as it was: cannot create a temporary file "),
            std::string::npos)
      << delivery.diagnostics[0];
  EXPECT_EQ(home.notices(), strings{}) << "no notice may exist before the sentinel names it";
  // Compares the whole record, so a changed write id or a pending notice left behind would fail as
  // well as a changed version.
  EXPECT_EQ(home.record(), seen);
}

TEST(notice_delivery, commits_nothing_once_another_run_changed_the_sentinel) {
  const pending_home home;
  // Another run wrote a sentinel between this run's reading under the lock and its commit, as
  // it can only when the lock file was removed or replaced meanwhile.
  const sentinel_record read_earlier{"1.10.8", std::string(old_write_id), std::nullopt};
  // No second run is needed to play the race: the file records 1.10.9, so handing over a record of
  // 1.10.8 as the one read earlier makes the two differ in the same way.
  const std::string in_place = home.sentinel();
  const sentinel_record next{"1.10.10", std::string(pending_write_id),
                             pending_notice{pending_home::key(), "1.10.8", "test-vyr"}};
  const notice_delivery delivery = emit_notice(home.home().path(), read_earlier, next, "b");
  // Unlike not_begun in the test before, this result tells that the delivery was given up because
  // the sentinel was no longer the one that had been read.
  EXPECT_EQ(delivery.what, notice_delivery::result::withdrawn);
  ASSERT_EQ(delivery.diagnostics.size(), 1u);
  EXPECT_NE(delivery.diagnostics[0].find("another run changed the sentinel"), std::string::npos)
      << delivery.diagnostics[0];
  EXPECT_EQ(home.notices(), strings{}) << "nothing may be committed";
  EXPECT_EQ(home.sentinel(), in_place);
}

TEST(notice_delivery, keys_each_notice_on_the_new_sentinels_write_id_and_leaves_no_other_version) {
  const pending_home home;
  // The home starts at 1.10.9 and run() defaults to the tool's own version, so this first run sees
  // a change and goes through the whole delivery.
  ASSERT_EQ(home.run().reason, hook_reason::version_changed);
  const std::optional<sentinel_record> record = home.record();
  // The write id is optional, and the last check of this test dereferences it.
  ASSERT_TRUE(record && record->write_id) << home.sentinel();
  EXPECT_EQ(record->pending, std::nullopt) << home.sentinel();
  EXPECT_TRUE(holds_only_its_own_version(home.sentinel()));
  // Reads the table directly to see the stored key. The expected list has one element, so a second
  // row for the same change would fail too.
  EXPECT_EQ(vc::query_column(home.home().spool(), "SELECT transition FROM version_change_notices"),
            strings{version_transition_key("1.10.10", *record->write_id)});
}

TEST(notice_delivery, a_downgrade_then_a_re_upgrade_each_leave_only_their_own_version) {
  const pending_home home;
  // The home starts at 1.10.9, so the runs go up, down and up again, and each one sees a change.
  // The third move has the same two versions as the first. Finding three notices at the end shows
  // that it was not mistaken for a repeat, which is why the key takes in the sentinel's write id
  // besides the version.
  for (const std::string_view version : {"1.10.10", "1.10.9", "1.10.10"}) {
    SCOPED_TRACE(version);
    ASSERT_EQ(home.run(version).reason, hook_reason::version_changed);
    EXPECT_TRUE(holds_only_its_own_version(home.sentinel()));
  }
  EXPECT_EQ(home.notices().size(), 3u);
}

// version-remind never drops a notice on its way: it carries it into the sentinel it writes, and
// the next hook run delivers it as the move to the reminded version.
TEST(notice_delivery, version_remind_carries_a_pending_notice) {
  const pending_home home;
  home.leave(leftover::spool_a_link);  // cannot be completed now
  ASSERT_EQ(remind_version(home.home().path(), "1.10.11"), std::vector<std::string>{});
  ASSERT_TRUE(home.record()) << home.sentinel();
  EXPECT_EQ(home.record()->version, "1.10.11");
  // The notice is carried unchanged: its key was made for 1.10.10 although the sentinel now
  // records 1.10.11. The key only identifies the notice, and the delivered text below names
  // 1.10.11 as the new version.
  EXPECT_EQ(home.record()->pending, (pending_notice{pending_home::key(), "1.10.9", "test-vyr"}))
      << home.sentinel();

  // Removes the symbolic link itself and not its target, so the next run finds no spool at that
  // path.
  std::filesystem::remove(home.home().spool());  // usable again
  // Not version_changed, because the reminder has already recorded 1.10.11. The notice that
  // arrives is the carried one.
  EXPECT_EQ(home.run("1.10.11").reason, hook_reason::up_to_date);
  const strings notices = home.notices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find("<old>1.10.9</old>"), std::string::npos) << notices[0];
  EXPECT_NE(notices[0].find("<new>1.10.11</new>"), std::string::npos) << notices[0];
  EXPECT_TRUE(holds_only_its_own_version(home.sentinel()));
}

// A remind back to the version the pending notice moves from undoes that move.
TEST(notice_delivery, version_remind_to_the_notices_old_version_drops_it) {
  const pending_home home;
  home.leave(leftover::spool_a_link);
  ASSERT_EQ(remind_version(home.home().path(), "1.10.9"), std::vector<std::string>{});
  ASSERT_TRUE(home.record()) << home.sentinel();
  // No hook run comes in between and the spool is still a link, so it is remind_version itself
  // that drops the notice, without needing the spool.
  EXPECT_EQ(home.record()->pending, std::nullopt) << home.sentinel();
  EXPECT_TRUE(holds_only_its_own_version(home.sentinel()));
}

// The name is raw bytes, while row is only a printable label for the test's name, which could not
// hold a space, a percent sign or a NUL.
struct perch_name_case {
  const char* row;
  std::string name;
  std::string encoded;
};

void PrintTo(const perch_name_case& c, std::ostream* out) {
  *out << c.row;
}

class perch_name_encoding : public ::testing::TestWithParam<perch_name_case> {};

TEST_P(perch_name_encoding, keeps_every_name_through_json_and_back) {
  // Both directions are compared with fixed text, since a plain round trip would also pass if
  // encoder and decoder shared the same mistake.
  EXPECT_EQ(encode_perch_name(GetParam().name), GetParam().encoded);
  EXPECT_EQ(decode_perch_name(GetParam().encoded), GetParam().name);
}

// The percent sign is encoded too, as otherwise a name that holds "%20" could not be told from an
// encoded space. Explicit lengths keep bytes a C string would lose: "nul\0x" is 5 bytes and
// becomes nul%00x. The byte 0xff cannot occur in UTF-8, so it could not stand in a JSON string as
// it is.
INSTANTIATE_TEST_SUITE_P(
    names, perch_name_encoding,
    ::testing::Values(perch_name_case{"plain", "test-vyr", "test-vyr"},
                      perch_name_case{"space_and_percent", "a b%c", "a%20b%25c"},
                      perch_name_case{"utf8_and_a_stray_byte", std::string("caf\xc3\xa9\xff", 6),
                                      "caf%C3%A9%FF"},
                      perch_name_case{"nul", std::string("nul\0x", 5), "nul%00x"}),
    ::testing::PrintToStringParamName());

TEST(perch_name_encoding_refusal, refuses_text_no_encoding_makes) {
  // One digit short after the percent sign; the next line has two characters there that are not
  // hex digits.
  EXPECT_EQ(decode_perch_name("bad%2"), std::nullopt);
  EXPECT_EQ(decode_perch_name("bad%zz"), std::nullopt);
}

}  // namespace
}  // namespace vyr
