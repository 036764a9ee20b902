// What an interrupted run cleans up: the process groups and directories still live when
// SIGTERM, SIGINT or SIGHUP arrives.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <mutex>

namespace vc::interrupt_cleanup {

// Exclusive access to the set of live groups and directories. Once an interrupt's clean-up has
// begun, taking it blocks until the process ends: nothing new starts behind the clean-up's back.
class registry_hold {
 public:
  registry_hold();

  // A process group whose leader has not been reaped yet.
  void track_group(pid_t leader);
  void untrack_group(pid_t leader);
  // A directory to remove with everything in it.
  void track_directory(const std::filesystem::path& directory);
  void untrack_directory(const std::filesystem::path& directory);

 private:
  std::unique_lock<std::mutex> lock_;
};

// Blocks SIGTERM, SIGINT and SIGHUP in the calling thread, and so in every thread it starts
// later, and watches them on a thread of its own. On one of them: kills every tracked group
// with SIGKILL and reaps its leader, removes every tracked directory, then ends the process by
// that same signal at its default action. Call once, before any other thread starts.
void install();

}  // namespace vc::interrupt_cleanup
