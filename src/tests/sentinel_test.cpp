/*
 * Checks how the sentinel, a small JSON file recording a version with an optional write id and an
 * optional pending notice, is parsed, formatted, read and written. Tables of JSON text go to
 * parse_sentinel and parse_sentinel_record, and hand-made read results go to
 * interpret_sentinel_read. The file tests work in a fresh temporary home, where they call
 * write_sentinel and then look at the bytes, the parsed record and the directory's entries. A
 * damaged optional member costs only that member, while a damaged version costs the whole record.
 */
#include "sentinel.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cerrno>
#include <climits>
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

using namespace std::string_view_literals;

struct parse_case {
  const char* name;
  std::string_view content;
  // The version expected from the content, or absent when the content must be rejected.
  std::optional<std::string_view> version;
};

void PrintTo(const parse_case& c, std::ostream* out) {
  *out << c.name;
}

class sentinel_parsing : public ::testing::TestWithParam<parse_case> {};

TEST_P(sentinel_parsing, takes_only_an_object_with_a_semver_version_string) {
  const parse_case& c = GetParam();
  // The expected view is turned into an optional string so that both sides have the same type; an
  // absent version stays absent.
  EXPECT_EQ(parse_sentinel(c.content),
            c.version ? std::optional<std::string>(*c.version) : std::nullopt)
      << ::testing::PrintToString(c.content);
}

// The command substitution row uses the delimiter j because its text contains a parenthesis
// followed by a quote, which would end a plain raw string. The nul_byte row needs the sv suffix to
// keep its last byte, the one thing that makes it invalid.
INSTANTIATE_TEST_SUITE_P(
    sentinel, sentinel_parsing,
    ::testing::Values(
        parse_case{"compact", R"({"version":"1.10.9"})", "1.10.9"},
        parse_case{"spaced_with_a_line_break", " { \"version\" : \"1.10.9\" }\n", "1.10.9"},
        parse_case{"other_members_are_ignored", R"({"seen_at":1,"version":"2.0.0-rc.1"})",
                   "2.0.0-rc.1"},
        parse_case{"empty_file", "", std::nullopt},
        parse_case{"garbage", "not-json-at-all-just-garbage", std::nullopt},
        parse_case{"truncated", R"({"version":"1.10)", std::nullopt},
        parse_case{"array", R"(["1.10.9"])", std::nullopt},
        parse_case{"bare_string", R"("1.10.9")", std::nullopt},
        parse_case{"no_version", R"({"versions":"1.10.9"})", std::nullopt},
        parse_case{"version_is_a_number", R"({"version":1.109})", std::nullopt},
        parse_case{"version_is_null", R"({"version":null})", std::nullopt},
        parse_case{"version_is_an_array", R"({"version":["1.10.9"]})", std::nullopt},
        parse_case{"version_is_an_object", R"({"version":{"major":1}})", std::nullopt},
        parse_case{"version_is_a_shell_command_substitution", R"j({"version":"$(echo pwned)"})j",
                   std::nullopt},
        parse_case{"version_with_a_leading_v", R"({"version":"v1.10.9"})", std::nullopt},
        parse_case{"version_is_not_strict_semver", R"({"version":"1.10"})", std::nullopt},
        parse_case{"invalid_utf8", "{\"version\":\"1.10.9\xff\"}", std::nullopt},
        parse_case{"nul_byte", "{\"version\":\"1.10.9\"}\0"sv, std::nullopt}),
    ::testing::PrintToStringParamName());

TEST(sentinel, formats_compact_json_with_no_line_break) {
  // An absent write id and an absent notice leave no member behind, not even a null one.
  EXPECT_EQ(format_sentinel({"1.10.10", std::nullopt, {}}), R"({"version":"1.10.10"})");
  EXPECT_EQ(format_sentinel({"1.0.0-rc.1+build.5", std::nullopt, {}}),
            R"({"version":"1.0.0-rc.1+build.5"})");
}

struct record_case {
  const char* name;
  std::string_view content;
  std::optional<std::string> write_id;  // expected
};

void PrintTo(const record_case& c, std::ostream* out) {
  *out << c.name;
}

class sentinel_write_id : public ::testing::TestWithParam<record_case> {};

