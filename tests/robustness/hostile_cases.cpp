#include "hostile_cases.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <tuple>
#include <utility>

#include "file_io.hpp"
#include "root_files.hpp"
#include "sqlite_db.hpp"
#include "unique_fd.hpp"

namespace robustness {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

constexpr std::size_t mib = 1024 * 1024;

fs::path perch_dir(const fs::path& root) {
  return root / "vyrery" / standard_perch;
}

fs::path spool_of(const fs::path& root) {
  return perch_dir(root) / "spool.db";
}

// Runs `restore` when the case lets go of its state.
held_state on_release(std::function<void()> restore) {
  return held_state(nullptr, [restore = std::move(restore)](void*) { restore(); });
}

content fixed(std::string text) {
  return [text = std::move(text)] { return text; };
}

// An arrangement that writes one file under the root.
std::function<held_state(const fs::path&)> writes(fs::path relative, content make) {
  return [relative = std::move(relative), make = std::move(make)](const fs::path& root) {
    vc::write_file(root / relative, make());
    return held_state();
  };
}

std::function<held_state(const fs::path&)> untouched() {
  return [](const fs::path&) { return held_state(); };
}

std::string nested_arrays(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

// An old sentinel grown past any sensible size by one more member.
std::string padded_sentinel(std::size_t padding) {
  return R"({"version":"1.10.9","padding":")" + std::string(padding, 'a') + "\"}";
}

std::string random_bytes(std::size_t size) {
  std::mt19937 generator(20260516);
  std::uniform_int_distribution<int> byte(0, 255);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(byte(generator));
  return bytes;
}

// Release headings 1.0.<count> down to 1.0.1, newest first.
std::string changelog_with_entries(int count) {
  std::string text = "# Changelog\n\n";
  for (int patch = count; patch >= 1; --patch) {
    text += "## [1.0." + std::to_string(patch) + "] - 2026-01-01\n\n- Entry.\n\n";
  }
  return text;
}

// Release headings 1.0.1 to 1.0.<count>, each twice, in a shuffled order, padded with blank
// lines to exactly `size` bytes.
std::string shuffled_headings_twice(int count, std::size_t size) {
  std::vector<std::string> lines;
  for (int round = 0; round < 2; ++round) {
    for (int patch = 1; patch <= count; ++patch) {
      lines.push_back("## 1.0." + std::to_string(patch) + "\n");
    }
  }
  std::shuffle(lines.begin(), lines.end(), std::mt19937(20260516));
  std::string text;
  text.reserve(size);
  for (const std::string& line : lines) text += line;
  if (text.size() > size) throw std::logic_error("the headings do not fit in the size");
  text.resize(size, '\n');
  return text;
}

std::string repeated_to_size(std::string_view unit, std::size_t size) {
  std::string text;
  text.reserve(size + unit.size());
  while (text.size() < size) text += unit;
  return text;
}

void run_sql(vc::sqlite_db* db, const char* sql) {
  db->execute(sql);
}

// An open connection to a spool that already has its messages table.
std::shared_ptr<vc::sqlite_db> open_spool(const fs::path& root) {
  auto db = std::make_shared<vc::sqlite_db>(spool_of(root), vc::sqlite_access::read_write_create);
  run_sql(db.get(),
          "CREATE TABLE messages(id INTEGER PRIMARY KEY AUTOINCREMENT, from_id TEXT NOT NULL, "
          "body TEXT NOT NULL, created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP)");
  return db;
}

held_state spool_locked_by_another_connection(const fs::path& root) {
  std::shared_ptr<vc::sqlite_db> db = open_spool(root);
  // Holds the write lock until released, longer than the tool's busy timeout.
  run_sql(db.get(), "BEGIN IMMEDIATE");
  return db;
}

held_state read_only_spool(const fs::path& root) {
  open_spool(root);
  fs::permissions(spool_of(root), fs::perms(0444));
  return on_release([spool = spool_of(root)] { fs::permissions(spool, fs::perms(0644)); });
}

held_state read_only_perch(const fs::path& root) {
  fs::permissions(perch_dir(root), fs::perms(0555));
  return on_release([perch = perch_dir(root)] { fs::permissions(perch, fs::perms(0755)); });
}

held_state read_only_home(const fs::path& root) {
  // The lock file exists in any home where vyr ran before; only the sentinel cannot be replaced.
  vc::write_file(root / "last-seen-version.json.lock", "");
  fs::permissions(root, fs::perms(0555));
  return on_release([root] { fs::permissions(root, fs::perms(0700)); });
}

held_state sentinel_lock_held(const fs::path& root) {
  const fs::path lock = root / "last-seen-version.json.lock";
  auto fd =
      std::make_shared<vc::unique_fd>(::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (fd->get() < 0 || ::flock(fd->get(), LOCK_EX) != 0) {
    throw std::system_error(errno, std::generic_category(), "cannot hold " + lock.string());
  }
  return fd;
}

held_state unreadable_sentinel(const fs::path& root) {
  const fs::path sentinel = root / vc::sentinel_file_name;
  fs::permissions(sentinel, fs::perms::none);
  return on_release([sentinel] {
    std::error_code ignored;  // the run may have replaced it
    fs::permissions(sentinel, fs::perms(0644), ignored);
  });
}

enum class special { fifo, character_device, directory };

// Puts a file of another kind than regular at `path`; releasing the case removes it, so that a
// later run finds the path free.
held_state replace_with(const fs::path& path, special kind) {
  fs::remove_all(path);
  int made = 0;
  switch (kind) {
    case special::fifo:
      made = ::mkfifo(path.c_str(), 0600);
      break;
    case special::character_device:  // the null device's numbers
      made = ::mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 3));
      break;
    case special::directory:
      made = fs::create_directory(path) ? 0 : -1;
      break;
  }
  if (made != 0) throw std::system_error(errno, std::generic_category(), "make " + path.string());
  return on_release([path] { fs::remove_all(path); });
}

