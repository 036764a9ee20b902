#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

namespace vyr {

// Whether a file replacement waits until the new file is on disk.
enum class flush_policy {
  flush,     // the new content survives a power loss once the replacement returns
  no_flush,  // a power loss may bring back the old file, or an empty one on some file systems
};

// The new file is in place, but flushing its directory failed: the change happened and must not
// be reported as failed, only as perhaps not surviving a power loss.
class replaced_but_not_flushed : public std::system_error {
 public:
  using std::system_error::system_error;
};

// Replaces the file at `target` with `content` so that a reader sees either the old file or the
// whole new one, never a part: the content goes to a temporary file beside the target, named
// "." + its name + ".vyr-tmp", which is renamed over the target. A leading dot keeps one a killed
// run left out of plain listings. One name serves every run, so the caller keeps every other
// writer of `target` out (the sentinel lock); anything but a directory left at that name is
// removed first. With flush_policy::flush the temporary file is flushed to disk
// before the rename and the directory after it. On failure before the rename the temporary file is
// removed, the target is left as it was, and std::system_error is thrown; a failed directory flush
// after the rename throws replaced_but_not_flushed. The new file has mode 0600.
void replace_file_atomically(const std::filesystem::path& target, std::string_view content,
                             flush_policy policy = flush_policy::flush);

// Creates the file at `path`, which must not exist, with `content` and mode 0600, flushes it and
// then its directory. On failure the file is removed again and std::system_error is thrown.
void write_new_file_durably(const std::filesystem::path& path, std::string_view content);

}  // namespace vyr
