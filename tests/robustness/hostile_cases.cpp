#include "hostile_cases.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <tuple>
#include <utility>

#include "fd_io.hpp"
#include "file_io.hpp"
#include "home_paths.hpp"
#include "root_files.hpp"
#include "spool_schema.hpp"
#include "sqlite_db.hpp"

namespace robustness {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

constexpr std::size_t mib = 1024 * 1024;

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
  auto db =
      std::make_shared<vc::sqlite_db>(vc::spool_path(root), vc::sqlite_access::read_write_create);
  db->execute(vc::messages_table);
  return db;
}

// A trigger on the spool's messages table for as long as the case holds it.
std::function<held_state(const fs::path&)> spool_trigger(std::string name, std::string definition) {
  return [name = std::move(name), definition = std::move(definition)](const fs::path& root) {
    std::shared_ptr<vc::sqlite_db> db = open_spool(root);
    run_sql(db.get(), ("CREATE TRIGGER " + name + " " + definition).c_str());
    return on_release([db, name] { run_sql(db.get(), ("DROP TRIGGER " + name).c_str()); });
  };
}

held_state spool_locked_by_another_connection(const fs::path& root) {
  std::shared_ptr<vc::sqlite_db> db = open_spool(root);
  // Holds the write lock until released, longer than the tool's busy timeout.
  run_sql(db.get(), "BEGIN IMMEDIATE");
  return db;
}

held_state read_only_spool(const fs::path& root) {
  open_spool(root);
  fs::permissions(vc::spool_path(root), fs::perms(0444));
  return on_release([spool = vc::spool_path(root)] { fs::permissions(spool, fs::perms(0644)); });
}

held_state read_only_perch(const fs::path& root) {
  fs::permissions(vc::perch_path(root), fs::perms(0555));
  return on_release([perch = vc::perch_path(root)] { fs::permissions(perch, fs::perms(0755)); });
}

held_state read_only_home(const fs::path& root) {
  // The lock file exists in any home where vyr ran before; only the sentinel cannot be replaced.
  vc::write_file(vc::sentinel_lock_path(root), "");
  fs::permissions(root, fs::perms(0555));
  return on_release([root] { fs::permissions(root, fs::perms(0700)); });
}

// What a run of another user (root, say) killed while writing the sentinel leaves: a temporary
// sentinel this user cannot read.
held_state temporary_sentinel_of_another_user(const fs::path& root) {
  const fs::path temporary = root / ".last-seen-version.json.vyr-tmp";
  vc::write_file(temporary, R"({"version":"1.10.10")");
  fs::permissions(temporary, fs::perms(0600));
  if (::chown(temporary.c_str(), ::geteuid() + 1, static_cast<gid_t>(-1)) != 0) {
    throw std::system_error(errno, std::generic_category(), "chown " + temporary.string());
  }
  return held_state();
}

