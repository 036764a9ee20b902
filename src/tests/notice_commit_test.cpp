#include "notice_commit.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "file_io.hpp"
#include "hook_idle.hpp"
#include "product_home.hpp"
#include "reason_printing.hpp"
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

constexpr std::string_view old_write_id = "00000000000000000000000000000001";
constexpr std::string_view prepared_write_id = "0123456789abcdef0123456789abcdef";

// What a run killed after preparing left beside the sentinel.
enum class leftover {
  committed,         // the prepared sentinel over the sentinel in place, and its notice
  not_committed,     // the prepared sentinel over the sentinel in place, no notice
  torn,              // a prepared sentinel cut short while it was written
  stale,             // the prepared sentinel and its notice, over a sentinel replaced since
  in_retired_perch,  // the prepared sentinel for a perch the host has removed since
  unreadable_spool,  // the prepared sentinel for a spool that is not a database
  symbolic_link,     // a link at the prepared sentinel's path
};

// The standard product home with a sentinel recording 1.10.9 under a write id.
class prepared_home {
 public:
  prepared_home() { vc::write_file(sentinel_, format_sentinel(vc::old_version, old_write_id)); }

  hook_report run(std::string_view version = vc::tool_version) const {
    return run_hook_idle({
        .payload = R"({"session_id":"test-session"})",
        .environment = {.home = {home_.path(), {}},
                        .plugin_root = std::nullopt,
                        .override_version = std::string(version)},
    });
  }

  status_report status(std::string_view version = vc::tool_version) const {
    status_inputs inputs;
    inputs.environment.home = {home_.path(), {}};
    inputs.environment.override_version = std::string(version);
    inputs.session_id = "test-session";
    return gather_status(inputs);
  }

  // The prepared sentinel a run killed at `kind` left, for a notice to `perch`.
  void leave(leftover kind) const {
    const std::string perch = kind == leftover::in_retired_perch ? "retired" : "test-vyr";
    sentinel_record next{
        std::string(vc::tool_version), std::string(prepared_write_id), perch,
        sentinel_identity{std::string(vc::old_version), std::string(old_write_id)}};
    const std::string key = version_transition_key(next.version, next.write_id, perch);
    switch (kind) {
      case leftover::torn:
        vc::write_file(prepared_, format_sentinel(next).substr(0, 30));
        return;
      case leftover::symbolic_link:
        std::filesystem::create_symlink(sentinel_, prepared_);
        return;
      case leftover::stale:
        // Restored from a backup: it was prepared over a sentinel 1.10.8 long since replaced.
        next.replaces = sentinel_identity{"1.10.8", std::string(old_write_id)};
        break;
      case leftover::unreadable_spool:
        vc::write_file(home_.spool(), std::string(8192, 'x'));
        break;
      default:
        break;
    }
    vc::write_file(prepared_, format_sentinel(next));
    if (kind == leftover::committed || kind == leftover::stale) {
      emit_version_change_notice(home_.spool(), key, "notice of the killed run",
                                 [] { return true; });
    }
  }

  // The notices in the standard perch's spool; one that is not a database shows as such.
  strings notices() const {
    if (!std::filesystem::exists(home_.spool())) return {};
    try {
      if (vc::query_column(home_.spool(),
                           "SELECT count(*) FROM sqlite_master WHERE name = 'messages'") ==
          strings{"0"}) {
        return {};
      }
    } catch (const std::exception&) {
      return {"(not a database)"};
    }
    return home_.notices();
  }
  std::optional<std::string> sentinel() const { return vc::read_file(sentinel_); }
  std::optional<sentinel_record> record() const {
    return parse_sentinel_record(sentinel().value_or(""));
  }
  bool prepared_left() const { return std::filesystem::is_symlink(prepared_) || exists(prepared_); }
  const std::filesystem::path& prepared() const { return prepared_; }
  const vc::product_home& home() const { return home_; }

 private:
  const vc::product_home home_;
  const std::filesystem::path sentinel_ = home_.sentinel();
  const std::filesystem::path prepared_ = prepared_sentinel_path(sentinel_);
};

std::string all(const hook_report& report) {
  std::string text;
  for (const std::string& line : report.diagnostics) text += line + '\n';
  return text;
}

struct settling_case {
  std::string name;
  leftover left;
  std::string hook_version;      // the version the next hook runs as
  hook_reason outcome;           // of that run
  strings notices;               // in the standard perch afterwards, oldest first ("*" any body)
  std::string sentinel_version;  // recorded afterwards
  bool prepared_left;            // the prepared sentinel is still there
  std::string diagnostic;        // in the run's diagnostics, when not empty
  // What vyr status, run before the hook, says: the prepared sentinel's state and action, and the
  // reason of its decision.
  std::string status_state;
  std::string status_action;
  std::string status_reason;
};

void PrintTo(const settling_case& c, std::ostream* out) {
  *out << c.name;
}

