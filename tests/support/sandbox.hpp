// A throwaway directory per case.
#pragma once

#include <filesystem>

namespace vc {

// A new, uniquely named directory in the system temporary directory (TMPDIR honoured),
// removed recursively on destruction, errors ignored.
class Sandbox {
 public:
  Sandbox();
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  // Absolute path of the sandbox root.
  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path root_;
};

}  // namespace vc
