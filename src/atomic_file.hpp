#pragma once

#include <filesystem>
#include <string_view>

namespace vyr {

// Replaces the file at `target` with `content` so that a reader sees either the old file or the
// whole new one, never a part: the content goes to a temporary file in the same directory, which
// is flushed to disk and renamed over the target, and then the directory is flushed too. On
// failure the temporary file is removed, the target is left as it was, and std::system_error is
// thrown. The new file has mode 0600.
void replace_file_atomically(const std::filesystem::path& target, std::string_view content);

}  // namespace vyr