class settling : public ::testing::TestWithParam<settling_case> {};

bool same_notices(const strings& seen, const strings& expected) {
  if (seen.size() != expected.size()) return false;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    if (expected[i] != "*" && expected[i] != seen[i]) return false;
  }
  return true;
}

std::string joined(const strings& notices) {
  std::string text;
  for (const std::string& n : notices) text += "[" + n.substr(0, 40) + "] ";
  return text;
}

TEST_P(settling, the_next_run_settles_what_a_killed_run_prepared) {
  const settling_case& c = GetParam();
  const prepared_home home;
  home.leave(c.left);

  const status_report before = home.status(c.hook_version);
  const nlohmann::json json = nlohmann::json::parse(format_status_json(before));
  ASSERT_EQ(json["prepared_sentinels"].size(), 1u) << json.dump();
  EXPECT_EQ(json["prepared_sentinels"][0]["state"], c.status_state) << json.dump();
  EXPECT_EQ(json["prepared_sentinels"][0]["action"], c.status_action) << json.dump();
  EXPECT_EQ(json["decision"]["reason"], c.status_reason) << json["decision"].dump();
  EXPECT_TRUE(home.prepared_left()) << "status must settle nothing";

  const hook_report report = home.run(c.hook_version);
  EXPECT_EQ(report.reason, c.outcome) << all(report);
  if (c.diagnostic.empty()) {
    EXPECT_EQ(all(report), "");
  } else {
    EXPECT_NE(all(report).find(c.diagnostic), std::string::npos) << all(report);
  }
  EXPECT_TRUE(same_notices(home.notices(), c.notices))
      << "expected " << joined(c.notices) << "got " << joined(home.notices());
  ASSERT_TRUE(home.record()) << home.sentinel().value_or("(no sentinel)");
  EXPECT_EQ(home.record()->version, c.sentinel_version) << *home.sentinel();
  EXPECT_EQ(home.prepared_left(), c.prepared_left);
}

const std::string notice_of_killed_run = "notice of the killed run";

INSTANTIATE_TEST_SUITE_P(
    prepared_sentinel, settling,
    ::testing::Values(
        settling_case{"committed_is_rolled_forward",
                      leftover::committed,
                      "1.10.10",
                      hook_reason::up_to_date,
                      {notice_of_killed_run},
                      "1.10.10",
                      false,
                      "",
                      "committed",
                      "roll_forward",
                      "prepared_sentinel_committed"},
        // The run at the old version sees an equal sentinel, but must settle first: the upgrade
        // happened, so this is a downgrade with a notice of its own.
        settling_case{"committed_then_a_downgrade_gets_its_notice",
                      leftover::committed,
                      "1.10.9",
                      hook_reason::version_changed,
                      {notice_of_killed_run, "*"},
                      "1.10.9",
                      false,
                      "",
                      "committed",
                      "roll_forward",
                      "version_changed"},
        settling_case{"not_committed_is_discarded",
                      leftover::not_committed,
                      "1.10.10",
                      hook_reason::version_changed,
                      {"*"},
                      "1.10.10",
                      false,
                      "",
                      "not_committed",
                      "discard",
                      "version_changed"},
        settling_case{"not_committed_then_the_same_version_stays_quiet",
                      leftover::not_committed,
                      "1.10.9",
                      hook_reason::up_to_date,
                      {},
                      "1.10.9",
                      false,
                      "",
                      "not_committed",
                      "discard",
                      "up_to_date"},
        settling_case{"torn_is_discarded",
                      leftover::torn,
                      "1.10.10",
                      hook_reason::version_changed,
                      {"*"},
                      "1.10.10",
                      false,
                      "",
                      "torn",
                      "discard",
                      "version_changed"},
        // Its notice is in the spool, but rolling it forward would move the sentinel backwards
        // and give the next upgrade a notice from the wrong version.
        settling_case{"stale_is_discarded_though_its_notice_is_there",
                      leftover::stale,
                      "1.10.9",
                      hook_reason::up_to_date,
                      {notice_of_killed_run},
                      "1.10.9",
                      false,
                      "",
                      "stale",
                      "discard",
                      "up_to_date"},
        // The notice cannot be shown to have reached a spool that is gone: it is given again.
        settling_case{"for_a_retired_perch_is_discarded",
                      leftover::in_retired_perch,
                      "1.10.10",
                      hook_reason::version_changed,
                      {"*"},
                      "1.10.10",
                      false,
                      "",
                      "not_committed",
                      "discard",
                      "version_changed"},
        settling_case{"for_an_unreadable_spool_is_kept",
                      leftover::unreadable_spool,
                      "1.10.10",
                      hook_reason::failed,
                      {"(not a database)"},
                      "1.10.9",
                      true,
                      "kept: cannot tell whether its notice reached perch test-vyr: ",
                      "unknown",
                      "keep",
                      "prepared_sentinel_kept"},
        settling_case{"a_symbolic_link_is_kept",
                      leftover::symbolic_link,
                      "1.10.10",
                      hook_reason::failed,
                      {},
                      "1.10.9",
                      true,
                      "is a symbolic link, which vyr does not follow; nothing done",
                      "unknown",
                      "keep",
                      "prepared_sentinel_kept"}),
    ::testing::PrintToStringParamName());

