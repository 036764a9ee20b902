// Runs a program where pidfd_open fails with ENOSYS, as on a kernel before 5.3 or under a seccomp
// profile that refuses it; children inherit the refusal. Exits 77 when the refusal cannot be put
// in place here. Usage: without_pidfd PROGRAM [ARGUMENT...]
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

constexpr int cannot_refuse = 77;

bool refuse_pidfd_open() {
  sock_filter instructions[] = {
#ifdef __x86_64__
      // System calls of another architecture (x32, i386) pass: their numbers mean other calls.
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
#endif
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_pidfd_open, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  const sock_fprog program{.len = static_cast<unsigned short>(std::size(instructions)),
                           .filter = instructions};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: without_pidfd PROGRAM [ARGUMENT...]\n", stderr);
    return 2;
  }
  if (!refuse_pidfd_open()) {
    std::fprintf(stderr, "without_pidfd: cannot install the filter: %s\n", std::strerror(errno));
    return cannot_refuse;
  }
  // The refusal must hold here before it is relied on.
  if (::syscall(SYS_pidfd_open, ::getpid(), 0) >= 0 || errno != ENOSYS) {
    std::fputs("without_pidfd: pidfd_open is still allowed\n", stderr);
    return cannot_refuse;
  }
  ::execvp(argv[1], argv + 1);
  std::fprintf(stderr, "without_pidfd: cannot run %s: %s\n", argv[1], std::strerror(errno));
  return 127;
}
