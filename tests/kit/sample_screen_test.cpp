#include "sample_screen.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace samdsk::imaging {
namespace {

// The committed sunset.dsk must be exactly what the generator builds, so
// that a change to the picture or the builders cannot leave a stale image.
TEST(SampleScreen, CommittedSunsetImageIsWhatTheGeneratorBuilds) {
  const auto path = std::filesystem::path(SAMDSK_SOURCE_DIR) / "samples" / "sunset.dsk";
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "cannot read " << path;
  const std::string committed(std::istreambuf_iterator<char>(in), {});
  EXPECT_TRUE(committed == sunsetDisk().bytes())
      << "sunset.dsk is stale; rebuild it with samdsk-mkscreen --force samples/sunset.dsk";
}

}  // namespace
}  // namespace samdsk::imaging
