#include "disk/record/layout.hpp"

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

// The same address is stored with a start page one lower than its exec
// page; the offset's top bits and the page's bits 5-7 are no part of either.
TEST(Layout, PageFormValuesOfLengthsStartsAndExecs) {
  EXPECT_EQ(pageFormStart(0x01, 0x8000), 32768);
  EXPECT_EQ(pageFormExec(0x02, 0x8000), 32768);
  EXPECT_EQ(pageFormStart(0x00, 0x9CD5), 23765);
  EXPECT_EQ(pageFormStart(0xFD, 0x8009), 30 * 16384 + 9);
  EXPECT_EQ(pageFormExec(0xE2, 0xC000), 2 * 16384);
  EXPECT_EQ(pageFormLength(0x00, 0x2710), 10000);
  EXPECT_EQ(pageFormLength(0x21, 0xFFFF), 0x21L * 16384 + 0x3FFF);  // no page mask
  EXPECT_EQ(pageFormValue(3, 0x8001), 3 * 16384 + 1);
}

}  // namespace
}  // namespace samdsk::layout
