/*
 * Builds the home in two steps: the upgrade fixtures for the seen version, then the standard
 * perch.
 */
#include "standard_home.hpp"

#include "perch_fixtures.hpp"
#include "root_files.hpp"

namespace vc {

void write_standard_home(const std::filesystem::path& home, std::string_view seen_version) {
  write_upgrade_fixtures(home, seen_version);
  make_perch(home, standard_perch);
}

}  // namespace vc
