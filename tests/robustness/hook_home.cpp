/*
 * Builds the payload for a hook run and reads back what runs leave in a home. Problems come back
 * as text or lists, not as assertions, so a failing check can print what was found. Nothing is
 * kept between calls.
 */
#include "hook_home.hpp"

#include <memory>
#include <nlohmann/json.hpp>
#include <system_error>

#include "file_io.hpp"
#include "root_files.hpp"
#include "sqlite_db.hpp"

namespace robustness {
namespace fs = std::filesystem;

std::string payload_for(std::string_view session_id) {
  return nlohmann::json{{"session_id", session_id}}.dump();
}

std::vector<std::string> sentinel_temporaries(const fs::path& root) {
  const std::string prefix = "." + std::string(vc::sentinel_file_name) + ".";
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(root)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(prefix)) names.push_back(name);
  }
  return names;
}

std::string spool_integrity(const fs::path& spool) {
  try {
    vc::sqlite_db db(spool, vc::sqlite_access::read_write);
    db.wait_when_busy(5000);
    std::string result;
    // A sound database gives the single row "ok"; otherwise each problem is a row, joined here
    // with "; ".
    for (const std::string& line : db.column("PRAGMA integrity_check")) {
      result += (result.empty() ? "" : "; ") + line;
    }
    return result;
  } catch (const std::runtime_error& error) {
    return error.what();
  }
}

bool names_a_pending_notice(const fs::path& root) {
  // A missing sentinel counts as empty text, so the answer is false. The match is on raw bytes,
  // with no space allowed before the colon.
  return sentinel_bytes(root).value_or("").find(R"("pending":)") != std::string::npos;
}

std::vector<std::string> foreign_diagnostic_lines(std::string_view stderr_bytes) {
  std::vector<std::string> foreign;
  while (!stderr_bytes.empty()) {
    const std::size_t end = stderr_bytes.find('\n');
    const std::string_view line = stderr_bytes.substr(0, end);
    // An empty line is foreign too, but a final newline adds none: "vyr: a\nb\n" yields just "b".
    if (!line.starts_with("vyr: ")) foreign.emplace_back(line);
    stderr_bytes.remove_prefix(end == std::string_view::npos ? stderr_bytes.size() : end + 1);
  }
  return foreign;
}

}  // namespace robustness
