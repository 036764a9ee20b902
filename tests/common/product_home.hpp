// A product home ready for an upgrade notice, for tests that run the tool's code in-process.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "home_paths.hpp"
#include "temp_dir.hpp"

namespace vc {

// A scratch directory holding the standard home (write_standard_home), removed with everything
// in it on destruction.
class product_home {
 public:
  product_home();

  const std::filesystem::path& path() const { return dir_.path(); }
  std::filesystem::path operator/(const std::filesystem::path& relative) const {
    return dir_ / relative;
  }

  std::filesystem::path perch() const { return perch_path(path()); }
  std::filesystem::path spool() const { return spool_path(path()); }
  std::filesystem::path sentinel() const { return sentinel_path(path()); }

  // Removes everything in the home and writes its files afresh, for a table of cases.
  void reset();

  // The bodies of the version-change notices in the spool, oldest first; none without a spool.
  std::vector<std::string> notices() const;

 private:
  void write_files() const;

  temp_dir dir_{"vyr-unit", "a scratch directory"};
};

}  // namespace vc
