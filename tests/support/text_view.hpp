// Text views of captured bytes, and the expected texts they are held against.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "text_replace.hpp"  // replace_all, with the texts it fills in

namespace vc {

// UTF-8 decoding that replaces each maximal invalid subsequence with one U+FFFD.
std::string utf8_lossy(std::string_view bytes);
// True when the bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);
// The text without leading and trailing Unicode White_Space (expects valid UTF-8).
std::string trim_white_space(std::string_view text);
// True when the text holds nothing but Unicode white space (expects valid UTF-8).
bool is_blank(std::string_view text);
// Full Unicode lower-casing (expects valid UTF-8).
std::string to_lower_full(std::string_view text);
// Lowers the ASCII letters A to Z only.
std::string to_lower_ascii(std::string_view text);
// The text in double quotes, with quotes, backslashes and control characters escaped.
std::string quoted(std::string_view text);
// The text with its control characters but the line break escaped as quoted() escapes them, and
// nothing else changed: safe to write to a console or a CI log.
std::string escape_control_characters(std::string_view text);
// A path in display form, invalid parts replaced by U+FFFD.
std::string display(const std::filesystem::path& path);
// The lines of the text without their '\n'; a last line without one still counts, and a final
// '\n' starts no empty line.
std::vector<std::string> lines_of(std::string_view text);

}  // namespace vc
