// samdsk find [--db FILE] [--json] [-i] [--name PATTERN] [--type T]
// [--text WORDS] [--sha256 H] [--damaged] [--duplicates] [--same-disk]:
// answers from the index alone, without reading an image.

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "commands/command.hpp"
#include "commands/index_database.hpp"
#include "common/ascii.hpp"
#include "common/hex.hpp"
#include "common/printable.hpp"
#include "disk/record/layout.hpp"
#include "disk/record/name_pattern.hpp"

namespace samdsk::commands {
namespace {

constexpr std::string_view kHelpFooter =
    "Every filter given must hold. --name is a FILE pattern (* ? [...]), -i\n"
    "without regard to case; --type a type as 'ls' shows it (BASIC, CODE,\n"
    "SCREEN$...) or its number; --text words in SQLite FTS5's syntax (words\n"
    "ANDed, \"a phrase\", prefix*) over BASIC listings and text files; --sha256 a\n"
    "body's hash; --damaged the files 'ls' marks with '!'; --duplicates the files\n"
    "whose body (not empty) is on more than one image.\n"
    "\n"
    "Files are shown one a line as 'ls -rp' shows them, or with --json as the\n"
    "file objects of 'ls --json' with \"path\" added. --same-disk shows the\n"
    "images that hold the same disk (disk_sha256) in other formats, containers\n"
    "or copies: 'PATH disk_sha256', each group apart by a blank line.\n"
    "\n"
    "Exit status: 0 when something was found, 1 when nothing was, 2 for a usage\n"
    "error or an index that cannot be read.";

// The filters as typed. An empty optional means the option was not given, which is not the same as
// an empty value: only a filter that is present adds a condition.
struct FindOptions {
  std::optional<std::string> db;
  bool json = false;
  bool ignoreCase = false;
  std::optional<std::string> name;
  std::optional<std::string> type;
  std::optional<std::string> text;
  std::optional<std::string> sha256;
  bool damaged = false;
  bool duplicates = false;
  bool sameDisk = false;
};

// What nameMatches reads through SQLite's user-data pointer: the parsed pattern and how to
// compare, fixed for the whole run.
struct NameMatch {
  disk::NamePattern pattern;
  bool ignoreCase;
};

// sam_name_matches(name_hex): whether the pattern matches the file's name.
void nameMatches(sqlite3_context* context, int /*count*/, sqlite3_value** values) {
  const auto* match = static_cast<const NameMatch*>(sqlite3_user_data(context));
  const auto* hex = reinterpret_cast<const char*>(sqlite3_value_text(values[0]));
  // A null value, or text that is not hex, counts as no match and raises no SQL error.
  const std::optional<std::string> name = hex != nullptr ? bytesOfHex(hex) : std::nullopt;
  sqlite3_result_int(context, name && match->pattern.matches(*name, match->ignoreCase) ? 1 : 0);
}

// The type number T names: a number, or a type's name as listings show it.
std::optional<int> typeNamed(const std::string& typed) {
  // The limit of three digits keeps stoi within range. "19" gives 19; "256" is too large for a
  // type byte, falls through to the names and normally ends as no type.
  if (!typed.empty() && typed.find_first_not_of("0123456789") == std::string::npos &&
      typed.size() <= 3) {
    const int number = std::stoi(typed);
    if (number < 256) return number;
  }
  // Names are searched from type 1 up, so type 0 can be asked for only by its number.
  for (int type = 1; type < static_cast<int>(layout::kTypeNames.size()); ++type) {
    const auto name = layout::typeName(type);
    if (name && ascii::equalIgnoringCase(*name, typed)) return type;
  }
  return std::nullopt;
}

std::string lowered(std::string text) {
  for (char& c : text) c = ascii::toLower(c);
  return text;
}

// Works in three stages: check the arguments and open the index, turn the filters into one SQL
// condition with its bound values, then run one of two queries over it. A bad pattern or type is
// reported before the index is opened, so that message does not depend on there being one.
int runFind(const FindOptions& options, CommandIo& io) {
  std::optional<NameMatch> match;
  if (options.name) {
    std::optional<disk::NamePattern> pattern = disk::NamePattern::parse(*options.name);
    if (!pattern) {
      return failed(
          {"--name", "'[' without its ']' in " + terminalPath(*options.name), exit_status::kUsage},
          io);
    }
    match = NameMatch{std::move(*pattern), options.ignoreCase};
  }
  std::optional<int> type;
  if (options.type) {
    type = typeNamed(*options.type);
    if (!type) {
      return failed(
          {"--type", "no such file type: " + terminalPath(*options.type), exit_status::kUsage}, io);
    }
  }
  const std::optional<std::string> dbPath = options.db ? options.db : defaultIndexPath(io);
  if (!dbPath) {
    return failed(
        {"find", "no index: set XDG_CACHE_HOME or HOME, or give --db", exit_status::kUsage}, io);
  }
  std::variant<IndexDatabase, Error> opened =
      IndexDatabase::open(*dbPath, IndexDatabase::Mode::kRead);
  if (auto* refused = std::get_if<Error>(&opened)) {
    // The status is replaced because an exit status of 1 means that nothing was found; an
    // unreadable index must not look like an empty answer.
    refused->status = exit_status::kUsage;
    return failed(*refused, io);
  }
  const IndexDatabase& db = std::get<IndexDatabase>(opened);
  if (match) {
    // SQLite keeps the bare pointer to match and does not own it. match is declared before opened,
    // so it outlives the connection that may call the function.
    sqlite3_create_function(db.handle(), "sam_name_matches", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                            &*match, nameMatches, nullptr, nullptr);
  }

  // Each condition holds at most one "?", and its value is pushed to bound in the same step, so
  // the order of bound is the order of the placeholders. A new filter must keep the two in step.
  // User text goes in only as bound values; the type is spliced in as a checked integer.
  std::vector<std::string> conditions;
  std::vector<std::string> bound;
  if (match) conditions.emplace_back("sam_name_matches(f.name_hex)");
  if (type) conditions.push_back("f.type = " + std::to_string(*type));
  if (options.text) {
    conditions.emplace_back("f.id IN (SELECT rowid FROM texts WHERE texts MATCH ?)");
    bound.push_back(*options.text);
  }
  if (options.sha256) {
    conditions.emplace_back("f.sha256 = ?");
    // Lowered to the form sha256Hex writes, so a hash pasted in capitals still compares equal.
    bound.push_back(lowered(*options.sha256));
  }
  if (options.damaged) conditions.emplace_back("f.damaged = 1");
  if (options.duplicates) {
    // Counting distinct images leaves out a body that is there twice on one image only. The
    // subquery looks at the whole index, not at the files the other filters leave, so with --name
    // the second copy may bear another name.
    conditions.emplace_back(
        "f.length > 0 AND f.sha256 IN (SELECT sha256 FROM files WHERE length > 0 AND sha256 IS "
        "NOT NULL GROUP BY sha256 HAVING count(DISTINCT image) > 1)");
  }
  // Conditions are joined by AND without brackets, so one containing OR would need its own. They
  // all speak of the files table as f, the alias both queries below must use.
  std::string where;
  for (const std::string& condition : conditions)
    where += (where.empty() ? "" : " AND ") + condition;

  // A query FTS5 refuses is the user's to mend, and said as FTS5 words it.
  if (options.text) {
    // SQLite parses the MATCH text when the statement runs, so one step on a trial query brings
    // out a syntax error here, where it can be blamed on --text and not on the index.
    try {
      Statement check(db, "SELECT rowid FROM texts WHERE texts MATCH ? LIMIT 1");
      check.bind(1, *options.text);
      check.step();
    } catch (const IndexError& failure) {
      return failed({"--text", failure.error.reason, exit_status::kUsage}, io);
    }
  }
  Output out(io);
  bool found = false;
  try {
    if (options.sameDisk) {
      std::string sql =
          "SELECT i.path, i.disk_sha256 FROM images i WHERE i.disk_sha256 IS NOT NULL";
      if (!where.empty()) {
        // The filters are tested on each image by itself: an image stays when at least one of its
        // files meets them all. A group left with one image is then not shown.
        sql += " AND EXISTS (SELECT 1 FROM files f WHERE f.image = i.id AND " + where + ")";
      }
      // Sorting by digest first puts equal disks next to each other, which the grouping below
      // relies on.
      sql += " ORDER BY i.disk_sha256, i.path";
      Statement select(db, sql);
      for (std::size_t k = 0; k < bound.size(); ++k) select.bind(static_cast<int>(k) + 1, bound[k]);
      std::vector<std::pair<std::string, std::string>> group;
      // Prints the collected group if it has at least two images, then empties it either way. For
      // digests a, a, b, c, c it prints the two a lines, drops b, and prints a blank line and the
      // two c lines; found is still false at the first group, so no blank line leads.
      const auto show = [&] {
        if (group.size() > 1) {
          std::string text = found && !options.json ? "\n" : "";
          for (const auto& [path, digest] : group) {
            if (options.json) {
              nlohmann::ordered_json line;
              line["path"] = path;
              line["disk_sha256"] = digest;
              text += line.dump() + "\n";
            } else {
              text.append(path).append(" ").append(digest).append("\n");
            }
          }
          out.write(text);
          found = true;
        }
        group.clear();
      };
      while (select.step()) {
        std::string path = *select.text(0);
        std::string digest = *select.text(1);
        // A change of digest closes the group before the new row joins it.
        if (!group.empty() && group.front().second != digest) show();
        group.emplace_back(std::move(path), std::move(digest));
      }
      // No later row closes the last group, so it is shown here.
      show();
    } else {
      std::string sql =
          "SELECT i.path, f.line, f.record FROM files f JOIN images i ON f.image = i.id";
      if (!where.empty()) sql += " WHERE " + where;
      sql += " ORDER BY i.path, f.slot";
      Statement select(db, sql);
      for (std::size_t k = 0; k < bound.size(); ++k) select.bind(static_cast<int>(k) + 1, bound[k]);
      while (select.step()) {
        found = true;
        if (options.json) {
          nlohmann::ordered_json line;
          // Set before the record's keys are copied, so path comes first: ordered_json keeps
          // insertion order.
          line["path"] = *select.text(0);
          const nlohmann::ordered_json record = nlohmann::ordered_json::parse(*select.text(2));
          for (const auto& [key, value] : record.items()) line[key] = value;
          // The replace handler puts a substitute character for invalid UTF-8, where the default
          // would throw an exception that the catch below does not take.
          out.write(line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) +
                    "\n");
        } else {
          out.write(*select.text(1) + "\n");
        }
      }
    }
  } catch (const IndexError& failure) {
    // Rows are written as they are read, so this status can follow output that has already been
    // given.
    Error error = failure.error;
    error.status = exit_status::kUsage;
    return failed(error, io);
  }
  return found ? exit_status::kOk : exit_status::kFailed;
}

}  // namespace

