#include "notice_commit.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "file_io.hpp"
#include "hook_idle.hpp"
#include "product_home.hpp"
#include "sentinel.hpp"
#include "spool.hpp"
#include "sqlite_db.hpp"
#include "standard_fixtures.hpp"
#include "status.hpp"
#include "status_format.hpp"
#include "version_remind.hpp"

namespace vyr {
namespace {

using strings = std::vector<std::string>;

// The standard product home; the tool runs as 1.10.10.
class notice_commit : public ::testing::Test {
 protected:
  hook_report run() const {
    return run_hook_idle({
        .payload = R"({"session_id":"test-session"})",
        .environment = {.home = {home_.path(), {}},
                        .plugin_root = std::nullopt,
                        .override_version = "1.10.10"},
    });
  }

  strings notices() const { return home_.notices(); }

  std::optional<std::string> recorded_version() const {
    return parse_sentinel(vc::read_file(sentinel_).value_or(""));
  }

  // What a run killed after preparing leaves: the prepared sentinel, and with `committed` its
  // notice in the spool.
  std::filesystem::path leave_prepared(bool committed) const {
    const std::filesystem::path prepared = prepared_sentinel_path(sentinel_, write_id_);
    vc::write_file(prepared, format_sentinel("1.10.10", write_id_, "test-vyr"));
    if (committed) {
      emit_version_change_notice(spool_, version_transition_key("1.10.10", write_id_, "test-vyr"),
                                 "notice of the killed run");
    }
    return prepared;
  }

  status_report status() const {
    status_inputs inputs;
    inputs.environment.home = {home_.path(), {}};
    inputs.environment.override_version = "1.10.10";
    inputs.session_id = "test-session";
    return gather_status(inputs);
  }

  static std::string all(const hook_report& report) {
    std::string text;
    for (const std::string& line : report.diagnostics) text += line + '\n';
    return text;
  }

