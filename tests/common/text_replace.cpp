/*
 * Replaces in place, resuming each search just past the inserted text, so a replacement holding
 * the marker cannot loop forever.
 */
#include "text_replace.hpp"

namespace vc {

std::string replace_all(std::string text, std::string_view marker, std::string_view replacement) {
  if (marker.empty()) return text;
  for (std::size_t at = text.find(marker); at != std::string::npos;
       at = text.find(marker, at + replacement.size())) {
    text.replace(at, marker.size(), replacement);
  }
  return text;
}

}  // namespace vc