TEST(notice_delivery, fails_before_any_notice_when_the_home_cannot_take_the_new_sentinel) {
  const vc::product_home home;
  // A home that does not exist refuses the prepared sentinel as a read-only or full one does.
  const notice_delivery delivery =
      deliver_version_change_notice(home.path() / "missing-home", home.perch(),
                                    sentinel_record{"1.10.9", {}, {}, {}}, "1.10.10", "b");
  EXPECT_EQ(delivery.what, notice_delivery::result::not_delivered);
  ASSERT_EQ(delivery.diagnostics.size(), 1u);
  EXPECT_NE(delivery.diagnostics[0].find(
                "version-change notice 1.10.9 -> 1.10.10 not written, sentinel left as it was: "
                "cannot create a temporary file "),
            std::string::npos)
      << delivery.diagnostics[0];
  EXPECT_EQ(home.notices(), strings{}) << "no notice may exist without its prepared sentinel";
}

TEST(notice_delivery, commits_no_notice_once_the_sentinel_it_replaces_is_gone) {
  const vc::product_home home;
  // Another run wrote a sentinel between this run's reading under the lock and its commit, as
  // it can only when the lock file was replaced meanwhile.
  const sentinel_record read_earlier{"1.10.8", std::string(old_write_id), {}, {}};
  const notice_delivery delivery =
      deliver_version_change_notice(home.path(), home.perch(), read_earlier, "1.10.10", "b");
  EXPECT_EQ(delivery.what, notice_delivery::result::not_delivered);
  ASSERT_EQ(delivery.diagnostics.size(), 1u);
  EXPECT_NE(delivery.diagnostics[0].find("another run took the sentinel over"), std::string::npos)
      << delivery.diagnostics[0];
  EXPECT_FALSE(transition_noticed(home.spool(), "", spool_access::read_only));
  EXPECT_EQ(vc::query_column(home.spool(), "SELECT count(*) FROM sqlite_master"), strings{"0"})
      << "nothing may be committed";
  EXPECT_EQ(parse_sentinel(vc::read_file(home.sentinel()).value_or("")), "1.10.9");
}

TEST(notice_delivery, keys_each_notice_on_the_new_sentinels_write_id_and_perch) {
  const prepared_home home;
  ASSERT_EQ(home.run().reason, hook_reason::version_changed);
  const std::optional<sentinel_record> record = home.record();
  ASSERT_TRUE(record && !record->write_id.empty());
  EXPECT_EQ(record->replaces, (sentinel_identity{"1.10.9", std::string(old_write_id)}))
      << "the published sentinel names the one it replaced: " << home.sentinel().value_or("");
  EXPECT_EQ(vc::query_column(home.home().spool(), "SELECT transition FROM version_change_notices"),
            strings{"-> 1.10.10 # " + record->write_id + " in test-vyr"});
}

TEST(notice_delivery, version_remind_leaves_nothing_that_rolls_forward_over_its_sentinel) {
  const prepared_home home;
  home.leave(leftover::unreadable_spool);  // cannot be settled, so version-remind cannot
  ASSERT_EQ(remind_version(home.home().path(), "1.10.9"), std::nullopt);
  std::filesystem::remove(home.home().spool());  // readable again
  EXPECT_EQ(home.run("1.10.9").reason, hook_reason::up_to_date)
      << "the prepared sentinel names the sentinel version-remind replaced: it is stale";
  EXPECT_FALSE(home.prepared_left());
  EXPECT_EQ(home.record()->version, "1.10.9");
}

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
  EXPECT_EQ(encode_perch_name(GetParam().name), GetParam().encoded);
  EXPECT_EQ(decode_perch_name(GetParam().encoded), GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(
    names, perch_name_encoding,
    ::testing::Values(perch_name_case{"plain", "test-vyr", "test-vyr"},
                      perch_name_case{"space_and_percent", "a b%c", "a%20b%25c"},
                      perch_name_case{"utf8_and_a_stray_byte", std::string("caf\xc3\xa9\xff", 6),
                                      "caf%C3%A9%FF"},
                      perch_name_case{"nul", std::string("nul\0x", 5), "nul%00x"}),
    ::testing::PrintToStringParamName());

TEST(perch_name_encoding_refusal, refuses_text_no_encoding_makes) {
  EXPECT_EQ(decode_perch_name("bad%2"), std::nullopt);
  EXPECT_EQ(decode_perch_name("bad%zz"), std::nullopt);
}

}  // namespace
}  // namespace vyr