// A hook run that finds something other than a regular file at `relative` under the root.
hostile_case special_file_case(std::string name, fs::path relative, special kind,
                               std::string stderr_contains) {
  hostile_case c;
  c.name = std::move(name);
  c.arrange = [relative = std::move(relative), kind](const fs::path& root) {
    return replace_with(root / relative, kind);
  };
  c.stderr_contains = std::move(stderr_contains);
  c.needs_device_nodes = kind == special::character_device;
  return c;
}

held_state replace_with_directory(const fs::path& path) {
  fs::remove(path);
  fs::create_directories(path / "inside");
  return held_state();
}

hostile_case payload_case(std::string name, content payload) {
  hostile_case c;
  c.name = std::move(name);
  c.arrange = untouched();
  c.payload = std::move(payload);
  return c;
}

hostile_case sentinel_case(std::string name, content make) {
  hostile_case c;
  c.name = std::move(name);
  c.arrange = writes(vc::sentinel_file_name, std::move(make));
  c.outcome = expected_outcome::first_install;
  return c;
}

hostile_case changelog_case(std::string name, std::function<held_state(const fs::path&)> arrange,
                            std::string body_contains) {
  hostile_case c;
  c.name = std::move(name);
  c.arrange = std::move(arrange);
  c.outcome = expected_outcome::notice;
  c.body_contains = std::move(body_contains);
  return c;
}

}  // namespace

void PrintTo(const hostile_case& c, std::ostream* out) {
  *out << c.name;
}

