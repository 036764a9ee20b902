#include "spool_schema.hpp"

#include <string>

#include "sqlite_db.hpp"

namespace vc {

void create_spool(const std::filesystem::path& path, std::string_view journal_mode) {
  std::string sql;
  if (!journal_mode.empty()) sql = "PRAGMA journal_mode = " + std::string(journal_mode) + "; ";
  execute(path, sql + std::string(messages_table));
}

}  // namespace vc