Command findCommand() {
  return {"find", "find files and disks in the index of a collection", Traits(), [](CLI::App& app) {
            // The parser fills these fields through references, and the runner's copy of the
            // pointer keeps them alive until the command runs.
            auto options = std::make_shared<FindOptions>();
            app.add_option("--db", options->db, "the index file")->type_name("FILE");
            app.add_flag("--json", options->json, "one JSON document a line");
            app.add_flag("-i,--ignore-case", options->ignoreCase,
                         "match --name without regard to case");
            app.add_option("--name", options->name, "files whose name the pattern matches")
                ->type_name("PATTERN");
            app.add_option("--type", options->type, "files of that type")->type_name("T");
            app.add_option("--text", options->text, "files whose listing or text has the words")
                ->type_name("WORDS");
            app.add_option("--sha256", options->sha256, "files whose body has that SHA-256")
                ->type_name("H");
            app.add_flag("--damaged", options->damaged, "damaged files");
            app.add_flag("--duplicates", options->duplicates,
                         "files whose body is on more than one image");
            app.add_flag("--same-disk", options->sameDisk,
                         "images that hold the same disk as another");
            app.footer(std::string(kHelpFooter));
            return Runner{[] { return Frame(); },
                          [options](CommandIo& io) { return runFind(*options, io); }};
          }};
}

}  // namespace samdsk::commands
