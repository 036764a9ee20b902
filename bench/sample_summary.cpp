/*
 * Sorts its own copy of the timings and picks the median and two percentiles by position.
 */
#include "sample_summary.hpp"

#include <algorithm>
#include <stdexcept>

namespace bench {

sample_summary summarize(std::vector<std::chrono::nanoseconds> samples) {
  if (samples.empty()) throw std::invalid_argument("no samples to summarise");
  std::sort(samples.begin(), samples.end());
  // Rounds to the nearest index: 400 samples give 39.9 for 0.1, hence index 40, and 359 for 0.9.
  const auto at = [&samples](double fraction) {
    const auto last = static_cast<double>(samples.size() - 1);
    return samples[static_cast<std::size_t>(fraction * last + 0.5)];
  };
  const std::size_t middle = samples.size() / 2;
  const std::chrono::nanoseconds median =
      samples.size() % 2 == 1 ? samples[middle] : (samples[middle - 1] + samples[middle]) / 2;
  return {median, at(0.1), at(0.9)};
}

}  // namespace bench
