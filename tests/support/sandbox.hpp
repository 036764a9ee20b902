// A throwaway directory per case.
#pragma once

#include <filesystem>

#include "temp_dir.hpp"

namespace vc {

// A new, uniquely named directory "version_changelog-XXXXXX" in the system temporary directory
// (TMPDIR honoured), removed recursively on destruction, errors ignored; an interrupted run
// removes it too.
class Sandbox {
 public:
  // Throws std::system_error "cannot create sandbox in <directory>: <OS text>".
  Sandbox() : directory_("version_changelog", "sandbox") {}

  // Absolute path of the sandbox root.
  const std::filesystem::path& root() const { return directory_.path(); }

 private:
  temp_dir directory_;
};

}  // namespace vc
