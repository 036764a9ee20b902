#include "sentinel_reader.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "file_io.hpp"
#include "home_paths.hpp"
#include "temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

struct sentinel_case {
  const char* name;
  std::function<void(const fs::path& sentinel)> arrange;
  std::optional<std::string> read;
};

void PrintTo(const sentinel_case& c, std::ostream* out) {
  *out << c.name;
}

// Bytes that are not UTF-8 read as they are: the robustness tests plant such sentinels.
const sentinel_case sentinel_cases[] = {
    {"regular_file", [](const fs::path& s) { vc::write_file(s, "\xff{\"version\":"); },
     "\xff{\"version\":"},
    {"missing", [](const fs::path&) {}, std::nullopt},
    {"directory", [](const fs::path& s) { fs::create_directory(s); }, std::nullopt},
    // Opening a named pipe with no writer would block the test for good.
    {"named_pipe", [](const fs::path& s) { ASSERT_EQ(::mkfifo(s.c_str(), 0600), 0); },
     std::nullopt},
};

class sentinel_reader : public ::testing::TestWithParam<sentinel_case> {};

TEST_P(sentinel_reader, gives_the_bytes_of_a_regular_file_and_nothing_else) {
  const vc::temp_dir home("sentinel-reader", "a scratch home");
  GetParam().arrange(vc::sentinel_path(home.path()));
  EXPECT_EQ(vc::sentinel_bytes(home.path()), GetParam().read);
}

INSTANTIATE_TEST_SUITE_P(kinds, sentinel_reader, ::testing::ValuesIn(sentinel_cases),
                         ::testing::PrintToStringParamName());

}  // namespace
