// Faults injected into the tool's system calls with strace, and the probe that tells whether
// this machine lets strace do that.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "process_run.hpp"

namespace robustness {

// `command` with a sanitizer's leak checker turned off, which cannot run under ptrace; the rest of
// the sanitizer still can.
vc::process_command without_leak_checker(vc::process_command command);

// `command` run under strace with each `-e` expression given ("inject=rename:error=EACCES",
// "trace=flock", ...), following children, strace's own output discarded so that the tool's
// stderr is all there is.
vc::process_command under_strace(vc::process_command command,
                                 const std::vector<std::string>& expressions);

// Why strace cannot inject faults here (not installed, ptrace refused), or empty when it can.
std::string why_strace_cannot_inject();

}  // namespace robustness

// Skips the current test, visibly, where strace cannot inject faults.
#define SKIP_UNLESS_STRACE_INJECTS()                                                    \
  do {                                                                                  \
    if (const std::string why = ::robustness::why_strace_cannot_inject(); !why.empty()) \
      GTEST_SKIP() << why;                                                              \
  } while (false)