// A sentinel mounted over with a copy of itself, as a container's bind mount would: it can be
// read and written in place, never replaced.
held_state sentinel_bind_mounted(const fs::path& root) {
  const fs::path sentinel = root / vc::sentinel_file_name;
  const fs::path copy = root / "mounted-sentinel";
  fs::copy_file(sentinel, copy);
  if (::mount(copy.c_str(), sentinel.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    throw std::system_error(errno, std::generic_category(), "bind-mount " + sentinel.string());
  }
  return on_release([sentinel] { ::umount2(sentinel.c_str(), MNT_DETACH); });
}

held_state sentinel_lock_held(const fs::path& root) {
  const fs::path lock = vc::sentinel_lock_path(root);
  auto fd =
      std::make_shared<vc::unique_fd>(::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (fd->get() < 0 || ::flock(fd->get(), LOCK_EX) != 0) {
    throw std::system_error(errno, std::generic_category(), "cannot hold " + lock.string());
  }
  return fd;
}

held_state unreadable_sentinel(const fs::path& root) {
  const fs::path sentinel = vc::sentinel_path(root);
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

// Puts something other than a regular file at `relative` under the root.
std::function<held_state(const fs::path&)> replaces_with(fs::path relative, special kind) {
  return [relative = std::move(relative), kind](const fs::path& root) {
    return replace_with(root / relative, kind);
  };
}

held_state replace_with_directory(const fs::path& path) {
  fs::remove(path);
  fs::create_directories(path / "inside");
  return held_state();
}

}  // namespace

void PrintTo(const hostile_case& c, std::ostream* out) {
  *out << c.name;
}

std::vector<hostile_case> payload_cases() {
  const std::string session = R"({"session_id":"test-session")";
  return {
      // The payload is all that standard input carries, not what comes before a NUL byte.
      {.name = "nul_byte_after_the_object",
       .arrange = untouched(),
       .payload = fixed("{\"session_id\":\"test-session\"}\0{}"s)},
      {.name = "ten_mib",
       .arrange = untouched(),
       .payload =
           [session] { return session + R"(,"padding":")" + std::string(10 * mib, 'a') + "\"}"; }},
      {.name = "hundred_thousand_nested_arrays",
       .arrange = untouched(),
       .payload = [] { return nested_arrays(100'000); }},
      // Deep nesting inside an otherwise good payload is parsed, not refused.
      {.name = "hundred_thousand_nested_arrays_in_a_good_payload",
       .arrange = untouched(),
       .payload = [session] { return session + R"(,"deep":)" + nested_arrays(100'000) + "}"; },
       .outcome = expected_outcome::notice},
  };
}

std::vector<hostile_case> sentinel_cases() {
  const auto writes_sentinel = [](content make) {
    return writes(vc::sentinel_file_name, std::move(make));
  };
  std::vector<hostile_case> cases = {
      {.name = "twenty_thousand_nested_arrays_within_the_size_limit",
       .arrange = writes_sentinel([] { return nested_arrays(20'000); }),
       .outcome = expected_outcome::first_install},
  };
  // Past the size limit nothing is read, so what such a file records is unknown: it stays.
  for (const auto& [name, size] :
       {std::pair{"one_byte_over_the_size_limit", std::size_t{0}}, std::pair{"ten_mib", 10 * mib},
        std::pair{"fifty_mib", 50 * mib}}) {
    cases.push_back({.name = name,
                     .arrange = writes_sentinel([size = size] {
                       return padded_sentinel(
                           size != 0 ? size : 64 * 1024 + 1 - padded_sentinel(0).size());
                     }),
                     .outcome = expected_outcome::nothing_changed,
                     .stderr_contains = "is larger than 64 KiB"});
  }
  cases.push_back({.name = "hundred_thousand_nested_arrays",
                   .arrange = writes_sentinel([] { return nested_arrays(100'000); }),
                   .outcome = expected_outcome::nothing_changed,
                   .stderr_contains = "is larger than 64 KiB"});
  cases.push_back(
      {.name = "a_directory",
       .arrange =
           [](const fs::path& root) { return replace_with_directory(vc::sentinel_path(root)); },
       .outcome = expected_outcome::nothing_changed,
       .stderr_contains = "is a directory, not a regular file; left as it is, no notice (remove "
                          "it; vyr version-remind VERSION then writes one)"});

  // A sentinel that exists but cannot be read records a version nobody knows: it must not be
  // overwritten as if this were a first install.
  cases.push_back({.name = "unreadable",
                   .arrange = unreadable_sentinel,
                   .outcome = expected_outcome::nothing_changed,
                   .stderr_contains = ": permission denied; left as it is, no notice (vyr "
                                      "version-remind VERSION replaces it)",
                   .needs_permissions = true,
                   .later_run_completes = true});

  // A version whose sentinel the hook could not read back is never recorded.
  cases.push_back({.name = "override_too_long_to_record",
                   .arrange = untouched(),
                   .version = "1.10.10-" + std::string(64 * 1024, 'a'),
                   .stderr_contains = "version is 65544 bytes long, too long for the 64 KiB a "
                                      "sentinel may hold; nothing done"});

  cases.push_back({.name = "lock_a_dangling_symbolic_link",
                   .arrange =
                       [](const fs::path& root) {
                         fs::create_symlink(root / "planted-by-a-link",
                                            vc::sentinel_lock_path(root));
                         return on_release([root] { fs::remove(vc::sentinel_lock_path(root)); });
                       },
                   .stderr_contains = "is a symbolic link, which vyr does not follow; nothing done",
                   .later_run_completes = true});

  // Nothing but a regular file is opened: no FIFO hangs the hook, no device is locked.
  cases.push_back({.name = "a_fifo",
                   .arrange = replaces_with(vc::sentinel_file_name, special::fifo),
                   .stderr_contains =
                       "is a FIFO, not a regular file; left as it is, no notice (vyr "
                       "version-remind VERSION replaces it)"});
  for (const auto& [name, kind, what] :
       {std::tuple{"lock_a_fifo", special::fifo, "a FIFO"},
        std::tuple{"lock_a_character_device", special::character_device, "a character device"},
        std::tuple{"lock_a_directory", special::directory, "a directory"}}) {
    cases.push_back({.name = name,
                     .arrange = replaces_with(vc::sentinel_lock_path({}), kind),
                     .stderr_contains = "last-seen-version.json.lock is " + std::string(what) +
                                        ", not a regular file; nothing done",
                     .needs_root = kind == special::character_device,
                     .later_run_completes = true});
  }

  cases.push_back({.name = "lock_held_by_another_process",
                   .arrange = sentinel_lock_held,
                   .stderr_contains = "still held by another process",
                   .later_run_completes = true});

  cases.push_back({.name = "sentinel_bind_mounted",
                   .arrange = sentinel_bind_mounted,
                   .stderr_contains = "is a mount point, and vyr replaces it by renaming a new "
                                      "file over it; mount its directory instead",
                   .needs_root = true,
                   .later_run_completes = true});

  // Nothing at the temporary sentinel's name may hold every later write back.
  cases.push_back({.name = "temporary_sentinel_of_another_user",
                   .arrange = temporary_sentinel_of_another_user,
                   .outcome = expected_outcome::notice,
                   .needs_permissions = true});
  cases.push_back({.name = "temporary_sentinel_a_fifo",
                   .arrange = replaces_with(".last-seen-version.json.vyr-tmp", special::fifo),
                   .outcome = expected_outcome::notice});

  // The new sentinel names the notice before it is committed: a home that cannot take it gets
  // no notice.
  cases.push_back(
      {.name = "home_read_only",
       .arrange = read_only_home,
       .outcome = expected_outcome::nothing_changed,
       .stderr_contains = "not written, sentinel left as it was: cannot create a temporary file",
       .needs_permissions = true,
       .later_run_completes = true});
  return cases;
}

std::vector<hostile_case> perch_cases() {
  const fs::path info = vc::perch_path({}) / "info.json";
  return {
      {.name = "info_json_malformed",
       .arrange = writes(info, fixed(R"({"session_id":"test-session")"))},
      {.name = "info_json_missing",
       .arrange =
           [info](const fs::path& root) {
             fs::remove(root / info);
             return held_state();
           }},
      {.name = "info_json_a_directory",
       .arrange = [info](const fs::path& root) { return replace_with_directory(root / info); },
       .stderr_contains =
           "skipped perch 'test-vyr' (info.json is a directory, not a regular file)"},
      {.name = "info_json_a_fifo",
       .arrange = replaces_with(info, special::fifo),
       .stderr_contains = "skipped perch 'test-vyr' (info.json is a FIFO, not a regular file)"},
  };
}

std::vector<hostile_case> changelog_cases() {
  const std::string one_step = "<step_count>1</step_count>";
  return {
      {.name = "missing",
       .arrange =
           [](const fs::path& root) {
             fs::remove(root / vc::changelog_file_name);
             return held_state();
           },
       .outcome = expected_outcome::notice,
       .body_contains = one_step},
      {.name = "binary",
       .arrange = writes(vc::changelog_file_name, [] { return random_bytes(256 * 1024); }),
       .outcome = expected_outcome::notice,
       .body_contains = one_step},
      {.name = "fifty_mib",
       .arrange =
           writes(vc::changelog_file_name,
                  [] { return repeated_to_size("## [1.10.10] - 2026-05-16\n\n", 50 * mib); }),
       .outcome = expected_outcome::notice,
       .body_contains = one_step,
       .stderr_contains = "larger than 8 MiB"},
      // Unreadable: the notice still goes out, counting one step, and the hook says why.
      {.name = "unreadable",
       .arrange =
           [](const fs::path& root) {
             const fs::path changelog = root / vc::changelog_file_name;
             fs::permissions(changelog, fs::perms::none);
             return on_release([changelog] { fs::permissions(changelog, fs::perms(0644)); });
           },
       .outcome = expected_outcome::notice,
       .body_contains = one_step,
       .stderr_contains = "CHANGELOG.md: permission denied",
       .needs_permissions = true},
      {.name = "three_thousand_entries",
       .arrange =
           [](const fs::path& root) {
             vc::write_file(root / vc::changelog_file_name, changelog_with_entries(3000));
             vc::write_sentinel(root, "1.0.0");
             return held_state();
           },
       .outcome = expected_outcome::notice,
       .version = "1.0.3000",
       .body_contains = "<step_count>3000</step_count>"},
      // 600,000 headings at the 8 MiB bound, in no order and each release twice.
      {.name = "eight_mib_of_headings_in_no_order",
       .arrange =
           [](const fs::path& root) {
             vc::write_file(root / vc::changelog_file_name,
                            shuffled_headings_twice(300'000, 8 * mib));
             vc::write_sentinel(root, "1.0.0");
             return held_state();
           },
       .outcome = expected_outcome::notice,
       .version = "1.0.300000",
       .body_contains = "<step_count>300000</step_count>"},
  };
}

std::vector<hostile_case> spool_cases() {
  std::vector<hostile_case> cases = {
      {.name = "not_a_database",
       .arrange = writes(vc::spool_path({}), [] { return random_bytes(8192); }),
       .stderr_contains = "not written",
       .spool_not_a_database = true},
      {.name = "insert_swallowed_by_a_trigger",
       .arrange =
           spool_trigger("swallow", "BEFORE INSERT ON messages BEGIN SELECT RAISE(IGNORE); END"),
       .stderr_contains = "is not there as written",
       .later_run_completes = true},
      {.name = "insert_deleted_by_an_after_insert_trigger",
       .arrange = spool_trigger(
           "gone", "AFTER INSERT ON messages BEGIN DELETE FROM messages WHERE id = NEW.id; END"),
       .stderr_contains = "is not there as written",
       .later_run_completes = true},
      // The host's rule for its own rows leaves vyr's notice as written: it is delivered.
      {.name = "older_notices_deleted_by_a_trigger",
       .arrange = spool_trigger("keep_latest",
                                "AFTER INSERT ON messages WHEN NEW.from_id = 'version-change' "
                                "BEGIN DELETE FROM messages WHERE from_id = 'version-change' AND "
                                "id < NEW.id; END"),
       .outcome = expected_outcome::notice},
      {.name = "a_symbolic_link_to_another_database",
       .arrange =
           [](const fs::path& root) {
             const fs::path other = root / "other.db";
             vc::execute(other, "CREATE TABLE precious(x)");
             fs::create_symlink(other, vc::spool_path(root));
             return on_release([root] { fs::remove(vc::spool_path(root)); });
           },
       .stderr_contains = "is a symbolic link, which vyr does not follow",
       .later_run_completes = true},
  };

  // SQLite opens these itself; each is checked before, so a FIFO cannot hang its journal check.
  const fs::path spool = vc::spool_path({});
  for (const auto& [name, suffix, kind, what] :
       {std::tuple{"journal_a_fifo", "-journal", special::fifo, "a FIFO"},
        std::tuple{"journal_a_character_device", "-journal", special::character_device,
                   "a character device"},
        std::tuple{"wal_a_fifo", "-wal", special::fifo, "a FIFO"},
        std::tuple{"shm_a_directory", "-shm", special::directory, "a directory"},
        std::tuple{"database_a_fifo", "", special::fifo, "a FIFO"}}) {
    cases.push_back(
        {.name = name,
         // Beside an existing spool, SQLite would look into a journal for a transaction to roll
         // back.
         .arrange =
             [replace = replaces_with(spool.string() + suffix, kind)](const fs::path& root) {
               open_spool(root);
               return replace(root);
             },
         .stderr_contains =
             "spool.db" + std::string(suffix) + " is " + what + ", not a regular file",
         .needs_root = kind == special::character_device,
         .release_before_probes = true,
         .later_run_completes = true});
  }

  cases.push_back({.name = "locked_past_the_busy_timeout",
                   .arrange = spool_locked_by_another_connection,
                   .stderr_contains = "not written",
                   .later_run_completes = true});
  cases.push_back({.name = "read_only_file",
                   .arrange = read_only_spool,
                   .needs_permissions = true,
                   .later_run_completes = true});
  cases.push_back({.name = "read_only_perch_directory",
                   .arrange = read_only_perch,
                   .needs_permissions = true,
                   .later_run_completes = true});
  return cases;
}

}  // namespace robustness
