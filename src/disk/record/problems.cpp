/*
 * Puts the problems of the disk check into words. A Problem holds its code and a variant of that
 * code's fields; the table, built at compile time from the ProblemFields rows, gives each code a
 * function that takes the fields back out and calls their message(), which draws on the shared
 * wording functions. The code's number is the index into both the table and the variant, so their
 * order is the enum's.
 */
#include "disk/record/problems.hpp"

#include <array>

namespace samdsk::disk {

namespace wording {

std::string where(layout::SectorAddress address) {
  return "track " + std::to_string(address.track) + " sector " + std::to_string(address.sector);
}

namespace {
std::string counted(long count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}
}  // namespace

std::string sectors(long count) {
  return counted(count, "sector", "sectors");
}

std::string bytes(long count) {
  return counted(count, "byte", "bytes");
}

std::string sectorState(SectorState state) {
  switch (state) {
    case SectorState::kPresent:
      return "is present";
    case SectorState::kMissing:
      return "is missing from the image";
    case SectorState::kShort:
      return "is stored short";
    case SectorState::kCrcError:
      return "was stored with a CRC error";
  }
  // A state that no case names reads as missing.
  return "is missing from the image";
}

std::string typeName(int type) {
  const std::optional<std::string_view> name = layout::typeName(type);
  return name ? std::string(*name) : "type " + std::to_string(type);
}

// `length` matters only to kLengthMismatch, whose message leaves out the stream offset, as does
// that of kNoScreenMode.
std::string expandFault(const ExpandFault& fault, long length) {
  const std::string at = " at byte " + std::to_string(fault.streamOffset) + " of the stream";
  switch (fault.kind) {
    case ExpandFault::Kind::kStreamEnds:
      return "the compressed stream ends" + at + ", before it is whole";
    case ExpandFault::Kind::kBadHead:
      return "a block of the compressed stream has a bad head byte" + at;
    case ExpandFault::Kind::kBlockMismatch:
      return "a block of the compressed stream does not give its length" + at;
    case ExpandFault::Kind::kLengthMismatch:
      return "the compressed stream does not expand to the file's " + bytes(length);
    case ExpandFault::Kind::kNoPaletteEnd:
      return "no 0xFF ends the palette after the pixels" + at;
    case ExpandFault::Kind::kRunPastPixels:
      return "a run of the compressed stream goes past the last pixel" + at;
    case ExpandFault::Kind::kNoScreenMode:
      return "nibble runs need a screen mode of 1 to 4, the record has none";
  }
  return "the compressed stream is damaged" + at;
}

}  // namespace wording

namespace {

template <ProblemCode kCode>
constexpr ProblemKind kindOf() {
  // The lambda captures nothing, so it converts to the plain function pointer of ProblemKind. It
  // does not test fieldsIf for null: the problem must be of kCode, which problemMessage ensures by
  // choosing the entry from the problem's own code.
  return {ProblemFields<kCode>::kRow, kCode,
          [](const Problem& problem) { return problem.fieldsIf<kCode>()->message(); }};
}

template <std::size_t... code>
constexpr std::array<ProblemKind, sizeof...(code)> tableOf(std::index_sequence<code...>) {
  // A code without a ProblemFields row fails to compile here.
  return {kindOf<static_cast<ProblemCode>(code)>()...};
}

constexpr std::array<ProblemKind, kProblemCodes> kTable =
    tableOf(std::make_index_sequence<kProblemCodes>());

}  // namespace

std::optional<layout::SectorAddress> Problem::sector() const {
  return std::visit(
      [](const auto& fields) -> std::optional<layout::SectorAddress> {
        // Chosen at compile time by the member's name, inherited ones included, so a new row with
        // a `sector` is picked up without a change here.
        if constexpr (requires { fields.sector; }) {
          return fields.sector;
        } else {
          return std::nullopt;
        }
      },
      fields_);
}

std::optional<int> Problem::otherSlot() const {
  return std::visit(
      [](const auto& fields) -> std::optional<int> {
        if constexpr (requires { fields.otherSlot; }) {
          return fields.otherSlot;
        } else {
          return std::nullopt;
        }
      },
      fields_);
}

std::string problemMessage(const Problem& problem) {
  return problemKind(problem.code).message(problem);
}

std::string_view severityName(Severity severity) {
  return severity == Severity::kDamage ? "damage" : "warning";
}

std::span<const ProblemKind, kProblemCodes> problemTable() {
  return kTable;
}

const ProblemKind& problemKind(ProblemCode code) {
  // kCodes is one past the last entry, so at() throws for it.
  return kTable.at(static_cast<std::size_t>(code));
}

}  // namespace samdsk::disk
