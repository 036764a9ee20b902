// Makes a sandbox, leaves below its root a directory tree without write permission, as a tool run
// may, and lets the sandbox go. Prints the root; exits 0 when it is gone, 1 when it is not.
#include <filesystem>
#include <iostream>

#include "file_io.hpp"
#include "root_files.hpp"
#include "sandbox.hpp"

int main() {
  namespace fs = std::filesystem;
  fs::path root;
  {
    const vc::Sandbox sandbox;
    root = sandbox.root();
    const fs::path locked = root / "locked";
    fs::create_directories(locked / "inner");
    vc::write_file(locked / "inner" / "file", "x");
    for (const fs::path& directory : {locked / "inner", locked}) {
      fs::permissions(directory, fs::perms::owner_read | fs::perms::owner_exec);
    }
  }
  std::cout << root.native() << '\n';
  return fs::exists(root) ? 1 : 0;
}
