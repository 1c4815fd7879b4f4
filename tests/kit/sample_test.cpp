/*
 * Rebuilds the sample images from their text descriptions and compares them with the committed
 * files byte for byte. The demo image is compared raw, the command line examples after inContainer
 * has wrapped and gzipped them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "image_builder.hpp"
#include "image_containers.hpp"

namespace samdsk::imaging {
namespace {

const std::filesystem::path kSamples = std::filesystem::path(SAMDSK_SOURCE_DIR) / "samples";

// EXPECT rather than ASSERT, which cannot be used in a function that returns a value. An
// unreadable file therefore records a failure and reads as empty.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << "cannot read " << path;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The committed demo.dsk must be exactly what its description builds, so that
// a change to the sources, the description or the builder cannot leave a stale
// image behind.
TEST(SampleImage, CommittedDemoImageIsWhatItsDescriptionBuilds) {
  const std::string built =
      buildImageFromDescription(readFile(kSamples / "demo.txt"), kSamples.string());
  const std::string committed = readFile(kSamples / "demo.dsk");
  // 80 cylinders * 2 sides * 10 sectors * 512 bytes. With both sizes known to be equal, the loop
  // below needs to check only one bound.
  ASSERT_EQ(committed.size(), 819'200u);
  ASSERT_EQ(built.size(), committed.size());
  std::size_t firstDifference = 0;
  while (firstDifference < built.size() && built[firstDifference] == committed[firstDifference]) {
    ++firstDifference;
  }
  EXPECT_EQ(firstDifference, built.size())
      << "demo.dsk differs from demo.txt first at byte " << firstDifference
      << "; rebuild it with samdsk-mkimage --force samples/demo.txt samples/demo.dsk";
}

// The command line's example images, each in its container.
TEST(SampleImage, CommittedCommandLineExamplesAreWhatTheirDescriptionsBuild) {
  struct Sample {
    const char* description;
    const char* image;
    const char* format;
  };
  for (const Sample& sample : {Sample{"games.txt", "games.edsk.gz", "edsk"},
                               Sample{"damaged.txt", "damaged.mgt.gz", "mgt"}}) {
    const std::string built = inContainer(
        buildImageFromDescription(readFile(kSamples / sample.description), kSamples.string()),
        sample.format, true);
    // The gzipped bytes themselves are compared, so the match also rests on zlib's output. A plain
    // comparison keeps binary data out of the failure message.
    EXPECT_TRUE(built == readFile(kSamples / sample.image))
        << sample.image << " is not what " << sample.description << " builds; rebuild it with "
        << "samdsk-mkimage --force --format " << sample.format << " --gzip samples/"
        << sample.description << " samples/" << sample.image;
  }
}

}  // namespace
}  // namespace samdsk::imaging
