#include "temp_dir.hpp"

#include <stdlib.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

#include "interrupt_cleanup.hpp"
#include "remove_tree.hpp"

namespace vc {
namespace {

namespace fs = std::filesystem;

fs::path temporary_directory(std::string_view what) {
  try {
    return fs::absolute(fs::temp_directory_path());
  } catch (const fs::filesystem_error& error) {
    // libstdc++ leaves the rejected directory out of the error; TMPDIR is the one users set.
    const char* tmpdir = std::getenv("TMPDIR");
    const fs::path rejected = !error.path1().empty() ? error.path1()
                              : tmpdir != nullptr    ? fs::path(tmpdir)
                                                     : fs::path("the temporary directory");
    throw std::system_error(error.code(),
                            "cannot create " + std::string(what) + " in " + rejected.string());
  }
}

}  // namespace

temp_dir::temp_dir(std::string_view prefix, std::string_view what) {
  const fs::path base = temporary_directory(what);
  std::string name = (base / (std::string(prefix) + "-XXXXXX")).native();
  // Created and tracked under one hold, so an interrupt never misses it.
  interrupt_cleanup::registry_hold hold;
  if (::mkdtemp(name.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(),
                            "cannot create " + std::string(what) + " in " + base.string());
  }
  path_ = std::move(name);
  hold.track_directory(path_);
}

temp_dir::~temp_dir() {
  if (kept_) return;
  // Removed before it is untracked: an interrupt meanwhile removes it too, never leaves it.
  remove_tree(path_);
  interrupt_cleanup::registry_hold().untrack_directory(path_);
}

}  // namespace vc
