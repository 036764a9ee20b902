// The few texts vyr prints, written with stdio: the tool needs none of the C++ streams, whose
// start-up would cost every hook run.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace vyr {

// Writes `text` whole to `stream` and flushes it. False, with errno set where the system said
// why, when it cannot: a full disk or a closed stream shows only here.
bool write_whole(std::FILE* stream, std::string_view text);

// "cannot write <what>", with ": <reason>" when write_whole's errno gives one.
std::string write_failure(std::string_view what);

}  // namespace vyr
