// Throwaway directories.
#pragma once

#include <filesystem>
#include <string_view>

namespace vc {

// A new, uniquely named directory "<prefix>-XXXXXX" in the system temporary directory (TMPDIR
// honoured), removed with everything in it on destruction, errors ignored. It stays tracked for
// interrupt clean-up while it lives.
class temp_dir {
 public:
  // Throws std::system_error "cannot create <what> in <directory>: <OS text>".
  temp_dir(std::string_view prefix, std::string_view what);
  ~temp_dir();
  temp_dir(const temp_dir&) = delete;
  temp_dir& operator=(const temp_dir&) = delete;

  // Absolute path of the directory.
  const std::filesystem::path& path() const { return path_; }
  // A path inside the directory.
  std::filesystem::path operator/(const std::filesystem::path& relative) const {
    return path_ / relative;
  }

  // Leaves the directory in place on destruction. It stays tracked, so an interrupt still
  // removes it: only a run that ends on its own leaves it behind.
  void keep() { kept_ = true; }

 private:
  std::filesystem::path path_;
  bool kept_ = false;
};

}  // namespace vc