// A malformed write id does not reject the sentinel: the version is still taken and the id reads
// as absent. With 31 digits, for example, the record is the same as if the member were not there.
TEST_P(sentinel_write_id, is_taken_only_as_32_lower_case_hex_digits) {
  const record_case& c = GetParam();
  // Comparing whole records also checks that no pending notice appears.
  EXPECT_EQ(parse_sentinel_record(c.content), (sentinel_record{"1.10.9", c.write_id, {}}))
      << c.content;
}

INSTANTIATE_TEST_SUITE_P(
    sentinel, sentinel_write_id,
    ::testing::Values(
        record_case{"well_formed",
                    R"({"version":"1.10.9","write_id":"0123456789abcdef0123456789abcdef"})",
                    "0123456789abcdef0123456789abcdef"},
        record_case{"before_the_version",
                    R"({"write_id":"ffffffffffffffffffffffffffffffff","version":"1.10.9"})",
                    "ffffffffffffffffffffffffffffffff"},
        record_case{"none", R"({"version":"1.10.9"})", std::nullopt},
        record_case{"upper_case",
                    R"({"version":"1.10.9","write_id":"0123456789ABCDEF0123456789ABCDEF"})",
                    std::nullopt},
        record_case{"one_digit_short",
                    R"({"version":"1.10.9","write_id":"0123456789abcdef0123456789abcde"})",
                    std::nullopt},
        record_case{"not_hex",
                    R"({"version":"1.10.9","write_id":"0123456789abcdef0123456789abcdeg"})",
                    std::nullopt},
        record_case{"a_number", R"({"version":"1.10.9","write_id":12})", std::nullopt}),
    ::testing::PrintToStringParamName());

// The order of the members is fixed: the version comes first, and the tests of written files rely
// on that when they compare only the beginning of the text.
TEST(sentinel, formats_the_write_id_after_the_version) {
  EXPECT_EQ(format_sentinel({"1.10.10", "0123456789abcdef0123456789abcdef", {}}),
            R"({"version":"1.10.10","write_id":"0123456789abcdef0123456789abcdef"})");
}

struct pending_case {
  const char* name;
  std::string_view content;
  // Absent when the notice must be dropped although the version beside it is still taken.
  std::optional<pending_notice> pending;  // expected
};

void PrintTo(const pending_case& c, std::ostream* out) {
  *out << c.name;
}

class sentinel_pending : public ::testing::TestWithParam<pending_case> {};

// A pending notice is taken only whole and naming a perch inside vyrery; anything else reads as
// the version alone, as do the members earlier versions of vyr wrote.
TEST_P(sentinel_pending, is_taken_only_whole_and_naming_a_directory_in_vyrery) {
  const pending_case& c = GetParam();
  const std::optional<sentinel_record> record = parse_sentinel_record(c.content);
  // The record itself must parse in each row, even where its notice is bad, and the lines below
  // dereference it.
  ASSERT_TRUE(record) << c.content;
  EXPECT_EQ(record->version, "1.10.10");
  EXPECT_EQ(record->pending, c.pending) << c.content;
}

// The perch is percent-decoded before it is judged: "a%20b" becomes "a b", while "%zz" has no hex
// digits to decode. "a/b" and ".." are refused because they would lead somewhere other than a
// directory directly inside. The last row is two raw strings joined into one JSON text, whose
// unknown members are ignored.
INSTANTIATE_TEST_SUITE_P(
    sentinel, sentinel_pending,
    ::testing::Values(
        pending_case{"well_formed",
                     R"({"version":"1.10.10","pending":{"key":"k","from":"1.10.9","perch":"p"}})",
                     pending_notice{"k", "1.10.9", "p"}},
        pending_case{
            "perch_encoded",
            R"({"version":"1.10.10","pending":{"key":"k","from":"1.10.9","perch":"a%20b"}})",
            pending_notice{"k", "1.10.9", "a b"}},
        pending_case{"no_key", R"({"version":"1.10.10","pending":{"from":"1.10.9","perch":"p"}})",
                     std::nullopt},
        pending_case{"empty_key",
                     R"({"version":"1.10.10","pending":{"key":"","from":"1.10.9","perch":"p"}})",
                     std::nullopt},
        pending_case{"from_not_semver",
                     R"({"version":"1.10.10","pending":{"key":"k","from":"1.10","perch":"p"}})",
                     std::nullopt},
        pending_case{"perch_a_path",
                     R"({"version":"1.10.10","pending":{"key":"k","from":"1.10.9","perch":"a/b"}})",
                     std::nullopt},
        pending_case{"perch_the_parent",
                     R"({"version":"1.10.10","pending":{"key":"k","from":"1.10.9","perch":".."}})",
                     std::nullopt},
        pending_case{"perch_badly_encoded",
                     R"({"version":"1.10.10","pending":{"key":"k","from":"1.10.9","perch":"%zz"}})",
                     std::nullopt},
        pending_case{"not_an_object", R"({"version":"1.10.10","pending":"k"})", std::nullopt},
        pending_case{"written_by_an_earlier_vyr",
                     R"({"version":"1.10.10","write_id":"0123456789abcdef0123456789abcdef",)"
                     R"("notice_perch":"test-vyr","replaces":{"version":"1.10.9"}})",
                     std::nullopt}),
    ::testing::PrintToStringParamName());

