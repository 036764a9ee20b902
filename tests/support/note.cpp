#include "note.hpp"

#include <cstdio>
#include <mutex>
#include <string>
#include <utility>

namespace vc {
namespace {

std::mutex sink_mutex;
// Empty means the default sink, standard error.
std::function<void(std::string_view)> current_sink;

void write_to_stderr(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

void note(std::string_view line) {
  std::string text(line);
  text += '\n';
  // Held while writing so that lines from different threads never interleave.
  const std::lock_guard lock(sink_mutex);
  if (current_sink) {
    current_sink(text);
  } else {
    write_to_stderr(text);
  }
}

void set_note_sink(std::function<void(std::string_view text)> sink) {
  const std::lock_guard lock(sink_mutex);
  current_sink = std::move(sink);
}

}  // namespace vc
