/*
 * Checks find_perch and list_perches against small directory trees written under a scratch
 * directory. A perch is found when it is a directory with a ready marker and a readable info.json
 * whose session_id equals the one asked for, and the tests spoil these conditions in turn. Listing
 * is more lenient: it also returns directories that are not ready or whose descriptor cannot be
 * used.
 */
#include "perch.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "file_io.hpp"
#include "home_paths.hpp"
#include "temp_dir.hpp"

namespace vyr {
namespace {

class perch_resolution : public ::testing::Test {
 protected:
  // A perch directory with a "ready" marker (unless told otherwise) and the given info.json.
  void make_perch(std::string_view name, std::string_view info, bool ready = true) {
    const std::filesystem::path perch = vyrery_ / name;
    vc::write_file(perch / "info.json", info);
    if (ready) vc::write_file(perch / "ready", "");
  }

  // The session is pasted in without escaping, so it must not hold quotes or backslashes.
  static std::string info_for(std::string_view session) {
    return R"({"vyr_id":"x","mode":"listen","session_id":")" + std::string(session) + R"("})";
  }

  vc::temp_dir home_{"vyr-unit", "a scratch directory"};
  // Needs home_ declared before it. Only the path is made here and not the directory, which lets a
  // test put a plain file in its place.
  std::filesystem::path vyrery_ = home_ / vc::perch_directory_name;
};

TEST_F(perch_resolution, finds_the_perch_whose_info_names_the_session) {
  // Sorts before test-vyr, so a search by name has to pass a perch of another session first.
  make_perch("other", info_for("other-session"));
  make_perch("test-vyr", info_for("test-session"));
  EXPECT_EQ(find_perch(vyrery_, "test-session"), vyrery_ / "test-vyr");
}

TEST_F(perch_resolution, finds_nothing_without_a_matching_perch) {
  make_perch("test-vyr", info_for("test-session"));
  EXPECT_EQ(find_perch(vyrery_, "another-session"), std::nullopt);
  EXPECT_EQ(find_perch(vyrery_, ""), std::nullopt);
  EXPECT_EQ(find_perch(home_ / "no-vyrery-here", "test-session"), std::nullopt);
}

TEST_F(perch_resolution, skips_perches_with_unusable_descriptors) {
  // The last two rows start with a descriptor that would match and spoil it in one way. Trailing
  // spaces are legal in JSON, so only the size limit can rule out the oversized one.
  const std::vector<std::pair<std::string_view, std::string>> unusable = {
      {"garbage", "not json"},
      {"array", R"(["test-session"])"},
      {"session-is-a-number", R"({"session_id":7})"},
      {"session-in-other-case", info_for("TEST-SESSION")},
      {"trailing-nul", info_for("test-session") + std::string(1, '\0')},
      {"oversized", info_for("test-session") + std::string(perch_info_size_limit, ' ')},
  };
  for (const auto& [name, info] : unusable) make_perch(name, info);
  std::filesystem::create_directories(vyrery_ / "info-is-a-directory" / "info.json");
  vc::write_file(vyrery_ / "info-is-a-directory" / "ready", "");
  vc::write_file(vyrery_ / "no-info" / "ready", "");

  // One lookup covers all of them: any perch wrongly accepted would be returned here.
  EXPECT_EQ(find_perch(vyrery_, "test-session"), std::nullopt);
}

TEST_F(perch_resolution, requires_the_ready_marker) {
  make_perch("not-ready", info_for("test-session"), /*ready=*/false);
  EXPECT_EQ(find_perch(vyrery_, "test-session"), std::nullopt);
}

TEST_F(perch_resolution, ignores_a_plain_file_named_like_a_perch) {
  vc::write_file(vyrery_ / "test-vyr", info_for("test-session"));
  EXPECT_EQ(find_perch(vyrery_, "test-session"), std::nullopt);
}

TEST_F(perch_resolution, only_compares_the_session_id_and_never_builds_a_path_from_it) {
  // A directory the session id would reach if it were joined onto the perch directory.
  vc::write_file(home_ / "escaped" / "ready", "");
  vc::write_file(home_ / "escaped" / "info.json", info_for("../escaped"));
  // Without this directory the lookup would find nothing for want of a place to search, and would
  // prove nothing about the session id.
  std::filesystem::create_directories(vyrery_);
  EXPECT_EQ(find_perch(vyrery_, "../escaped"), std::nullopt);

  make_perch("named-oddly", info_for("../escaped"));
  EXPECT_EQ(find_perch(vyrery_, "../escaped"), vyrery_ / "named-oddly");
}

TEST_F(perch_resolution, picks_the_first_match_in_byte_order_of_name) {
  for (const std::string_view name : {"b-perch", "a-perch", "B-perch", "a-perch-2"}) {
    make_perch(name, info_for("shared-session"));
  }
  // Upper case sorts first in byte order: 'B' is 0x42 and 'a' is 0x61. The perches are created in
  // another order, so creation order cannot give this result by chance.
  EXPECT_EQ(find_perch(vyrery_, "shared-session"), vyrery_ / "B-perch");
}

TEST_F(perch_resolution, reports_a_perch_directory_that_cannot_be_listed) {
  // Differs from a missing directory, which simply means no perch.
  vc::write_file(vyrery_, "a file where the perch directory belongs");
  EXPECT_THROW(find_perch(vyrery_, "test-session"), std::runtime_error);
}

TEST_F(perch_resolution, lists_every_directory_with_its_session_and_ready_marker_by_name) {
  make_perch("b-idle", info_for("idle-session"), /*ready=*/false);
  make_perch("a-live", info_for("test-session"));
  make_perch("c-garbage", "not json");
  vc::write_file(vyrery_ / "stray-file", "");

  const std::vector<perch_listing> perches = list_perches(vyrery_);

  // The stray file is not counted, while the perch with the garbage descriptor is, only without a
  // session id.
  ASSERT_EQ(perches.size(), 3u);
  EXPECT_EQ(perches[0].name, "a-live");
  EXPECT_EQ(perches[0].session_id, "test-session");
  EXPECT_TRUE(perches[0].ready);
  EXPECT_EQ(perches[1].name, "b-idle");
  EXPECT_EQ(perches[1].session_id, "idle-session");
  EXPECT_FALSE(perches[1].ready);
  EXPECT_EQ(perches[2].name, "c-garbage");
  EXPECT_EQ(perches[2].session_id, std::nullopt);
  EXPECT_TRUE(perches[2].ready);
  EXPECT_TRUE(list_perches(home_ / "no-vyrery-here").empty());
}

}  // namespace
}  // namespace vyr
