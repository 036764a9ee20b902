#include "harness/earlier_report.hpp"

#include <string>
#include <system_error>

namespace vc::harness {

std::optional<std::filesystem::path> report_file_of(std::string_view output_flag) {
  if (output_flag.empty()) return std::nullopt;
  const std::size_t colon = output_flag.find(':');
  if (colon == std::string_view::npos) {
    return std::filesystem::path("test_detail." + std::string(output_flag));
  }
  const std::string_view path = output_flag.substr(colon + 1);
  if (path.empty() || path.ends_with('/')) return std::nullopt;
  return std::filesystem::path(path);
}

std::optional<option_error> remove_earlier_report(std::string_view output_flag) {
  const auto file = report_file_of(output_flag);
  if (!file) return std::nullopt;
  std::error_code error;
  std::filesystem::remove(*file, error);
  if (error) {
    return option_error{"cannot remove the earlier report " + file->native() + ": " +
                        error.message()};
  }
  return std::nullopt;
}

}  // namespace vc::harness
