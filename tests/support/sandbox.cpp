#include "sandbox.hpp"

#include <stdlib.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "env_guard.hpp"
#include "text_view.hpp"

namespace vc {
namespace {

namespace fs = std::filesystem;

fs::path temporary_directory() {
  try {
    return fs::absolute(fs::temp_directory_path());
  } catch (const fs::filesystem_error& error) {
    // libstdc++ leaves the rejected directory out of the error; TMPDIR is the one users set.
    const fs::path rejected = error.path1().empty()
                                  ? fs::path(get_env("TMPDIR").value_or("the temporary directory"))
                                  : error.path1();
    throw std::system_error(error.code(), "cannot create sandbox in " + display(rejected));
  }
}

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

Sandbox::Sandbox() {
  const fs::path base = temporary_directory();
  std::string name = (base / "version_changelog-XXXXXX").native();
  if (::mkdtemp(name.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(),
                            "cannot create sandbox in " + display(base));
  }
  root_ = std::move(name);
}

Sandbox::~Sandbox() {
  std::error_code ec;
  fs::remove_all(root_, ec);
  if (!ec) return;
  make_tree_removable(root_);
  fs::remove_all(root_, ec);
}

}  // namespace vc