// A settled sentinel holds no version but its own; one with a notice pending names the version it
// moves from only inside "pending", and reads back as written, whatever the perch's name.
TEST(sentinel, formats_a_pending_notice_after_the_write_id_and_reads_it_back) {
  // The perch name mixes what JSON and percent-encoding each have to handle. The quote is left to
  // JSON and becomes \", while the blank, the percent sign, the line feed and the byte 0xff become
  // %20, %25, %0A and %FF. That last byte is not valid UTF-8, so it could not stand in the JSON
  // unencoded.
  const sentinel_record record{
      "1.10.10", "0123456789abcdef0123456789abcdef",
      pending_notice{"-> 1.10.10 # 0123456789abcdef0123456789abcdef", "1.10.9", "per\"ch %\n\xff"}};
  const std::string text = format_sentinel(record);
  EXPECT_EQ(text, R"({"version":"1.10.10","write_id":"0123456789abcdef0123456789abcdef","pending":)"
                  R"({"key":"-> 1.10.10 # 0123456789abcdef0123456789abcdef","from":"1.10.9",)"
                  R"("perch":"per\"ch%20%25%0A%FF"}})");
  // Reading back must undo both encodings and give the exact bytes, 0xff included.
  EXPECT_EQ(parse_sentinel_record(text), record) << text;
}

TEST(sentinel, draws_a_new_write_id_each_time) {
  const std::string first = new_write_id();
  const std::string second = new_write_id();
  EXPECT_NE(first, second);
  // The parser drops an id that is not 32 lower-case hex digits, so getting it back shows that the
  // generator and the parser agree on the form.
  EXPECT_EQ(parse_sentinel_record(format_sentinel({"1.0.0", first, {}})),
            (sentinel_record{"1.0.0", first, {}}))
      << "a drawn write id must read back, got: " << first;
}

// The version the hook reads from the sentinel at `path`, read as it reads it; absent when it
// finds none recorded.
std::optional<std::string> version_read_back(const std::filesystem::path& path) {
  // The path is passed twice: once to read the file and once so that a problem can name it.
  const sentinel_reading reading = interpret_sentinel_read(path, read_sentinel_file(path));
  // Missing, malformed and unreadable files all come out as absent here; the interpretation tests
  // below tell them apart.
  if (reading.what != sentinel_reading::state::recorded) return std::nullopt;
  return reading.record.version;
}

