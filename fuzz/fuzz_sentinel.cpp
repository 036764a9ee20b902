// The sentinel parser and the SemVer parser under it, fed arbitrary file contents.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_require.hpp"
#include "semver.hpp"
#include "sentinel.hpp"

using vyr::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (const std::optional<vyr::sentinel_record> record = vyr::parse_sentinel_record(text)) {
    require(vyr::is_semver(record->version));
    // What the tool writes for a record, a pending notice's perch of any bytes included, reads
    // back as that record.
    require(vyr::parse_sentinel_record(vyr::format_sentinel(*record)) == record);
  }
  if (const std::optional<vyr::semver_view> version = vyr::parse_semver(text)) {
    require(vyr::to_string(*version) == text);
    require(vyr::compare_precedence(*version, *version) == std::weak_ordering::equivalent);
  }
  return 0;
}
