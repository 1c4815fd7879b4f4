#include "render/sector_chain_walker.hpp"

#include <cstdint>
#include <string_view>
#include <unordered_set>

#include "common/byte_string.hpp"
#include "disk/record/layout.hpp"
#include "render/byte_renderer.hpp"
#include "render/mirrored_output.hpp"
#include "render/render_state.hpp"

namespace samdsk {
namespace {

// The file header: a red-on-green band over columns 1 to 70 with the text
// from column 22, and the warning for a file that is not of the open type.
constexpr std::string_view kFileFoundText = "*** F I L E   F O U N D ***";
constexpr int kFileFoundColumn = 22;
constexpr int kBannerBandEndColumn = 71;  // the band's tab ends just before it
constexpr std::string_view kNotOpenTypeWarning = "*** Warning this is not an open type file ***";
constexpr int kWarningColumn = 13;

}  // namespace

void SectorChainWalker::walkChain(const DirectoryEntry& entry, OutputSwitches switches) {
  // Reset once for the file: Text, both flags 0. From here on it carries over
  // from sector to sector.
  RenderState state{};

  console_.setColours(kBannerColours);
  console_.newLine();
  console_.tabTo(kFileFoundColumn);
  console_.printText(kFileFoundText);
  console_.tabTo(kBannerBandEndColumn);
  console_.setColours(kNormalColours);
  console_.newLine();
  console_.newLine();

  int track = entry.firstTrack();
  int sectorNumber = entry.firstSector();
  if (entry.type() != layout::type::kOpenType) {
    console_.tabTo(kWarningColumn);
    console_.printText(kNotOpenTypeWarning);
    console_.newLine();
  }
  console_.newLine();

  MirroredOutput output(console_, printer_, switches.mirrorToPrinter);
  output.tabTo(kLeftMarginColumn);
  ByteRenderer renderer(output, pacer_, state, switches);

  // A sector's links come from the sector itself, so meeting a position again
  // can only mean the chain goes round for ever: the walk ends there, as at
  // the pair (0, 0). Positions, not pairs, are kept, because pairs with a
  // sector byte outside 1..10 name positions that other pairs name too.
  std::unordered_set<std::int64_t> positionsRendered;
  positionsRendered.reserve(64);
  for (;;) {
    positionsRendered.insert(ImageReader::sectorPosition(track, sectorNumber));
    const ByteString record = reader_.readSector(track, sectorNumber);
    renderer.renderSector(record);
    track = byteAt(record, layout::kLinkTrackOffset + 1);
    sectorNumber = byteAt(record, layout::kLinkSectorOffset + 1);
    // Missing link bytes count as -1: a record without them ends the chain.
    if (track + sectorNumber <= 0) break;
    if (positionsRendered.contains(ImageReader::sectorPosition(track, sectorNumber))) break;
  }

  if (switches.mirrorToPrinter) {
    console_.showBeforeWait(Wait::kPrinter);
    printer_.endJob();
  }
  reader_.closeImage();
}

}  // namespace samdsk
