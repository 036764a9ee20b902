/*
 * Decodes, trims, lowers, quotes and splits text held as bytes. Decoding and full lower-casing go
 * through an ICU UnicodeString and back to UTF-8, while validation and trimming step over the
 * bytes with ICU's macros and build no converted copy. JSON escaping comes from nlohmann::json,
 * and escape_control_characters reuses it for the parts it changes.
 */
#include "text_view.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>

namespace vc {
namespace {

// ICU measures UTF-8 text in int32_t; captured output never comes near that size.
icu::StringPiece piece(std::string_view bytes) {
  return {bytes.data(), static_cast<std::int32_t>(bytes.size())};
}

std::string to_utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

bool is_white_space(UChar32 c) {
  // U8_NEXT and U8_PREV give a negative value for an ill-formed sequence, which therefore counts
  // as text and stops the trimming.
  return c >= 0 && u_hasBinaryProperty(c, UCHAR_WHITE_SPACE);
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  // fromUTF8 substitutes U+FFFD for each maximal subpart of an ill-formed sequence.
  return to_utf8(icu::UnicodeString::fromUTF8(piece(bytes)));
}

bool is_valid_utf8(std::string_view bytes) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const auto length = static_cast<std::int64_t>(bytes.size());
  std::int64_t i = 0;
  while (i < length) {
    UChar32 c;
    U8_NEXT(s, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

std::string trim_white_space(std::string_view text) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t begin = 0;
  while (begin < length) {
    std::int32_t next = begin;
    UChar32 c;
    U8_NEXT(s, next, length, c);
    if (!is_white_space(c)) break;
    begin = next;
  }
  std::int32_t end = length;
  // Going back no further than begin keeps the two scans from crossing: text of white space alone
  // ends with end equal to begin and gives an empty string.
  while (end > begin) {
    std::int32_t previous = end;
    UChar32 c;
    U8_PREV(s, begin, previous, c);
    if (!is_white_space(c)) break;
    end = previous;
  }
  return std::string(
      text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin)));
}

bool is_blank(std::string_view text) {
  return trim_white_space(text).empty();
}

std::string to_lower_full(std::string_view text) {
  auto lowered = icu::UnicodeString::fromUTF8(piece(text));
  lowered.toLower(icu::Locale::getRoot());
  return to_utf8(lowered);
}

std::string to_lower_ascii(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered;
}

// The -1 keeps the output on one line, false leaves non-ASCII characters as UTF-8, and the replace
// handler puts U+FFFD for invalid bytes where dump would otherwise throw.
std::string quoted(std::string_view text) {
  return nlohmann::json(std::string(text))
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string escape_control_characters(std::string_view text) {
  // Without the cast, bytes from 0x80 up would be negative where char is signed and would count as
  // control characters.
  const auto is_escaped = [](char c) { return static_cast<unsigned char>(c) < ' ' && c != '\n'; };
  std::string escaped;
  while (!text.empty()) {
    const auto control = std::ranges::find_if(text, is_escaped);
    escaped.append(text.begin(), control);
    text.remove_prefix(static_cast<std::size_t>(control - text.begin()));
    // Zero only when no control character is left, and text is then already empty. For "a\tb" the
    // first pass copies a and escapes the tab, and the second copies b.
    const std::size_t run =
        static_cast<std::size_t>(std::ranges::find_if_not(text, is_escaped) - text.begin());
    if (run > 0) {
      const std::string run_quoted = quoted(text.substr(0, run));
      escaped += run_quoted.substr(1, run_quoted.size() - 2);  // without the quotes around it
      text.remove_prefix(run);
    }
  }
  return escaped;
}

std::string display(const std::filesystem::path& path) {
  return utf8_lossy(path.native());
}

std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.emplace_back(text.substr(0, end));
    // Needed before the step below, since npos + 1 wraps to 0 and the loop would never end.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace vc
