#include "real_tool.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include "spawn_file_actions.hpp"
#include "unique_fd.hpp"

extern char** environ;

namespace faults {
namespace {

[[noreturn]] void throw_os_error(int error, const std::string& what) {
  throw std::system_error(error, std::generic_category(), what);
}

// The payload in a memory file: unlike a pipe it is never full, so it can be written whole
// before the child starts.
vc::unique_fd payload_file(const std::string& payload) {
  vc::unique_fd file(::memfd_create("vyr-payload", MFD_CLOEXEC));
  if (file.get() < 0) throw_os_error(errno, "cannot create the payload file");
  if (const int error = vc::write_all(file.get(), payload)) {
    throw_os_error(error, "cannot write the payload file");
  }
  if (::lseek(file.get(), 0, SEEK_SET) != 0) throw_os_error(errno, "cannot rewind the payload");
  return file;
}

real_exit wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw_os_error(errno, "cannot wait for the real tool");
  }
  if (WIFSIGNALED(status)) return real_exit{.code = -1, .signal = WTERMSIG(status)};
  return real_exit{.code = WEXITSTATUS(status), .signal = 0};
}

}  // namespace

real_exit run_real_tool(const run_context& context, bool discard_stderr) {
  const vc::unique_fd input = payload_file(context.payload);
  vc::spawn_file_actions actions("cannot prepare the real tool's streams");
  actions.install(input.get(), STDIN_FILENO);
  if (discard_stderr) {
    actions.open(STDERR_FILENO, "/dev/null", O_WRONLY);
  }
  std::vector<std::string> arguments{REAL_VYR_PATH};
  arguments.insert(arguments.end(), context.arguments.begin(), context.arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  if (const int error =
          ::posix_spawn(&pid, REAL_VYR_PATH, actions.get(), nullptr, argv.data(), environ)) {
    throw_os_error(error, std::string("cannot start ") + REAL_VYR_PATH);
  }
  return wait_for(pid);
}

}  // namespace faults