// Guards the agreement between version_problem, which decides whether a version may be recorded,
// and the size limit of the reader. If the check let through a version too long, the sentinel
// holding it would be written but never read back.
TEST(sentinel, can_record_a_version_only_as_long_as_the_hook_reads_it_back) {
  // The longest version the check takes, found by trying lengths rather than by its formula.
  const auto version_of_length = [](std::size_t length) {
    // The prefix "1.0.0-" is 6 bytes, so a length of 10 gives "1.0.0-aaaa". A length under 6 would
    // wrap the unsigned subtraction round to a huge count.
    return "1.0.0-" + std::string(length - 6, 'a');
  };
  // Only a lower bound for the search: the shortest length the lambda can build without wrapping.
  std::size_t fits = 6;
  std::size_t too_long = sentinel_size_limit;
  // Bisection: fits moves up to each length accepted, too_long moves down to each length refused,
  // and the loop ends when they are neighbours. From 10 and 13 it tries 11 and, if that is
  // accepted, 12. It relies on every length above a refused one being refused as well.
  while (too_long - fits > 1) {
    const std::size_t middle = fits + (too_long - fits) / 2;
    (version_problem(version_of_length(middle)) ? too_long : fits) = middle;
  }
  const std::string longest = version_of_length(fits);
  // The loop never tries its first upper bound, so this confirms that the length just above the
  // longest is really refused.
  EXPECT_TRUE(version_problem(version_of_length(too_long)).has_value());

  // The largest sentinel the hook may write for it: a notice pending from a version as long, to a
  // perch whose name is as long as a directory name can be, each byte encoded as three.
  const std::string perch(NAME_MAX, ' ');
  const std::string write_id = new_write_id();
  // The longest version is used for the record, for the version moved from and for building the
  // key, so the text grows by several bytes for each byte of the version. That is why the longest
  // version allowed is far shorter than the file limit.
  const std::string largest = format_sentinel(
      sentinel_record{longest, write_id,
                      pending_notice{version_transition_key(longest, write_id), longest, perch}});
  EXPECT_LE(largest.size(), sentinel_size_limit);
  const vc::temp_dir home{"vyr-unit", "a scratch directory"};
  // Compared without printing: the values are 64 KiB long.
  vc::write_file(home / "sentinel.json", largest);
  // This file was written directly, so the line tests the reader alone at the largest size; the
  // next step goes through write_sentinel.
  EXPECT_TRUE(version_read_back(home / "sentinel.json") == longest)
      << "a sentinel of " << largest.size() << " bytes with a " << perch.size()
      << "-byte perch does not read back its " << longest.size() << "-byte version";
  // A write that succeeds returns an empty optional. The same path is used again, so this also
  // replaces a sentinel of nearly the largest size.
  EXPECT_EQ(
      write_sentinel(home / "sentinel.json", {longest, new_write_id(), {}}, flush_policy::no_flush),
      std::nullopt);
  EXPECT_TRUE(version_read_back(home / "sentinel.json") == longest)
      << "the " << longest.size() << "-byte version does not read back";
}

// A bounded read of the sentinel, and what it must be taken for.
struct interpret_case {
  const char* name;
  read_status status;
  std::string_view content;
  // The errno value that goes with the status; 0 in the rows where no system call failed.
  int error;
  sentinel_reading::state state;
  // Searched for as a substring, so a row may give just the part that matters. It must not be
  // empty in an unreadable row, because an empty string is found in any text.
  std::string_view problem;  // a part of it, when unreadable
};

void PrintTo(const interpret_case& c, std::ostream* out) {
  *out << c.name;
}

class sentinel_interpretation : public ::testing::TestWithParam<interpret_case> {};

// A missing or malformed file may be treated as a first install, but one that could not be read
// may still hold a version. It must therefore come out as unreadable, with a message, and not as
// missing.
TEST_P(sentinel_interpretation, counts_only_a_missing_or_malformed_file_as_a_first_install) {
  const interpret_case& c = GetParam();
  // The read result is filled in by hand, so errors such as EIO or EMFILE can be tested without
  // provoking them on a real file.
  bounded_read read;
  read.status = c.status;
  read.content = copy_to_pages(c.content);
  read.error = c.error;

  // The path matters here for the message: the permission_denied row expects to find it there.
  const sentinel_reading reading =
      interpret_sentinel_read("/home/last-seen-version.json", std::move(read));

  EXPECT_EQ(reading.what, c.state);
  if (c.state == sentinel_reading::state::unreadable) {
    EXPECT_NE(reading.problem.find(c.problem), std::string::npos) << reading.problem;
  } else {
    // States other than unreadable must carry no message.
    EXPECT_EQ(reading.problem, "");
  }
}

using state = sentinel_reading::state;

