// Checks of the fuzz targets: a property that fails stops the run the way a crash does, so
// libFuzzer keeps the input.
#pragma once

#include <cstdlib>

namespace vyr::fuzz {

inline void require(bool holds) {
  if (!holds) std::abort();
}

}  // namespace vyr::fuzz
