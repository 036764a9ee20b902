#include "remove_tree.hpp"

#include <system_error>

namespace vc {
namespace {

namespace fs = std::filesystem;

// Gives the owner full access to every directory below root, so that a tree the tool left
// read-only can still be removed.
void make_tree_removable(const fs::path& root) noexcept {
  std::error_code ec;
  fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    std::error_code ignored;
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
}

}  // namespace

void remove_tree(const fs::path& root) noexcept {
  std::error_code ec;
  fs::remove_all(root, ec);
  if (!ec) return;
  make_tree_removable(root);
  fs::remove_all(root, ec);
}

}  // namespace vc
