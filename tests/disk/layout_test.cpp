#include "disk/layout.hpp"

#include <gtest/gtest.h>

#include <string>

namespace samdsk::layout {
namespace {

// The byte offset and the sector index are one arithmetic: every sector of
// the disk is found 512 bytes a step along, and its index leads back to it.
TEST(Layout, EverySectorOfTheDiskLiesAtItsIndexTimes512) {
  for (int index = 0; index < kSectorCount; ++index) {
    const SectorAddress address = addressOfMgtIndex(index);
    ASSERT_TRUE(isOnDisk(address)) << index;
    EXPECT_EQ(mgtIndex(address), index);
    EXPECT_EQ(mgtSectorOffset(address), std::int64_t{index} * kSectorBytes);
  }
}

TEST(Layout, TheLinkIsTheLastTwoBytesOfTheSector) {
  std::string sector(kSectorBytes, '\x11');
  sector[kLinkTrackOffset] = '\xC4';
  sector[kLinkSectorOffset] = '\x0A';
  EXPECT_EQ(linkOf(sector), (SectorAddress{196, 10}));
  EXPECT_EQ(linkOf(std::string(kSectorBytes, '\0')), kEndOfChain);
  // Bytes cut short before the link end the chain rather than read past.
  EXPECT_EQ(linkOf(sector.substr(0, kLinkSectorOffset)), (SectorAddress{196, 0}));
  EXPECT_EQ(linkOf(""), kEndOfChain);
}

}  // namespace
}  // namespace samdsk::layout
