/*
 * Finds a structure break by listing the program and discarding the lines, and words it as text.
 */
#include "disk/basic_program.hpp"
// PLACEHOLDER
namespace samdsk {
// With no recorded length, the whole body's size is passed as one.
BasicProgram walkBasicProgram(std::string_view body, std::optional<std::size_t> programLength) {
  return {listBasicProgram(body, programLength.value_or(body.size())).structureBreak};
}
std::string describeBreak(const BasicStructureBreak& broken, std::size_t programLength) {
  return "the program's lines break at byte " + std::to_string(broken.offset) + " of its " +
         std::to_string(programLength);
}
}  // namespace samdsk
