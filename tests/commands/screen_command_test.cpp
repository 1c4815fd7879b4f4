// samdsk screen with its host faked: which file FILE names, a terminal as
// standard output, a file that cannot be written.

#include <gtest/gtest.h>

#include "command_line_run.hpp"
#include "commands/command_line.hpp"
#include "fake_command_io.hpp"
#include "screen_builder.hpp"

namespace samdsk::commands {
namespace {
using samdsk::testing::FakeCommandIo;

// `samdsk screen ARGUMENTS...`
int runScreen(FakeCommandIo& io, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "screen");
  return testing::run(io, std::move(arguments));
}

// Mode 1 screens told apart by their paper colour, one a slot, and an
// erased one in slot 6.
std::string namedScreens() {
  imaging::ImageBuilder image;
  const std::vector<std::string> names = {"PIC", "pic", "Pic2", "\x60X\x7F", "A\\B\x01", "GONE"};
  for (std::size_t k = 0; k < names.size(); ++k) {
    imaging::ScreenBuilder screen(1);
    screen.setColour(0, static_cast<std::uint8_t>(k + 1));
    imaging::addScreenFile(image, names[k], screen);
  }
  image.pokeRecord(6, 0, std::string(1, '\0'));
  return image.bytes();
}

TEST(ScreenCommand, FileIsFoundByItsShownNameOrSlot) {
  FakeCommandIo io;
  io.files["names.mgt"] = namedScreens();
  std::vector<std::string> pictureOfSlot(6);
  for (int slot = 1; slot <= 5; ++slot) {
    io.output.clear();
    ASSERT_EQ(runScreen(io, {"names.mgt", "#" + std::to_string(slot)}), 0) << io.errors;
    pictureOfSlot[static_cast<std::size_t>(slot)] = io.output;
  }
  struct Case {
    std::vector<std::string> arguments;
    int slot;  // 0: not found
  };
  const std::vector<Case> cases = {
      {{"PIC"}, 1},
      {{"pic"}, 2},
      {{"PIC "}, 1},  // trailing blanks are the name's padding
      {{"Pic2"}, 3},
      {{"PIC2"}, 0},
      {{"-i", "PIC2"}, 3},
      {{"-i", "pic"}, 2},  // an exact match comes first
      {{"-i", "pIc"}, 1},  // else the first in slot order
      {{"\u00A3X\u00A9"}, 4},
      {{"\\x60X\\x7f"}, 4},
      {{"A\\x5CB\\x01"}, 5},
      {{"A\\B\\x01"}, 5},
      {{"A\\x5"}, 0},
      {{"GONE"}, 0},  // erased
      {{"PICTURES123"}, 0},
      {{"#0"}, 0},
      {{"#7"}, 0},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"names.mgt"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    io.output.clear();
    io.errors.clear();
    const int status = runScreen(io, arguments);
    if (c.slot == 0) {
      EXPECT_EQ(status, 1) << ::testing::PrintToString(c.arguments);
      EXPECT_TRUE(io.errors.find(": no such file\n") != std::string::npos ||
                  io.errors.find(": -i ignores case)\n") != std::string::npos)
          << io.errors;
    } else {
      EXPECT_EQ(status, 0) << ::testing::PrintToString(c.arguments) << io.errors;
      EXPECT_TRUE(io.output == pictureOfSlot[static_cast<std::size_t>(c.slot)])
          << ::testing::PrintToString(c.arguments) << " should find slot " << c.slot;
    }
  }
  io.errors.clear();
  EXPECT_EQ(runScreen(io, {"names.mgt", "#6"}), 1);
  // An erased record has no file to name, by name or by slot.
  EXPECT_EQ(io.errors, "samdsk: names.mgt: #6: no such file\n");
}

TEST(ScreenCommand, ATerminalIsRefusedBeforeTheImageIsReadAndAFileGoesThroughTheHost) {
  FakeCommandIo io;
  io.files["names.mgt"] = namedScreens();
  io.terminal = true;
  EXPECT_EQ(runScreen(io, {"gone.mgt", "PIC"}), 1);
  EXPECT_EQ(io.errors, "samdsk: standard output is a terminal: redirect it to a file or a pipe\n");
  EXPECT_EQ(io.output, "");

  io.errors.clear();
  EXPECT_EQ(runScreen(io, {"names.mgt", "PIC", "-o", "pic.png"}), 0) << io.errors;
  EXPECT_EQ(io.files["pic.png"].substr(1, 3), "PNG");
  EXPECT_EQ(io.output, "");

  io.fileWriteFailure = "Read-only file system";
  EXPECT_EQ(runScreen(io, {"names.mgt", "PIC", "-o", "other.png"}), 1);
  EXPECT_EQ(io.errors, "samdsk: other.png: Read-only file system\n");
  EXPECT_EQ(io.files.count("other.png"), 0u);
}

}  // namespace
}  // namespace samdsk::commands
