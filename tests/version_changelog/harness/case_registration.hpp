// Hands the selected cases to GoogleTest.
#pragma once

#include <span>
#include <string_view>

#include "case_table.hpp"

namespace vc::harness {

// The GoogleTest suite every case belongs to; its tests are named after the cases.
inline constexpr std::string_view suite_name = "version_changelog";

// Registers each case, in the given order, with the file and line where it is declared.
void register_cases(std::span<const case_descriptor> cases);

}  // namespace vc::harness
