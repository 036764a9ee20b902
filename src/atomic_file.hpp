#pragma once

#include <filesystem>
#include <string_view>

namespace vyr {

// Whether a file replacement waits until the new file is on disk.
enum class flush_policy {
  flush,     // the new content survives a power loss once the replacement returns
  no_flush,  // a power loss may bring back the old file, or an empty one on some file systems
};

// Replaces the file at `target` with `content` so that a reader sees either the old file or the
// whole new one, never a part: the content goes to a temporary file in the same directory, which
// is renamed over the target. With flush_policy::flush the temporary file is flushed to disk
// before the rename and the directory after it. On failure the temporary file is removed, the
// target is left as it was, and std::system_error is thrown. The new file has mode 0600.
void replace_file_atomically(const std::filesystem::path& target, std::string_view content,
                             flush_policy policy = flush_policy::flush);

// Whether `name` is the name of a temporary file replace_file_atomically makes for `target`:
// "." + the target's file name + "." + the six characters mkstemp chose.
bool is_temporary_file_name(std::string_view name, const std::filesystem::path& target);

// Removes every regular file beside `target` whose name is_temporary_file_name, as a process
// killed between creating and renaming its temporary file leaves it behind. The caller must keep
// every other writer of `target` out meanwhile. Best effort: what cannot be listed or removed is
// left in place.
void remove_temporary_files(const std::filesystem::path& target) noexcept;

}  // namespace vyr
