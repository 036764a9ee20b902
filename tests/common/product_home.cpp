#include "product_home.hpp"

#include "sqlite_db.hpp"
#include "standard_home.hpp"

namespace vc {

product_home::product_home() {
  write_files();
}

void product_home::reset() {
  // The directory itself stays: it is the one made private on creation.
  for (const auto& entry : std::filesystem::directory_iterator(path())) {
    std::filesystem::remove_all(entry.path());
  }
  write_files();
}

void product_home::write_files() const {
  write_standard_home(path());
}

std::vector<std::string> product_home::notices() const {
  if (!std::filesystem::exists(spool())) return {};
  return query_column(spool(),
                      "SELECT body FROM messages WHERE from_id = 'version-change' ORDER BY id");
}

}  // namespace vc
