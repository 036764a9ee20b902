#include "product_home.hpp"

#include "file_io.hpp"
#include "sqlite_db.hpp"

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
  write_file(perch() / "ready", "");
  write_file(perch() / "info.json", R"({"vyr_id":"test-vyr","session_id":"test-session"})");
  write_file(dir_ / "CHANGELOG.md", six_entry_changelog);
  write_file(sentinel(), sentinel_text(old_version));
}

std::vector<std::string> product_home::notices() const {
  if (!std::filesystem::exists(spool())) return {};
  return query_column(spool(),
                      "SELECT body FROM messages WHERE from_id = 'version-change' ORDER BY id");
}

}  // namespace vc
