// The suite's note stream: lines a case writes for the reader, captured per case by the harness.
#pragma once

#include <functional>
#include <string_view>

namespace vc {

// Writes one line (a line break is appended) to the current note sink; stderr by default.
void note(std::string_view line);

// Replaces the sink; an empty function restores the default (stderr).
void set_note_sink(std::function<void(std::string_view text)> sink);

}  // namespace vc
