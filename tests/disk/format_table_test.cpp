/*
 * Pins the exact wording of the format lists and checks that the rows of kFormatTable agree with
 * the functions that turn a name or a path into an OutputFormat. The first test compares whole
 * strings, so a change of order or punctuation fails it. The second walks the table itself, so a
 * new row is covered without an edit here.
 */
#include "disk/formats/format_table.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "disk/formats/image_writers.hpp"

namespace samdsk::disk {
namespace {

// The command line's help and refusals quote these lists word for word.
TEST(FormatTable, ListsTheNamesAndEndingsAsTheCommandLineShowsThem) {
  EXPECT_EQ(formatNameList(), "mgt, img, sad, edsk or dsk");
  EXPECT_EQ(formatEndingList(), ".mgt, .dsk, .img, .sad, .edsk");
  EXPECT_EQ(formatTitleList(), "raw MGT, raw IMG, SAD, EDSK or plain DSK");
  EXPECT_EQ(endingsByFormat(), ".mgt or .dsk (raw MGT), .img (raw IMG), .sad (SAD), .edsk (EDSK)");
  EXPECT_EQ(formatsWithoutEnding(), "dsk (plain DSK)");
  // Order counts in this comparison: compression and archive endings come first, then the image
  // endings in the order formatEndingList gives them.
  EXPECT_EQ(imageFileEndings(),
            (std::vector<std::string_view>{".gz", ".bz2", ".xz", ".zip", ".7z", ".rar", ".tar",
                                           ".lha", ".lzh", ".tgz", ".tbz2", ".tbz", ".txz", ".mgt",
                                           ".dsk", ".img", ".sad", ".edsk"}));
}

// What a row says is what the writers and the name and path readers do.
TEST(FormatTable, EveryRowsNameAndEndingsAskForItsFormat) {
  for (const FormatRow& row : kFormatTable) {
    EXPECT_EQ(formatName(row.format), row.name);
    EXPECT_EQ(outputFormatNamed(row.name), (OutputFormat{row.format, false})) << row.name;
    for (std::string_view ending : row.endings) {
      // A row may have empty slots; without this skip the path would be a bare "disk", which has
      // no ending to read.
      if (ending.empty()) continue;
      const std::string path = "disk" + std::string(ending);
      EXPECT_EQ(outputFormatOfPath(path), (OutputFormat{row.format, false})) << path;
      EXPECT_EQ(outputFormatOfPath(path + ".gz"), (OutputFormat{row.format, true})) << path;
    }
  }
}

}  // namespace
}  // namespace samdsk::disk
