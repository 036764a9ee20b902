// An owned posix_spawn file-actions list.
#pragma once

#include <spawn.h>

#include <string>
#include <system_error>

namespace vc {

// Destroyed with its owner; every failure throws std::system_error "<what>: <OS text>".
class spawn_file_actions {
 public:
  explicit spawn_file_actions(std::string what) : what_(std::move(what)) {
    check(::posix_spawn_file_actions_init(&actions_));
  }
  ~spawn_file_actions() { ::posix_spawn_file_actions_destroy(&actions_); }
  spawn_file_actions(const spawn_file_actions&) = delete;
  spawn_file_actions& operator=(const spawn_file_actions&) = delete;

  // Makes fd the child's descriptor target.
  void install(int fd, int target) {
    check(::posix_spawn_file_actions_adddup2(&actions_, fd, target));
  }
  // Opens path as the child's descriptor target.
  void open(int target, const char* path, int flags) {
    check(::posix_spawn_file_actions_addopen(&actions_, target, path, flags, 0));
  }
  const posix_spawn_file_actions_t* get() const { return &actions_; }

 private:
  void check(int error) const {
    if (error != 0) throw std::system_error(error, std::generic_category(), what_);
  }

  std::string what_;
  posix_spawn_file_actions_t actions_;
};

}  // namespace vc
