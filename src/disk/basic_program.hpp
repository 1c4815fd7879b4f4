#pragma once
// PLACEHOLDER: replaced by the walker's own header.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "disk/basic_listing.hpp"

namespace samdsk {
struct BasicProgram {
  std::optional<BasicStructureBreak> structureBreak;
};
BasicProgram walkBasicProgram(std::string_view body, std::optional<std::size_t> programLength);
std::string describeBreak(const BasicStructureBreak& broken, std::size_t programLength);
}  // namespace samdsk
