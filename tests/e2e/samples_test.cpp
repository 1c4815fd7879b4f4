// The images in samples/ are disks a DOS wrote: the check has nothing to say
// of any of them but the one made to show damage, and every file on them
// comes out of the commands its type takes.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "transcripts.hpp"

namespace samdsk {
namespace {

using testing::kSourceDir;
using testing::ProcessResult;

const std::filesystem::path kSamples = kSourceDir / "samples";

ProcessResult samdskInSamples(std::vector<std::string> words) {
  std::vector<std::string> command = testing::samdskCommand();
  command.insert(command.end(), words.begin(), words.end());
  return testing::runProcess(command, "", kSamples);
}

// The sample images, found by content as ls finds them: every file of the
// folder that reads as a SAM disk.
std::vector<std::string> sampleImages() {
  std::vector<std::string> images;
  for (const auto& entry : std::filesystem::directory_iterator(kSamples)) {
    const std::string name = entry.path().filename().string();
    const ProcessResult listing = samdskInSamples({"ls", "--json", name});
    if (listing.exitStatus == 0) images.push_back(name);
  }
  std::sort(images.begin(), images.end());
  return images;
}

TEST(Samples, EachImageButTheDamagedOneChecksCleanAndGivesEveryFileBack) {
  const std::vector<std::string> images = sampleImages();
  EXPECT_GE(images.size(), 4u);  // demo, games, sunset and damaged at least
  for (const std::string& image : images) {
    SCOPED_TRACE(image);
    const ProcessResult check = samdskInSamples({"check", "--strict", image});
    if (image.starts_with("damaged.")) {
      EXPECT_EQ(check.exitStatus, 1);
      continue;
    }
    EXPECT_EQ(check.exitStatus, 0);
    EXPECT_EQ(check.output, "");
    EXPECT_EQ(check.errors, "");
    const ProcessResult listing = samdskInSamples({"ls", "--json", image});
    const nlohmann::json catalogue = nlohmann::json::parse(listing.output);
    ASSERT_FALSE(catalogue["files"].empty());
    for (const nlohmann::json& file : catalogue["files"]) {
      const std::string slot = "#" + std::to_string(file["slot"].get<int>());
      SCOPED_TRACE(slot);
      EXPECT_EQ(file["problems"], nlohmann::json::array());
      std::vector<std::vector<std::string>> commands = {{"cat", image, slot}};
      if (file["type"] == 16) commands.push_back({"basic", image, slot});
      if (file["type"] == 20) commands.push_back({"screen", image, slot});
      for (const std::vector<std::string>& command : commands) {
        const ProcessResult run = samdskInSamples(command);
        EXPECT_EQ(run.exitStatus, 0) << command[0] << ": " << run.errors;
        EXPECT_EQ(run.errors, "") << command[0];
        EXPECT_FALSE(run.output.empty()) << command[0];
      }
    }
  }
}

}  // namespace
}  // namespace samdsk
