#pragma once

#include <gtest/gtest.h>

namespace robustness {

// Whether failures injected at the n-th system call of a kind (strace's `when=`) reach the call
// they aim at: only in the plain vyr. A sanitizer runtime makes calls of its own (its reports,
// its flushes), which shifts the count.
#ifdef VYR_TOOL_HAS_SANITIZER_RUNTIME
inline constexpr bool call_counts_are_vyrs_own = false;
#else
inline constexpr bool call_counts_are_vyrs_own = true;
#endif

inline constexpr const char* call_count_skip_reason =
    "this vyr carries a sanitizer runtime, whose own system calls shift the call counts a "
    "failure is injected at";

}  // namespace robustness

// Skips the current test, visibly, where call counts are not vyr's own.
#define SKIP_UNLESS_CALL_COUNTS_ARE_VYRS_OWN()              \
  do {                                                      \
    if (!::robustness::call_counts_are_vyrs_own)            \
      GTEST_SKIP() << ::robustness::call_count_skip_reason; \
  } while (false)