// The permission_denied row pins down the long message, with the path, the cause and the command
// that replaces the file. The other unreadable rows check only the part in which they differ.
INSTANTIATE_TEST_SUITE_P(
    sentinel, sentinel_interpretation,
    ::testing::Values(
        interpret_case{"missing", read_status::missing, "", ENOENT, state::missing, ""},
        interpret_case{"malformed", read_status::ok, R"({"version":"1.10)", 0, state::malformed,
                       ""},
        interpret_case{"recorded", read_status::ok, R"({"version":"1.10.9"})", 0, state::recorded,
                       ""},
        interpret_case{"permission_denied", read_status::failed, "", EACCES, state::unreadable,
                       "cannot read sentinel /home/last-seen-version.json: permission denied; "
                       "left as it is, no notice (vyr version-remind VERSION replaces it)"},
        interpret_case{"io_error", read_status::failed, "", EIO, state::unreadable,
                       "input/output error"},
        interpret_case{"too_many_open_files", read_status::failed, "", EMFILE, state::unreadable,
                       "too many open files"},
        interpret_case{"a_directory", read_status::not_regular, "", 0, state::unreadable,
                       "is not a regular file; left as it is, no notice"},
        interpret_case{"over_the_size_limit", read_status::too_large, "", 0, state::unreadable,
                       "is larger than 64 KiB"}),
    ::testing::PrintToStringParamName());

TEST(sentinel, reads_missing_oversized_and_non_file_sentinels_as_no_version) {
  const vc::temp_dir home{"vyr-unit", "a scratch directory"};
  EXPECT_EQ(version_read_back(home / "missing.json"), std::nullopt);

  std::string oversized = R"({"version":"1.10.9"})";
  // Blanks after a JSON object are legal, so the content would parse if it were read whole. Only
  // its size, 20 bytes over the limit, makes it count as no version.
  oversized.append(sentinel_size_limit, ' ');
  vc::write_file(home / "oversized.json", oversized);
  EXPECT_EQ(version_read_back(home / "oversized.json"), std::nullopt);

  // A directory can exist under the sentinel's name, so existence alone must not count as a
  // recorded version.
  std::filesystem::create_directory(home / "directory.json");
  EXPECT_EQ(version_read_back(home / "directory.json"), std::nullopt);

  vc::write_file(home / "valid.json", R"({"version":"1.10.9"})");
  // The counterpart to the cases above: the same helper in the same home does find a version when
  // the file is good.
  EXPECT_EQ(version_read_back(home / "valid.json"), "1.10.9");
}

class sentinel_write : public ::testing::Test {
 protected:
  // Lists bare file names, so that a temporary file left behind by a write shows up beside the
  // sentinel. The order of a directory listing is unspecified, which does no harm while just one
  // entry is expected.
  std::vector<std::string> directory_entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(home_.path())) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  const std::vector<std::string> only_the_sentinel = {std::string(vc::sentinel_file_name)};
  // Must be declared before sentinel_, whose initialiser uses this path: members are initialised
  // in the order of their declaration.
  vc::temp_dir home_{"vyr-unit", "a scratch directory"};
  std::filesystem::path sentinel_ = vc::sentinel_path(home_.path());
};

struct write_case {
  const char* name;
  flush_policy policy;
  std::string_view version;
  // The beginning of the file, up to and including the quote that opens the write id; the id
  // itself is new on each write and cannot be written into the table.
  std::string_view bytes;
};

void PrintTo(const write_case& c, std::ostream* out) {
  *out << c.name;
}

class sentinel_write_policy : public sentinel_write,
                              public ::testing::WithParamInterface<write_case> {
 protected:
  // Writes the row's version `where` it says and checks the file; `write_id` is the write id it
  // took.
  void write_and_check(const char* where, std::string& write_id) {
    SCOPED_TRACE(where);
    const write_case& c = GetParam();
    EXPECT_EQ(write_sentinel(sentinel_, {std::string(c.version), new_write_id(), {}}, c.policy),
              std::nullopt);
    // A file that cannot be read becomes a text that fails the checks below with a clear message,
    // instead of an empty optional being dereferenced.
    const std::string text = vc::read_file(sentinel_).value_or("(unreadable)");
    EXPECT_TRUE(text.starts_with(c.bytes)) << text;
    const std::optional<sentinel_record> record = parse_sentinel_record(text);
    // A fatal assertion only returns from this helper, so the callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_TRUE(record) << text;
    EXPECT_EQ(record->version, c.version);
    ASSERT_TRUE(record->write_id) << text;
    EXPECT_EQ(record->write_id->size(), write_id_length) << text;
    // Anything else in the home would be a temporary file that the write did not remove or rename.
    EXPECT_EQ(directory_entries(), only_the_sentinel);
    // Set last, so the caller gets an id only after the checks that end the helper early have
    // passed.
    write_id = *record->write_id;
  }
};

