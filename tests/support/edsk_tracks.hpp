#pragma once
// Two EDSK files compared track by track by the test kit's own parse: every
// byte the same but for the data of sectors a DOS writes.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "edsk_builder.hpp"

namespace samdsk::testing {

// A sector a DOS may write over: one of the track's IDs 1-10 (the first so
// numbered), 512 bytes, no flags, the track's own C and H.
inline bool plainSamSector(const imaging::EdskTrack& track, const imaging::EdskSector& sector,
                           bool firstWithId) {
  return firstWithId && track.cylinder < 80 && sector.r >= 1 && sector.r <= 10 &&
         sector.c == track.cylinder && sector.h == track.side && sector.n == 2 &&
         sector.data.size() == 512 && sector.status1 == 0 && sector.status2 == 0;
}

// Every byte of `after` is as in `before` but for the data of plain SAM
// sectors; the number of tracks whose bytes changed.
inline int expectOnlySamSectorsChanged(const std::string& beforeBytes,
                                       const std::string& afterBytes) {
  const imaging::EdskParts before = imaging::splitEdsk(beforeBytes);
  const imaging::EdskParts after = imaging::splitEdsk(afterBytes);
  EXPECT_EQ(after.diskBlock, before.diskBlock);
  EXPECT_EQ(after.layout.tail, before.layout.tail);
  EXPECT_EQ(after.blocks.size(), before.blocks.size());
  int changed = 0;
  for (std::size_t k = 0; k < std::min(before.blocks.size(), after.blocks.size()); ++k) {
    if (after.blocks[k] == before.blocks[k]) continue;
    ++changed;
    SCOPED_TRACE("track block " + std::to_string(k));
    const imaging::EdskTrack& was = before.layout.tracks[k];
    const imaging::EdskTrack& now = after.layout.tracks[k];
    EXPECT_EQ(after.blocks[k].size(), before.blocks[k].size());
    EXPECT_EQ(after.blocks[k].substr(0, 0x18), before.blocks[k].substr(0, 0x18));
    EXPECT_EQ(now.sectors.size(), was.sectors.size());
    if (now.sectors.size() != was.sectors.size()) continue;
    std::map<int, bool> seen;
    for (std::size_t i = 0; i < was.sectors.size(); ++i) {
      const imaging::EdskSector& a = was.sectors[i];
      const imaging::EdskSector& b = now.sectors[i];
      const bool first = !seen[a.r];
      seen[a.r] = true;
      EXPECT_EQ(std::vector({b.c, b.h, b.r, b.n, b.status1, b.status2}),
                std::vector({a.c, a.h, a.r, a.n, a.status1, a.status2}))
          << "entry " << i;
      if (!plainSamSector(was, a, first)) {
        EXPECT_EQ(b.data, a.data) << "sector " << a.r;
      }
      EXPECT_EQ(b.data.size(), a.data.size());
    }
  }
  return changed;
}

}  // namespace samdsk::testing
