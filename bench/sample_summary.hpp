// Order statistics of a set of timings.
#pragma once

#include <chrono>
#include <vector>

namespace bench {

struct sample_summary {
  std::chrono::nanoseconds median{};
  std::chrono::nanoseconds p10{};  // a tenth of the runs were faster
  std::chrono::nanoseconds p90{};  // a tenth of the runs were slower
};

// Summarises at least one sample (nearest-rank percentiles).
sample_summary summarize(std::vector<std::chrono::nanoseconds> samples);

}  // namespace bench
