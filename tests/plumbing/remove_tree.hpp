// Removing a directory tree that the tool may have left read-only.
#pragma once

#include <filesystem>

namespace vc {

// Removes the tree, giving the owner access to directories left read-only when a first attempt
// fails; errors are ignored.
void remove_tree(const std::filesystem::path& root) noexcept;

}  // namespace vc
