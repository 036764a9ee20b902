#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vyr {

// Whether a file replacement waits until the new file is on disk.
enum class flush_policy {
  flush,     // the new content survives a power loss once the replacement returns
  no_flush,  // a power loss may bring back the old file, or an empty one on some file systems
};

// Why a file that is a mount point (a file bind-mounted into a container, say) cannot be replaced:
// it can be written but not renamed over, and the way out.
inline constexpr std::string_view mount_point_reason =
    "it is a mount point, and vyr replaces it by renaming a new file over it; mount its directory "
    "instead";

// Whether the file at `path` is the root of a mount. False when it cannot be told.
bool is_mount_point(const std::filesystem::path& path);

// Replaces the file at `target` with `content` so that a reader sees either the old file or the
// whole new one, never a part: the content goes to a temporary file beside the target, named
// "." + its name + ".vyr-tmp", which is renamed over the target. A leading dot keeps one a killed
// run left out of plain listings. One name serves every run, so the caller keeps every other
// writer of `target` out (the sentinel lock); anything but a directory left at that name is
// removed first. With flush_policy::flush the temporary file is flushed to disk
// before the rename and the directory after it. On failure before the rename the temporary file is
// removed, the target is left as it was, and it fails. When the new file is in place but flushing
// its directory failed, the change happened and is not a failure: the reason it may not survive a
// power loss is returned. The new file has mode 0600.
[[nodiscard]] std::optional<std::string> replace_file_atomically(
    const std::filesystem::path& target, std::string_view content,
    flush_policy policy = flush_policy::flush);

}  // namespace vyr
