#pragma once
// The index of a collection: one SQLite file, in rollback-journal mode,
// marked as ours by its application_id and its schema by user_version. Its
// tables (documented in the manual page, kept stable for people who query
// it with sqlite3):
//   images   one row an image (or a file that held none): path, file, stamp,
//            file_sha256, the disk facts of `ls --json`, or its error
//   files    one row a listed record: the fields of `ls --json`'s files, the
//            image's id, whether it is damaged, its line as `ls -p` prints it
//   problems one row a problem of a disk or a file
//   texts    FTS5 over each BASIC listing and text file, by files.id
// Writes come in batches, one transaction each, so that a run interrupted
// leaves every batch before it whole and the one in hand undone.

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "commands/catalogue.hpp"
#include "commands/command_io.hpp"
#include "common/message.hpp"

namespace samdsk::commands {

inline constexpr int kIndexApplicationId = 0x53414D44;  // "SAMD"
inline constexpr int kIndexSchemaVersion = 1;

// The default index: ${XDG_CACHE_HOME:-~/.cache}/samdsk/index.sqlite; none
// when neither variable is set.
std::optional<std::string> defaultIndexPath(CommandIo& io);

// A SQLite failure, worded with the database's path.
struct IndexError {
  Error error;
};

class IndexDatabase {
 public:
  enum class Mode { kRead, kWrite };
  // Opens the index at `path` (created for writing when missing), or says
  // why it cannot be: not a database, not ours, a newer schema, read-only.
  // Nothing of a file refused is changed.
  static std::variant<IndexDatabase, Error> open(const std::string& path, Mode mode);

  IndexDatabase(IndexDatabase&&) noexcept = default;
  IndexDatabase& operator=(IndexDatabase&&) noexcept = default;
  ~IndexDatabase() = default;

  sqlite3* handle() const { return db_.get(); }
  const std::string& path() const { return path_; }

  // The stamp every indexed host file was indexed at, and its images' count.
  struct Indexed {
    CommandIo::FileStamp stamp;
    bool stamped = false;
    long images = 0;
  };
  std::unordered_map<std::string, Indexed> indexedFiles();

  // One image to store, with its host file's stamp (none for a file that
  // could not be found); its files' text for the search where there is one.
  struct Entry {
    ImageResult result;
    std::optional<CommandIo::FileStamp> stamp;
    std::vector<std::optional<std::string>> texts;  // by the report's files
  };
  // In one transaction: the rows of `replacedFiles` removed, then `entries`
  // written. Throws IndexError.
  void writeBatch(const std::vector<std::string>& replacedFiles, const std::vector<Entry>& entries);

 private:
  struct Closer {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
  };
  IndexDatabase(std::unique_ptr<sqlite3, Closer> db, std::string path)
      : db_(std::move(db)), path_(std::move(path)) {}

  std::unique_ptr<sqlite3, Closer> db_;
  std::string path_;
};

// A prepared statement, finalised when destroyed; each failing step throws
// IndexError with SQLite's message.
class Statement {
 public:
  Statement(const IndexDatabase& db, const std::string& sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(int at, const std::optional<std::string>& text);
  Statement& bind(int at, std::int64_t number);
  Statement& bindNull(int at);
  bool step();  // true while there is a row
  void reset();
  std::optional<std::string> text(int column) const;
  std::int64_t number(int column) const;

 private:
  const IndexDatabase& db_;
  sqlite3_stmt* statement_ = nullptr;
};

// Runs SQL that returns no rows; throws IndexError.
void execute(const IndexDatabase& db, const std::string& sql);

// Whether a CODE or OPENTYPE body is a text file, for the search.
bool isTextFile(int type, std::string_view body);

}  // namespace samdsk::commands
