/*
 * Works out where a --gtest_output value sends GoogleTest's report and prepares that place before
 * the run. An empty value asks for no report, so nothing is checked or touched. report_file_of
 * finds the file, which remove_earlier_report deletes and check_report_can_be_written creates as a
 * trial. The removal has to come first, because the trial refuses a file that already exists.
 * Filesystem failures come back as option_error texts.
 */
#include "harness/earlier_report.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "fd_io.hpp"

namespace vc::harness {

std::optional<std::filesystem::path> report_file_of(std::string_view output_flag) {
  if (output_flag.empty()) return std::nullopt;
  const std::size_t colon = output_flag.find(':');
  if (colon == std::string_view::npos) {
    return std::filesystem::path("test_detail." + std::string(output_flag));
  }
  const std::string_view path = output_flag.substr(colon + 1);
  // "xml:out/r.xml" gives out/r.xml, while "xml:" and "xml:out/" name no single file.
  if (path.empty() || path.ends_with('/')) return std::nullopt;
  return std::filesystem::path(path);
}

std::optional<option_error> remove_earlier_report(std::string_view output_flag) {
  const auto file = report_file_of(output_flag);
  if (!file) return std::nullopt;
  std::error_code error;
  // A missing file is not an error here, so a first run passes.
  std::filesystem::remove(*file, error);
  if (error) {
    return option_error{"cannot remove the earlier report " + file->native() + ": " +
                        error.message()};
  }
  return std::nullopt;
}

std::optional<option_error> check_report_format(std::string_view output_flag) {
  if (output_flag.empty()) return std::nullopt;
  const std::string_view format = output_flag.substr(0, output_flag.find(':'));
  if (format == "xml" || format == "json") return std::nullopt;
  return option_error{"--gtest_output: unknown report format '" + std::string(format) +
                      "' (xml or json)"};
}

std::optional<option_error> check_report_can_be_written(std::string_view output_flag) {
  if (output_flag.empty()) return std::nullopt;
  const auto file = report_file_of(output_flag);
  const std::size_t colon = output_flag.find(':');
  // For "xml:out/r.xml" this is out, for "xml:out/" it is out/ itself, and empty means the current
  // directory.
  const std::filesystem::path directory =
      file ? file->parent_path()
           : std::filesystem::path(colon == std::string_view::npos ? std::string_view()
                                                                   : output_flag.substr(colon + 1));
  std::error_code error;
  if (!directory.empty()) std::filesystem::create_directories(directory, error);
  // A file created now and removed at once: what GoogleTest will do at the end, tried first.
  const std::filesystem::path probe =
      file ? *file : (directory.empty() ? "." : directory) / ".report-write-check";
  if (!error) {
    // O_EXCL makes open fail on an existing file, so the probe does not truncate or unlink one
    // that was there before.
    const unique_fd created(::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (created.get() < 0) {
      error = std::error_code(errno, std::generic_category());
    } else {
      ::unlink(probe.c_str());
    }
  }
  if (!error) return std::nullopt;
  return option_error{"cannot write the report " + (file ? *file : directory).native() + ": " +
                      error.message()};
}

}  // namespace vc::harness
