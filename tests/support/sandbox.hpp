// A throwaway directory per case.
#pragma once

#include <filesystem>

#include "temp_dir.hpp"

namespace vc {

// A new, uniquely named directory "version_changelog-XXXXXX" in the system temporary directory
// (TMPDIR honoured), removed recursively on destruction, errors ignored; an interrupted run
// removes it too. When keeping failed sandboxes is on, one destroyed while a failure unwinds
// is left in place and named in the last tool run's report.
class Sandbox {
 public:
  // Throws std::system_error "cannot create sandbox in <directory>: <OS text>".
  Sandbox();
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  // Absolute path of the sandbox root.
  const std::filesystem::path& root() const { return directory_.path(); }

 private:
  temp_dir directory_;
  int uncaught_at_entry_;
};

// Whether sandboxes of failing cases are kept; off unless set, once, before the cases run.
void keep_failed_sandboxes(bool keep);

}  // namespace vc
