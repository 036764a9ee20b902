/*
 * Puts an ext4 file system in an image file, mounts it through a loop device and unmounts it when
 * the owning object goes. The commands that make, mount, unmount and copy it run through step,
 * which turns a failure into false and a text in problem_. To copy the device's current content,
 * call flush before snapshot_to.
 */
#include "loop_mount.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <exception>

#include "fd_io.hpp"
#include "file_io.hpp"
#include "process_run.hpp"

namespace robustness {

namespace fs = std::filesystem;

loop_mounted_ext4::loop_mounted_ext4(const fs::path& directory,
                                     const std::vector<std::string>& mkfs_options) {
  if (::geteuid() != 0) {
    problem_ = "mounting a loop device needs root";
    return;
  }
  const fs::path image = directory / "fs.img";
  fs::create_directories(directory);
  // The file must exist before it can be resized; growing it to 16 MiB then fills it with zeros.
  vc::write_file(image, "");
  fs::resize_file(image, 16 * 1024 * 1024);
  std::vector<std::string> args = {"-q", "-F"};
  args.insert(args.end(), mkfs_options.begin(), mkfs_options.end());
  // The image goes last, after the caller's options, as the operand mkfs.ext4 formats.
  args.push_back(image.string());
  if (!step("mkfs.ext4", args)) return;
  mount(image, directory);
}

// Mounts an existing image without formatting it, so its content is kept.
loop_mounted_ext4 loop_mounted_ext4::of_image(const fs::path& image, const fs::path& directory) {
  loop_mounted_ext4 copy;
  copy.mount(image, directory);
  return copy;
}

loop_mounted_ext4::loop_mounted_ext4(loop_mounted_ext4&& other) noexcept
    : mount_point_(std::move(other.mount_point_)),
      mounted_(other.mounted_),
      problem_(std::move(other.problem_)) {
  // Only the new owner may unmount; otherwise the mount would vanish when the moved-from object is
  // destroyed.
  other.mounted_ = false;
}

loop_mounted_ext4::~loop_mounted_ext4() {
  if (mounted_) step("umount", {mount_point_.string()});
}

bool loop_mounted_ext4::mount(const fs::path& image, const fs::path& directory) {
  // A subdirectory is used so that the mount does not hide an image lying in the directory itself.
  mount_point_ = directory / "mnt";
  fs::create_directories(mount_point_);
  mounted_ = step("mount", {"-o", "loop", image.string(), mount_point_.string()});
  return mounted_;
}

// syncfs writes out the whole file system the descriptor belongs to, not just this directory.
bool loop_mounted_ext4::flush() {
  const vc::unique_fd root(::open(mount_point_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return root.get() >= 0 && ::syncfs(root.get()) == 0;
}

bool loop_mounted_ext4::snapshot_to(const fs::path& image) {
  vc::process_command source;
  source.program = "findmnt";
  source.args = {"-n", "-o", "SOURCE", "--target", mount_point_.string()};
  const vc::RunOutput found = vc::run(source);
  // findmnt ends its output with a newline: "/dev/loop3\n" has to become "/dev/loop3" before dd
  // can open it.
  std::string device = found.stdout_bytes;
  while (!device.empty() && (device.back() == '\n' || device.back() == ' ')) device.pop_back();
  if (!found.status.success() || device.empty()) {
    problem_ = "findmnt found no device for " + mount_point_.string();
    return false;
  }
  // Direct reads bypass the page cache, so file data not yet written back is absent from the copy.
  return step("dd",
              {"if=" + device, "of=" + image.string(), "bs=1M", "iflag=direct", "status=none"});
}

bool loop_mounted_ext4::step(const std::string& program, const std::vector<std::string>& args) {
  vc::process_command command;
  command.program = program;
  command.args = args;
  try {
    const vc::RunOutput output = vc::run(command);
    if (output.status.success()) return true;
    problem_ = program + " failed (" + output.status.text() + "): " + output.stderr_bytes;
  } catch (const std::exception& error) {
    problem_ = program + " could not run: " + error.what();
  }
  return false;
}

}  // namespace robustness
