#include "real_tool.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "fd_io.hpp"
#include "os_error.hpp"

extern char** environ;

namespace faults {
namespace {

using vc::throw_os_error;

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

}  // namespace

real_exit run_real_tool(const run_context& context, bool discard_stderr) {
  const vc::unique_fd input = payload_file(context.payload);
  vc::unique_fd discard;
  if (discard_stderr) {
    discard = vc::unique_fd(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    if (discard.get() < 0) throw_os_error(errno, "cannot open /dev/null");
  }
  std::vector<std::string> arguments{REAL_VYR_PATH};
  arguments.insert(arguments.end(), context.arguments.begin(), context.arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  // In faulty_vyr's own process group, so that whatever kills the stand-in's group kills it too.
  vc::child_process tool = vc::child_process::start(
      REAL_VYR_PATH, argv.data(), environ,
      {.streams = {.input = input.get(), .errors = discard_stderr ? discard.get() : -1}});
  const vc::exit_status status = tool.wait();
  return real_exit{.code = status.code, .signal = status.signal};
}

}  // namespace faults
