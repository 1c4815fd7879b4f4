// The manifest's field names are spelled once: what get writes is what
// put --from reads, and the manual page names each of them where it says
// what get adds and what put --from reads back.

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "command_line_run.hpp"
#include "commands/manifest.hpp"
#include "fake_command_io.hpp"
#include "file_contents.hpp"
#include "fixture_disks.hpp"

namespace samdsk::commands {
namespace {

using testing::readFile;

// The manual's entry that begins with `heading`, up to the next entry.
std::string manualEntry(const std::string& page, const std::string& heading) {
  const std::size_t at = page.find(heading);
  if (at == std::string::npos) return "";
  return page.substr(at, page.find("\n.TP\n", at) - at);
}

bool namesField(const std::string& entry, const char* field) {
  const std::string name(field);
  return entry.find("\n.B " + name + "\n") != std::string::npos ||
         entry.find("\n.BR " + name + " ") != std::string::npos;
}

TEST(Manifest, TheManualNamesEachFieldGetAddsAndPutReadsBack) {
  const std::string page = readFile(std::filesystem::path(SAMDSK_SOURCE_DIR) / "doc/samdsk.1");
  const std::string get = manualEntry(page, ".BR \"samdsk get \" [");
  const std::string put = manualEntry(page, ".BR \"samdsk put \" \"\\fIIMAGE\\fP \" \\-\\-from");
  const std::string rebuild = manualEntry(
      page, ".BR \"samdsk new \" [ \\-\\-format \" \\fIF\\fP] \\fIOUT\\fP \" \\-\\-from");
  ASSERT_NE(get, "");
  ASSERT_NE(put, "");
  ASSERT_NE(rebuild, "");
  EXPECT_TRUE(namesField(get, manifest::kDirectoryHex));
  EXPECT_NE(get.find(std::string(manifest::kFileName)), std::string::npos);
  for (const char* field : manifest::kAddedFields) EXPECT_TRUE(namesField(get, field)) << field;
  for (const char* field : manifest::kReadBackFields) {
    if (field == std::string_view(manifest::kSlot)) continue;  // an ls field, told of there
    EXPECT_TRUE(namesField(put, field)) << field;
  }
  for (const char* field : manifest::kRebuildFields)
    EXPECT_TRUE(namesField(rebuild, field)) << field;
  EXPECT_TRUE(namesField(rebuild, manifest::kDirectoryHex));
}

TEST(Manifest, GetWritesEveryFieldItAddsAndPutReadsBack) {
  testing::FakeCommandIo io;
  io.files["d.mgt"] = imaging::cleanSamDisk().bytes();
  ASSERT_EQ(testing::run(io, {"get", "d.mgt", "-C", "out"}), 0) << io.errors;
  const auto written = io.folders["out"].find(std::string(manifest::kFileName));
  ASSERT_NE(written, io.folders["out"].end());
  const nlohmann::json json = nlohmann::json::parse(written->second);
  ASSERT_FALSE(json[manifest::kFiles].empty());
  for (const nlohmann::json& file : json[manifest::kFiles]) {
    for (const char* field : manifest::kAddedFields) EXPECT_TRUE(file.contains(field)) << field;
    for (const char* field : manifest::kReadBackFields) EXPECT_TRUE(file.contains(field)) << field;
  }
  EXPECT_TRUE(json.contains(manifest::kDirectoryHex));
}

}  // namespace
}  // namespace samdsk::commands