TEST_P(sentinel_write_policy, records_the_version_first_with_a_new_write_id_and_no_temporary_file) {
  std::string first_id;
  ASSERT_NO_FATAL_FAILURE(write_and_check("into an empty home", first_id));
  // The second write replaces an existing file, where the first one created it. Both record the
  // same version, so only the write id can tell them apart.
  std::string second_id;
  ASSERT_NO_FATAL_FAILURE(write_and_check("over the first sentinel", second_id));
  EXPECT_NE(second_id, first_id);
}

INSTANTIATE_TEST_SUITE_P(sentinel, sentinel_write_policy,
                         ::testing::Values(write_case{"flushed", flush_policy::flush, "1.10.10",
                                                      R"({"version":"1.10.10","write_id":")"},
                                           write_case{"not_flushed", flush_policy::no_flush,
                                                      "2.0.0-rc.1",
                                                      R"({"version":"2.0.0-rc.1","write_id":")"}),
                         ::testing::PrintToStringParamName());

TEST_F(sentinel_write, replaces_a_longer_sentinel_whole) {
  // The old text has a pre-release version and a note that the new record lacks, so anything left
  // over from it would show.
  vc::write_file(sentinel_, R"({"version":"1.10.10-a.long.pre.release","note":"older"})");
  const sentinel_record record{"1.10.9", new_write_id(), {}};
  EXPECT_EQ(write_sentinel(sentinel_, record, flush_policy::flush), std::nullopt);
  const std::string text = vc::read_file(sentinel_).value_or("(unreadable)");
  // Equality with the formatted record proves that nothing was merged in or left behind; parsing
  // alone would not notice an extra member.
  EXPECT_EQ(text, format_sentinel(record));
  EXPECT_EQ(parse_sentinel(text), "1.10.9") << text;
  EXPECT_EQ(directory_entries(), only_the_sentinel);
}

// Makes every write that would grow a file fail with EFBIG for its lifetime.
class no_file_growth {
 public:
  no_file_growth() {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    // Ignored before the limit is lowered, so there is no moment at which a write could kill the
    // process. Both settings hold for the whole process, so nothing else should write files while
    // this object lives.
    saved_handler_ = ::signal(SIGXFSZ, SIG_IGN);  // EFBIG instead of death by signal
    rlimit zero = saved_;
    // Only the soft limit drops to 0. The hard limit stays as it was, which lets an unprivileged
    // process raise the soft one again in the destructor.
    zero.rlim_cur = 0;
    ::setrlimit(RLIMIT_FSIZE, &zero);
  }
  // A copy would restore the saved settings a second time, possibly while the original still needs
  // its limit.
  no_file_growth(const no_file_growth&) = delete;
  no_file_growth& operator=(const no_file_growth&) = delete;
  ~no_file_growth() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, saved_handler_);
  }

 private:
  rlimit saved_{};
  sighandler_t saved_handler_{};
};

TEST_F(sentinel_write, failure_leaves_the_old_sentinel_intact_and_no_temporary_file) {
  // Written before the limit is in force, since afterwards this write would fail too.
  vc::write_file(sentinel_, R"({"version":"1.10.9"})");
  {
    // Needs a name: an unnamed temporary would be destroyed at the end of the statement and lift
    // the limit before the write. The block ends its life before the checks below.
    const no_file_growth full_disk;
    EXPECT_THROW(write_sentinel(sentinel_, {"1.10.10", std::nullopt, {}}, flush_policy::flush),
                 std::runtime_error);
  }
  // A write that truncated the old file before filling it would leave it empty here. The new bytes
  // must be complete elsewhere before the old ones are given up.
  EXPECT_EQ(vc::read_file(sentinel_), R"({"version":"1.10.9"})");
  EXPECT_EQ(directory_entries(), only_the_sentinel);
}

TEST_F(sentinel_write, refuses_to_replace_a_directory) {
  // Creates the sentinel's own path as a directory with something inside, so replacing it would
  // mean losing content.
  std::filesystem::create_directories(sentinel_ / "inside");
  EXPECT_THROW(write_sentinel(sentinel_, {"1.10.10", std::nullopt, {}}, flush_policy::flush),
               std::runtime_error);
  // The inner directory shows that the target was neither emptied nor swapped for a file.
  EXPECT_TRUE(std::filesystem::is_directory(sentinel_ / "inside"));
  EXPECT_EQ(directory_entries(), only_the_sentinel);
}

}  // namespace
}  // namespace vyr