  const std::string old_sentinel_ = vc::sentinel_text(vc::old_version);
  const std::string write_id_ = "0123456789abcdef0123456789abcdef";
  const vc::product_home home_;
  const std::filesystem::path perch_ = home_.perch();
  const std::filesystem::path spool_ = home_.spool();
  const std::filesystem::path sentinel_ = home_.sentinel();
};

TEST_F(notice_commit, rolls_forward_a_prepared_sentinel_whose_notice_is_committed) {
  const std::filesystem::path prepared = leave_prepared(true);
  const hook_report report = run();
  EXPECT_EQ(report.outcome, hook_outcome::up_to_date) << all(report);
  EXPECT_EQ(all(report), "");
  EXPECT_EQ(notices(), strings{"notice of the killed run"}) << "no second notice";
  EXPECT_EQ(vc::read_file(sentinel_), format_sentinel("1.10.10", write_id_, "test-vyr"))
      << "the prepared sentinel itself must become the sentinel";
  EXPECT_FALSE(std::filesystem::exists(prepared));
}

TEST_F(notice_commit, discards_a_prepared_sentinel_whose_notice_is_not_committed) {
  const std::filesystem::path prepared = leave_prepared(false);
  const hook_report report = run();
  EXPECT_EQ(report.outcome, hook_outcome::notice_emitted) << all(report);
  EXPECT_EQ(notices().size(), 1u) << "the upgrade must still get its notice";
  EXPECT_FALSE(std::filesystem::exists(prepared));
  const std::optional<sentinel_record> record =
      parse_sentinel_record(vc::read_file(sentinel_).value_or(""));
  ASSERT_TRUE(record) << vc::read_file(sentinel_).value_or("(none)");
  EXPECT_EQ(record->version, "1.10.10");
  EXPECT_NE(record->write_id, write_id_) << "the discarded write id must not be published";
  EXPECT_EQ(record->notice_perch, "test-vyr");
}

TEST_F(notice_commit, discards_a_torn_prepared_sentinel) {
  const std::filesystem::path prepared = prepared_sentinel_path(sentinel_, write_id_);
  vc::write_file(prepared, R"({"version":"1.1)");
  EXPECT_EQ(run().outcome, hook_outcome::notice_emitted);
  EXPECT_EQ(notices().size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(prepared));
}

TEST_F(notice_commit, keeps_a_prepared_sentinel_whose_spool_cannot_be_read_and_does_nothing) {
  const std::filesystem::path prepared = leave_prepared(false);
  vc::write_file(spool_, std::string(8192, 'x'));
  const hook_report report = run();
  EXPECT_EQ(report.outcome, hook_outcome::failed);
  ASSERT_EQ(report.diagnostics.size(), 1u) << all(report);
  EXPECT_NE(report.diagnostics[0].find("prepared sentinel " + prepared.string() +
                                       " kept: cannot tell whether its notice reached perch "
                                       "test-vyr: "),
            std::string::npos)
      << all(report);
  EXPECT_TRUE(std::filesystem::exists(prepared));
  EXPECT_EQ(vc::read_file(sentinel_), old_sentinel_);
}

TEST_F(notice_commit, gives_a_restored_sentinel_its_own_notice) {
  ASSERT_EQ(remind_version(home_.path(), "1.10.9").exit_code, 0);
  const std::string saved = vc::read_file(sentinel_).value_or("");
  ASSERT_EQ(run().outcome, hook_outcome::notice_emitted);
  vc::write_file(sentinel_, saved);  // restored from a backup
  const hook_report again = run();
  EXPECT_EQ(again.outcome, hook_outcome::notice_emitted) << all(again);
  EXPECT_EQ(notices().size(), 2u) << "the restored sentinel's upgrade is a transition of its own";
}

TEST_F(notice_commit, keys_each_notice_on_the_new_sentinels_write_id_and_perch) {
  ASSERT_EQ(run().outcome, hook_outcome::notice_emitted);
  const std::optional<sentinel_record> record =
      parse_sentinel_record(vc::read_file(sentinel_).value_or(""));
  ASSERT_TRUE(record && !record->write_id.empty());
  EXPECT_EQ(vc::query_column(spool_, "SELECT transition FROM version_change_notices"),
            strings{"-> 1.10.10 # " + record->write_id + " in test-vyr"});
}

TEST_F(notice_commit, version_remind_discards_a_prepared_sentinel_so_nothing_rolls_back_over_it) {
  const std::filesystem::path prepared = leave_prepared(true);
  ASSERT_EQ(remind_version(home_.path(), "1.10.9").exit_code, 0);
  EXPECT_FALSE(std::filesystem::exists(prepared));
  EXPECT_EQ(recorded_version(), "1.10.9");
  EXPECT_EQ(run().outcome, hook_outcome::notice_emitted) << "the reminded upgrade gets a notice";
  EXPECT_EQ(notices().size(), 2u);
}

TEST_F(notice_commit, fails_before_any_notice_when_the_home_cannot_take_the_new_sentinel) {
  // A home that does not exist refuses the prepared sentinel as a read-only or full one does.
  const notice_delivery delivery = deliver_version_change_notice(home_.path() / "missing-home",
                                                                 perch_, "1.10.9", "1.10.10", "b");
  EXPECT_EQ(delivery.what, notice_delivery::result::not_delivered);
  ASSERT_EQ(delivery.diagnostics.size(), 1u);
  EXPECT_NE(delivery.diagnostics[0].find(
                "version-change notice 1.10.9 -> 1.10.10 not written, sentinel left as it was: "
                "cannot create a temporary file "),
            std::string::npos)
      << delivery.diagnostics[0];
  EXPECT_EQ(notices(), strings{}) << "no notice may exist without its prepared sentinel";
}

struct prepared_status_case {
  std::string name;
  bool committed;
  std::string spool_bytes;  // replaces the spool when not empty
  std::string text;         // in the "prepared:" line
  std::string state;
  std::string action;
  std::string decision;  // the reason of what hook-idle would do
};

TEST_F(notice_commit, status_describes_a_prepared_sentinel_and_what_the_next_run_does_with_it) {
  const std::vector<prepared_status_case> cases = {
      {"committed", true, "",
       "prepared:   1.10.10 for perch test-vyr, whose spool holds its notice: the next hook run "
       "rolls it forward (",
       "committed", "roll_forward", "prepared_sentinel_committed"},
      {"not committed", false, "",
       "prepared:   1.10.10 for perch test-vyr, whose spool lacks its notice: the next hook run "
       "discards it (",
       "not_committed", "discard", "version_changed"},
      {"spool unreadable", false, std::string(8192, 'x'),
       "prepared:   1.10.10 for perch test-vyr, whose spool cannot be read (", "unknown", "keep",
       "prepared_sentinel_kept"},
  };
  for (const prepared_status_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(perch_ / "spool.db");
    std::filesystem::remove(prepared_sentinel_path(sentinel_, write_id_));
    const std::filesystem::path prepared = leave_prepared(c.committed);
    if (!c.spool_bytes.empty()) vc::write_file(spool_, c.spool_bytes);
    const std::optional<std::string> spool_before = vc::read_file(spool_);

    const status_report report = status();
    const std::string text = format_status_text(report);
    EXPECT_NE(text.find(c.text), std::string::npos) << text;
    const nlohmann::json json = nlohmann::json::parse(format_status_json(report));
    ASSERT_EQ(json["prepared_sentinels"].size(), 1u) << json.dump();
    const nlohmann::json& shown = json["prepared_sentinels"][0];
    EXPECT_EQ(shown["path"], prepared.string());
    EXPECT_EQ(shown["write_id"], write_id_);
    EXPECT_EQ(shown["version"], "1.10.10");
    EXPECT_EQ(shown["perch"], "test-vyr");
    EXPECT_EQ(shown["state"], c.state) << shown.dump();
    EXPECT_EQ(shown["action"], c.action) << shown.dump();
    EXPECT_EQ(json["decision"]["reason"], c.decision) << json["decision"].dump();
    EXPECT_EQ(vc::read_file(spool_), spool_before) << "status must change nothing";
    EXPECT_TRUE(std::filesystem::exists(prepared)) << "status must settle nothing";
  }
}

TEST_F(notice_commit, status_calls_a_torn_prepared_sentinel_torn_and_lists_none_without_one) {
  EXPECT_EQ(format_status_text(status()).find("prepared:"), std::string::npos);
  vc::write_file(prepared_sentinel_path(sentinel_, write_id_), R"({"vers)");
  const status_report report = status();
  EXPECT_NE(format_status_text(report).find(
                "prepared:   torn (a hook run was killed while writing it), so no notice can have "
                "followed: the next hook run discards it"),
            std::string::npos)
      << format_status_text(report);
  const nlohmann::json json = nlohmann::json::parse(format_status_json(report));
  EXPECT_EQ(json["prepared_sentinels"][0]["state"], "torn") << json.dump();
  EXPECT_EQ(json["prepared_sentinels"][0]["version"], nullptr) << json.dump();
}

struct perch_name_case {
  std::string name;
  std::string encoded;
};

TEST(perch_name_encoding, keeps_every_name_through_json_and_back) {
  const std::vector<perch_name_case> cases = {
      {"test-vyr", "test-vyr"},
      {"a b%c", "a%20b%25c"},
      {std::string("caf\xc3\xa9\xff", 6), "caf%C3%A9%FF"},
      {std::string("nul\0x", 5), "nul%00x"},
  };
  for (const perch_name_case& c : cases) {
    SCOPED_TRACE(c.encoded);
    EXPECT_EQ(encode_perch_name(c.name), c.encoded);
    EXPECT_EQ(decode_perch_name(c.encoded), c.name);
  }
  EXPECT_EQ(decode_perch_name("bad%2"), std::nullopt);
  EXPECT_EQ(decode_perch_name("bad%zz"), std::nullopt);
}

}  // namespace
}  // namespace vyr