std::vector<hostile_case> payload_cases() {
  const std::string session = R"({"session_id":"test-session")";
  std::vector<hostile_case> cases = {
      payload_case("truncated", fixed(R"({"session_id":"test-sess)")),
      payload_case("empty", fixed("")),
      payload_case("session_id_a_number", fixed(R"({"session_id":42})")),
      payload_case("session_id_an_array", fixed(R"({"session_id":["test-session"]})")),
      payload_case("session_id_null", fixed(R"({"session_id":null})")),
      payload_case("stop_hook_active_a_string", fixed(session + R"(,"stop_hook_active":"false"})")),
      payload_case("invalid_utf8_in_the_session", fixed("{\"session_id\":\"test-session\xff\"}")),
      payload_case("invalid_utf8_in_another_member", fixed(session + ",\"note\":\"\xc3\x28\"}")),
      payload_case("nul_byte_inside_the_session", fixed("{\"session_id\":\"test-\0session\"}"s)),
      payload_case("nul_byte_after_the_object", fixed("{\"session_id\":\"test-session\"}\0{}"s)),
      payload_case(
          "ten_mib",
          [session] { return session + R"(,"padding":")" + std::string(10 * mib, 'a') + "\"}"; }),
      payload_case("hundred_thousand_nested_arrays", [] { return nested_arrays(100'000); }),
  };
  // Deep nesting inside an otherwise good payload is parsed, not refused.
  hostile_case deep = payload_case("hundred_thousand_nested_arrays_in_a_good_payload", [session] {
    return session + R"(,"deep":)" + nested_arrays(100'000) + "}";
  });
  deep.outcome = expected_outcome::notice;
  cases.push_back(std::move(deep));
  return cases;
}

std::vector<hostile_case> sentinel_cases() {
  std::vector<hostile_case> cases = {
      sentinel_case("truncated", fixed(R"({"version":"1.10)")),
      sentinel_case("version_a_number", fixed(R"({"version":1.109})")),
      sentinel_case("version_an_array", fixed(R"({"version":["1.10.9"]})")),
      sentinel_case("version_null", fixed(R"({"version":null})")),
      sentinel_case("version_not_semver", fixed(R"json({"version":"$(echo pwned)"})json")),
      sentinel_case("an_array", fixed(R"(["1.10.9"])")),
      sentinel_case("invalid_utf8", fixed("{\"version\":\"1.10.9\xff\"}")),
      sentinel_case("nul_bytes", fixed("{\"version\":\"1.10.9\"}\0\0"s)),
      sentinel_case("twenty_thousand_nested_arrays_within_the_size_limit",
                    [] { return nested_arrays(20'000); }),
  };
  // Past the size limit nothing is read, so what such a file records is unknown: it stays.
  for (const auto& [name, size] :
       {std::pair{"one_byte_over_the_size_limit", std::size_t{0}}, std::pair{"ten_mib", 10 * mib},
        std::pair{"fifty_mib", 50 * mib}}) {
    hostile_case oversized = sentinel_case(name, [size = size] {
      return padded_sentinel(size != 0 ? size : 64 * 1024 + 1 - padded_sentinel(0).size());
    });
    oversized.outcome = expected_outcome::nothing_changed;
    oversized.stderr_contains = "is larger than 64 KiB";
    cases.push_back(std::move(oversized));
  }
  hostile_case nested =
      sentinel_case("hundred_thousand_nested_arrays", [] { return nested_arrays(100'000); });
  nested.outcome = expected_outcome::nothing_changed;
  nested.stderr_contains = "is larger than 64 KiB";
  cases.push_back(std::move(nested));
  hostile_case directory;
  directory.name = "a_directory";
  directory.arrange = [](const fs::path& root) {
    return replace_with_directory(root / vc::sentinel_file_name);
  };
  directory.outcome = expected_outcome::nothing_changed;
  directory.stderr_contains = "is a directory, not a regular file; left as it is, no notice";
  cases.push_back(std::move(directory));

  // A sentinel that exists but cannot be read records a version nobody knows: it must not be
  // overwritten as if this were a first install.
  hostile_case unreadable;
  unreadable.name = "unreadable";
  unreadable.arrange = unreadable_sentinel;
  unreadable.outcome = expected_outcome::nothing_changed;
  unreadable.stderr_contains = ": Permission denied; left as it is, no notice";
  unreadable.needs_permissions = true;
  unreadable.later_run_completes = true;
  cases.push_back(std::move(unreadable));

  // A version whose sentinel the hook could not read back is never recorded.
  hostile_case long_override;
  long_override.name = "override_too_long_to_record";
  long_override.arrange = untouched();
  long_override.version = "1.10.10-" + std::string(64 * 1024, 'a');
  long_override.stderr_contains =
      "QMX_OVERRIDE_PKG_VERSION ignored: it is 65544 bytes long, too long for the 64 KiB a "
      "sentinel may hold; nothing done";
  cases.push_back(std::move(long_override));

  hostile_case linked_lock;
  linked_lock.name = "lock_a_dangling_symbolic_link";
  linked_lock.arrange = [](const fs::path& root) {
    fs::create_symlink(root / "planted-by-a-link", root / "last-seen-version.json.lock");
    return on_release([root] { fs::remove(root / "last-seen-version.json.lock"); });
  };
  linked_lock.stderr_contains = "is a symbolic link, which vyr does not follow; nothing done";
  linked_lock.later_run_completes = true;
  cases.push_back(std::move(linked_lock));

  // Nothing but a regular file is opened: no FIFO hangs the hook, no device is locked.
  hostile_case fifo = special_file_case("a_fifo", vc::sentinel_file_name, special::fifo,
                                        "is a FIFO, not a regular file; left as it is, no notice");
  cases.push_back(std::move(fifo));
  for (const auto& [name, kind, what] :
       {std::tuple{"lock_a_fifo", special::fifo, "a FIFO"},
        std::tuple{"lock_a_character_device", special::character_device, "a character device"},
        std::tuple{"lock_a_directory", special::directory, "a directory"}}) {
    hostile_case lock = special_file_case(name, "last-seen-version.json.lock", kind,
                                          "last-seen-version.json.lock is " + std::string(what) +
                                              ", not a regular file; nothing done");
    lock.later_run_completes = true;
    cases.push_back(std::move(lock));
  }

  hostile_case lock_held;
  lock_held.name = "lock_held_by_another_process";
  lock_held.arrange = sentinel_lock_held;
  lock_held.stderr_contains = "still held by another process";
  lock_held.later_run_completes = true;
  cases.push_back(std::move(lock_held));

  hostile_case read_only;
  read_only.name = "home_read_only";
  read_only.arrange = read_only_home;
  // The new sentinel is prepared before the notice: a home that cannot take it gets no notice.
  read_only.outcome = expected_outcome::nothing_changed;
  read_only.stderr_contains =
      "not written, sentinel left as it was: cannot create a temporary file";
  read_only.needs_permissions = true;
  read_only.later_run_completes = true;
  cases.push_back(std::move(read_only));
  return cases;
}

std::vector<hostile_case> perch_cases() {
  const fs::path info = fs::path("vyrery") / standard_perch / "info.json";
  std::vector<hostile_case> cases;
  hostile_case malformed;
  malformed.name = "info_json_malformed";
  malformed.arrange = writes(info, fixed(R"({"session_id":"test-session")"));
  cases.push_back(std::move(malformed));

  hostile_case missing;
  missing.name = "info_json_missing";
  missing.arrange = [info](const fs::path& root) {
    fs::remove(root / info);
    return held_state();
  };
  cases.push_back(std::move(missing));

  hostile_case directory;
  directory.name = "info_json_a_directory";
  directory.arrange = [info](const fs::path& root) { return replace_with_directory(root / info); };
  directory.stderr_contains =
      "skipped perch 'test-vyr' (info.json is a directory, not a regular file)";
  cases.push_back(std::move(directory));
  cases.push_back(
      special_file_case("info_json_a_fifo", info, special::fifo,
                        "skipped perch 'test-vyr' (info.json is a FIFO, not a regular file)"));
  return cases;
}

std::vector<hostile_case> changelog_cases() {
  const std::string one_step = "<step_count>1</step_count>";
  std::vector<hostile_case> cases = {
      changelog_case(
          "missing",
          [](const fs::path& root) {
            fs::remove(root / vc::changelog_file_name);
            return held_state();
          },
          one_step),
      changelog_case("binary",
                     writes(vc::changelog_file_name, [] { return random_bytes(256 * 1024); }),
                     one_step),
  };
  hostile_case huge = changelog_case(
      "fifty_mib",
      writes(vc::changelog_file_name,
             [] { return repeated_to_size("## [1.10.10] - 2026-05-16\n\n", 50 * mib); }),
      one_step);
  huge.stderr_contains = "larger than 8 MiB";
  cases.push_back(std::move(huge));

  // Unreadable: the notice still goes out, counting one step, and the hook says why.
  hostile_case unreadable = changelog_case(
      "unreadable",
      [](const fs::path& root) {
        const fs::path changelog = root / vc::changelog_file_name;
        fs::permissions(changelog, fs::perms::none);
        return on_release([changelog] { fs::permissions(changelog, fs::perms(0644)); });
      },
      one_step);
  unreadable.needs_permissions = true;
  unreadable.stderr_contains = "CHANGELOG.md: Permission denied";
  cases.push_back(std::move(unreadable));

  hostile_case thousands = changelog_case(
      "three_thousand_entries",
      [](const fs::path& root) {
        vc::write_file(root / vc::changelog_file_name, changelog_with_entries(3000));
        vc::write_sentinel(root, "1.0.0");
        return held_state();
      },
      "<step_count>3000</step_count>");
  thousands.version = "1.0.3000";
  cases.push_back(std::move(thousands));

  // 600,000 headings at the 8 MiB bound, in no order and each release twice.
  hostile_case bound = changelog_case(
      "eight_mib_of_headings_in_no_order",
      [](const fs::path& root) {
        vc::write_file(root / vc::changelog_file_name, shuffled_headings_twice(300'000, 8 * mib));
        vc::write_sentinel(root, "1.0.0");
        return held_state();
      },
      "<step_count>300000</step_count>");
  bound.version = "1.0.300000";
  cases.push_back(std::move(bound));
  return cases;
}

std::vector<hostile_case> spool_cases() {
  std::vector<hostile_case> cases;
  hostile_case garbage;
  garbage.name = "not_a_database";
  garbage.arrange =
      writes(fs::path("vyrery") / standard_perch / "spool.db", [] { return random_bytes(8192); });
  garbage.stderr_contains = "not written";
  garbage.spool_not_a_database = true;
  cases.push_back(std::move(garbage));

  hostile_case swallowing;
  swallowing.name = "insert_swallowed_by_a_trigger";
  swallowing.arrange = [](const fs::path& root) {
    std::shared_ptr<vc::sqlite_db> db = open_spool(root);
    run_sql(db.get(),
            "CREATE TRIGGER swallow BEFORE INSERT ON messages BEGIN SELECT RAISE(IGNORE); END");
    return on_release([db] { run_sql(db.get(), "DROP TRIGGER swallow"); });
  };
  swallowing.stderr_contains = "added 0 rows instead of one";
  swallowing.later_run_completes = true;
  cases.push_back(std::move(swallowing));

  hostile_case deleting;
  deleting.name = "insert_deleted_by_an_after_insert_trigger";
  deleting.arrange = [](const fs::path& root) {
    std::shared_ptr<vc::sqlite_db> db = open_spool(root);
    run_sql(db.get(),
            "CREATE TRIGGER gone AFTER INSERT ON messages BEGIN DELETE FROM messages WHERE id = "
            "NEW.id; END");
    return on_release([db] { run_sql(db.get(), "DROP TRIGGER gone"); });
  };
  deleting.stderr_contains = "is not there as written";
  deleting.later_run_completes = true;
  cases.push_back(std::move(deleting));

  hostile_case linked;
  linked.name = "a_symbolic_link_to_another_database";
  linked.arrange = [](const fs::path& root) {
    const fs::path other = root / "other.db";
    vc::execute(other, "CREATE TABLE precious(x)");
    fs::create_symlink(other, spool_of(root));
    return on_release([root] { fs::remove(spool_of(root)); });
  };
  linked.stderr_contains = "is a symbolic link, which vyr does not follow";
  linked.later_run_completes = true;
  cases.push_back(std::move(linked));

  // SQLite opens these itself; each is checked before, so a FIFO cannot hang its journal check.
  const fs::path spool = fs::path("vyrery") / standard_perch / "spool.db";
  for (const auto& [name, suffix, kind, what] :
       {std::tuple{"journal_a_fifo", "-journal", special::fifo, "a FIFO"},
        std::tuple{"journal_a_character_device", "-journal", special::character_device,
                   "a character device"},
        std::tuple{"wal_a_fifo", "-wal", special::fifo, "a FIFO"},
        std::tuple{"shm_a_directory", "-shm", special::directory, "a directory"},
        std::tuple{"database_a_fifo", "", special::fifo, "a FIFO"}}) {
    hostile_case side = special_file_case(
        name, spool.string() + suffix, kind,
        "spool.db" + std::string(suffix) + " is " + what + ", not a regular file");
    // Beside an existing spool, SQLite would look into a journal for a transaction to roll back.
    side.arrange = [arrange = std::move(side.arrange)](const fs::path& root) {
      open_spool(root);
      return arrange(root);
    };
    side.later_run_completes = true;
    side.release_before_probes = true;
    cases.push_back(std::move(side));
  }

  hostile_case locked;
  locked.name = "locked_past_the_busy_timeout";
  locked.arrange = spool_locked_by_another_connection;
  locked.stderr_contains = "not written";
  locked.later_run_completes = true;
  cases.push_back(std::move(locked));

  hostile_case read_only_file;
  read_only_file.name = "read_only_file";
  read_only_file.arrange = read_only_spool;
  read_only_file.needs_permissions = true;
  read_only_file.later_run_completes = true;
  cases.push_back(std::move(read_only_file));

  hostile_case read_only_directory;
  read_only_directory.name = "read_only_perch_directory";
  read_only_directory.arrange = read_only_perch;
  read_only_directory.needs_permissions = true;
  read_only_directory.later_run_completes = true;
  cases.push_back(std::move(read_only_directory));
  return cases;
}

}  // namespace robustness
