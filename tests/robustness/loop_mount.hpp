// Small ext4 file systems in image files, loop-mounted, for tests that need a file system of their
// own: inode reuse, or what a power loss leaves on a device. Needs root, mkfs.ext4 and loop
// devices; where they are missing, problem() says so and the test skips.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace robustness {

class loop_mounted_ext4 {
 public:
  // Makes a 16 MiB image `directory`/fs.img with mkfs.ext4 and `mkfs_options`, and mounts it on
  // `directory`/mnt.
  explicit loop_mounted_ext4(const std::filesystem::path& directory,
                             const std::vector<std::string>& mkfs_options = {});
  // Mounts the existing image `image` (a snapshot) on `directory`/mnt.
  static loop_mounted_ext4 of_image(const std::filesystem::path& image,
                                    const std::filesystem::path& directory);
  ~loop_mounted_ext4();
  loop_mounted_ext4(loop_mounted_ext4&& other) noexcept;
  loop_mounted_ext4(const loop_mounted_ext4&) = delete;
  loop_mounted_ext4& operator=(const loop_mounted_ext4&) = delete;
  loop_mounted_ext4& operator=(loop_mounted_ext4&&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& problem() const { return problem_; }
  const std::filesystem::path& root() const { return mount_point_; }

  // Flushes everything written to this file system to its device (syncfs).
  bool flush();
  // Copies what the device holds now into `image`, reading past the kernel's cache of the device
  // (O_DIRECT): what a power loss would leave of it, before its file system's own recovery.
  bool snapshot_to(const std::filesystem::path& image);

 private:
  loop_mounted_ext4() = default;
  bool mount(const std::filesystem::path& image, const std::filesystem::path& directory);
  bool step(const std::string& program, const std::vector<std::string>& args);

  std::filesystem::path mount_point_;
  bool mounted_ = false;
  std::string problem_;
};

}  // namespace robustness
