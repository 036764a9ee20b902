#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "file_io.hpp"

namespace vc {

// Everything a directory tree holds, to tell whether a run changed it: per entry its type,
// mode, owner, modification time, and the bytes of a file or the target of a link.
using home_snapshot = std::map<std::string, std::string>;

inline home_snapshot snapshot_of(const std::filesystem::path& root) {
  home_snapshot snapshot;
  const auto entry_text = [](const std::filesystem::path& path) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) return std::string("(gone)");
    std::ostringstream text;
    text << "mode " << std::oct << info.st_mode << std::dec << " owner " << info.st_uid << ':'
         << info.st_gid << " mtime " << info.st_mtim.tv_sec << '.' << info.st_mtim.tv_nsec;
    if (S_ISLNK(info.st_mode)) text << " -> " << std::filesystem::read_symlink(path).string();
    if (S_ISREG(info.st_mode)) text << " bytes " << vc::read_file(path).value_or("(unreadable)");
    return text.str();
  };
  snapshot["."] = entry_text(root);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    snapshot[std::filesystem::relative(entry.path(), root).string()] = entry_text(entry.path());
  }
  return snapshot;
}

}  // namespace vc
