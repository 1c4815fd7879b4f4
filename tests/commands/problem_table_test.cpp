// The problem table is the one account of the codes: check's help, the
// manual page and the README say what it says.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "commands/command_line.hpp"
#include "disk/record/problems.hpp"
#include "fake_command_io.hpp"
#include "file_contents.hpp"

namespace samdsk::commands {
namespace {

using testing::readFile;

// The documents are read from the source tree when the tests run, so that tree must still be at
// the path compiled in.
const std::filesystem::path kSource(SAMDSK_SOURCE_DIR);

// Walks the table once in its own order. After the first warning no damage row may follow: damage,
// warning, damage would fail at the third row.
TEST(ProblemTable, EveryCodeHasOneNameAndTheDamageComesFirst) {
  std::set<std::string_view> names;
  bool warningsBegun = false;
  for (const disk::ProblemKind& kind : disk::problemTable()) {
    EXPECT_TRUE(names.insert(kind.name).second) << kind.name;
    // Compares addresses, not contents: looking up a code must lead back to this very row. Two
    // rows sharing a code would fail here, since the lookup can return only one of them.
    EXPECT_EQ(&disk::problemKind(kind.code), &kind) << kind.name;
    if (kind.severity == disk::Severity::kWarning) warningsBegun = true;
    EXPECT_FALSE(warningsBegun && kind.severity == disk::Severity::kDamage) << kind.name;
  }
}

TEST(ProblemTable, CheckHelpListsEachCodeUnderItsSeverityWithinEightyColumns) {
  testing::FakeCommandIo io;
  ASSERT_EQ(runCommandLine({"samdsk", "check", "--help"}, io), 0);
  const std::string& help = io.output;
  // The position of this heading divides the list: a code found after it must be a warning, and
  // one found before it must be damage.
  const std::size_t warnings = help.find("Warnings:\n");
  ASSERT_NE(warnings, std::string::npos) << help;
  std::set<std::size_t> summaryColumns;
  for (const disk::ProblemKind& kind : disk::problemTable()) {
    // The line break and indent in front and the two blanks behind make this match a whole name at
    // the start of a line, not part of a longer name or a mention in a summary.
    const std::size_t at = help.find("\n  " + std::string(kind.name) + "  ");
    ASSERT_NE(at, std::string::npos) << kind.name << "\n" << help;
    // Here at is the line break before the entry. With at 10 and the next break at 50, this takes
    // 39 characters from 11 to 49, without either break.
    const std::string line = help.substr(at + 1, help.find('\n', at + 1) - at - 1);
    // Skips the indent of two and the name, then the padding; for a name of 8 letters the search
    // starts at column 10.
    const std::size_t summary = line.find_first_not_of(' ', 2 + kind.name.size());
    EXPECT_EQ(line.substr(summary), kind.summary);
    summaryColumns.insert(summary);
    EXPECT_EQ(at > warnings, kind.severity == disk::Severity::kWarning) << kind.name;
  }
  // The set keeps one value for each distinct starting column, so a size of one means that all the
  // summaries line up.
  EXPECT_EQ(summaryColumns.size(), 1u) << "the summaries are not aligned\n" << help;
  // The footer is ours; the options above it are laid out by the parser.
  std::istringstream lines(help.substr(help.find("Damage:\n")));
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
}

TEST(ProblemTable, TheManualPageGivesEachCodeItsSeverityAndSummary) {
  const std::string page = readFile(kSource / "doc/samdsk.1");
  for (const disk::ProblemKind& kind : disk::problemTable()) {
    // Name, severity and summary must follow one another exactly, so a summary reworded in the
    // table but not in the page fails.
    const std::string entry = ".TP\n.B " + std::string(kind.name) + "\n" +
                              std::string(disk::severityName(kind.severity)) + ": " +
                              std::string(kind.summary);
    EXPECT_NE(page.find(entry), std::string::npos) << entry;
  }
}

TEST(ProblemTable, TheReadmeTableHasARowForEachCodeAndNoOther) {
  const std::string readme = readFile(kSource / "README.md");
  const std::size_t table = readme.find("| code | severity | when |\n|---|---|---|\n");
  ASSERT_NE(table, std::string::npos);
  std::string rows;
  for (const disk::ProblemKind& kind : disk::problemTable()) {
    rows += "| `" + std::string(kind.name) + "` | " +
            std::string(disk::severityName(kind.severity)) + " | " + std::string(kind.summary) +
            " |\n";
  }
  // One character more than the rows is compared, and it must be a line break. The blank line
  // proves that the table ends there, as a further row would put a bar in that place. The rows
  // must also stand in the order of the problem table.
  EXPECT_EQ(
      readme.substr(table + std::string_view("| code | severity | when |\n|---|---|---|\n").size(),
                    rows.size() + 1),
      rows + "\n");
}

}  // namespace
}  // namespace samdsk::commands
