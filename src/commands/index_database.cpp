/*
 * Keeps a SQLite index of disk images: opens and marks the database, reports which host files it
 * holds, and replaces their rows in batches. IndexDatabase::open refuses a foreign or newer
 * database before a caller can reach indexedFiles or writeBatch. SQLite failures travel as
 * IndexError, worded from the connection's current message; open turns them into a returned Error,
 * while writeBatch rolls back and rethrows. Most columns are filled by matching their names
 * against the fields of the JSON that imageJson prints, so schema and JSON share one set of names.
 */
#include "commands/index_database.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>

#include "commands/catalogue_printers.hpp"
#include "common/printable.hpp"
#include "disk/record/layout.hpp"

namespace samdsk::commands {
namespace {

using json = nlohmann::ordered_json;

// A writer waits this long for another to finish its batch.
constexpr int kBusyMilliseconds = 120'000;

// A column that writeBatch does not bind itself takes the JSON field of the same name, so one
// renamed here alone would silently store null. The rowid of a texts row is the files.id it
// belongs to.
constexpr std::string_view kSchema = R"(
CREATE TABLE images(
  id INTEGER PRIMARY KEY,
  path TEXT NOT NULL UNIQUE,
  file TEXT NOT NULL,
  size INTEGER, mtime_ns INTEGER, inode INTEGER,
  file_sha256 TEXT,
  format TEXT, containers TEXT, dos TEXT, label TEXT, disk_sha256 TEXT,
  free_slots INTEGER, free_sectors INTEGER, free_kb INTEGER, bootable INTEGER,
  problems TEXT, error TEXT, heading TEXT);
CREATE INDEX images_file ON images(file);
CREATE INDEX images_disk ON images(disk_sha256);
CREATE TABLE files(
  id INTEGER PRIMARY KEY,
  image INTEGER NOT NULL REFERENCES images(id),
  slot INTEGER, name TEXT, name_hex TEXT, type INTEGER, type_name TEXT, type_flag INTEGER,
  hidden INTEGER, protected INTEGER, erased INTEGER, sectors INTEGER, track INTEGER,
  sector INTEGER, length INTEGER, start INTEGER, exec INTEGER, autorun INTEGER, date TEXT,
  sha256 TEXT, compression TEXT, screen_mode INTEGER, dir INTEGER, dir_number INTEGER,
  problems TEXT, damaged INTEGER, line TEXT, record TEXT);
CREATE INDEX files_image ON files(image);
CREATE INDEX files_sha256 ON files(sha256);
CREATE TABLE problems(
  image INTEGER NOT NULL REFERENCES images(id), slot INTEGER, code TEXT, severity TEXT,
  message TEXT, track INTEGER, sector INTEGER, record TEXT);
CREATE INDEX problems_image ON problems(image);
CREATE VIRTUAL TABLE texts USING fts5(text, tokenize = 'unicode61');
)";

Error sqliteError(const std::string& path, sqlite3* db) {
  return {terminalPath(path), db != nullptr ? sqlite3_errmsg(db) : "out of memory"};
}

// The message is read from the connection, so this must come straight after the failing call,
// before another SQLite call replaces it.
[[noreturn]] void raise(const IndexDatabase& db) {
  throw IndexError{sqliteError(db.path(), db.handle())};
}

std::int64_t pragmaNumber(const IndexDatabase& db, const std::string& name) {
  Statement statement(db, "PRAGMA " + name);
  return statement.step() ? statement.number(0) : 0;
}

// The columns of a table, as the schema has them.
std::set<std::string> columnsOf(const IndexDatabase& db, const std::string& table) {
  std::set<std::string> columns;
  Statement statement(db, "PRAGMA table_info(" + table + ")");
  while (statement.step()) columns.insert(*statement.text(1));
  return columns;
}

// The schema checked, and made in an empty database opened for writing.
std::optional<Error> checkSchema(IndexDatabase& db, IndexDatabase::Mode mode) {
  const std::string shown = terminalPath(db.path());
  const std::int64_t objects = [&] {
    Statement count(db, "SELECT count(*) FROM sqlite_schema");
    count.step();
    return count.number(0);
  }();
  const std::int64_t application = pragmaNumber(db, "application_id");
  const std::int64_t version = pragmaNumber(db, "user_version");
  // All three must be zero for the file to count as new. A database with tables but no
  // application_id falls to the next check, so the schema is not added to it.
  if (objects == 0 && application == 0 && version == 0) {
    if (mode == IndexDatabase::Mode::kRead) return Error{shown, "not a samdsk index (it is empty)"};
    execute(db, std::string(kSchema));
    execute(db, "PRAGMA application_id = " + std::to_string(kIndexApplicationId));
    execute(db, "PRAGMA user_version = " + std::to_string(kIndexSchemaVersion));
    return std::nullopt;
  }
  if (application != kIndexApplicationId) {
    return Error{shown, "not a samdsk index (another program's database), left as it is"};
  }
  if (version > kIndexSchemaVersion) {
    return Error{shown, "an index of a newer samdsk (schema " + std::to_string(version) +
                            ", this one knows " + std::to_string(kIndexSchemaVersion) +
                            "), left as it is"};
  }
  return std::nullopt;
}

// A string is stored bare and other values as JSON text: the string "gz" gives gz, the array
// ["gz"] keeps its brackets and quotes. Invalid UTF-8 is replaced where dump would otherwise
// throw.
std::optional<std::string> scalarText(const json& value) {
  if (value.is_null()) return std::nullopt;
  if (value.is_string()) return value.get<std::string>();
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Binds each of `columns` from the JSON object's field of the same name.
void bindFields(Statement& insert, int first, const std::vector<std::string>& columns,
                const json& object) {
  for (std::size_t k = 0; k < columns.size(); ++k) {
    // With first = 8, columns[0] goes to parameter 8 and columns[2] to parameter 10, so `first`
    // must be one past the number of own columns given to insertSql.
    const int at = first + static_cast<int>(k);
    const auto field = object.find(columns[k]);
    if (field == object.end() || field->is_null()) {
      insert.bindNull(at);
    } else if (field->is_boolean()) {
      insert.bind(at, std::int64_t{field->get<bool>() ? 1 : 0});
    } else if (field->is_number_integer()) {
      insert.bind(at, field->get<std::int64_t>());
    } else {
      insert.bind(at, scalarText(*field));
    }
  }
}

// The columns of `table` that the JSON gives, in the schema's order.
std::vector<std::string> jsonColumns(const IndexDatabase& db, const std::string& table,
                                     const std::set<std::string>& own) {
  std::vector<std::string> columns;
  for (const std::string& column : columnsOf(db, table)) {
    if (own.count(column) == 0) columns.push_back(column);
  }
  return columns;
}

// Own columns come first, then the JSON's: for table problems, own {image, record} and fields
// {code, slot} give "INSERT INTO problems (image, record, code, slot) VALUES (?, ?, ?, ?)". `own`
// must not be empty, or the list would begin with a comma.
std::string insertSql(const std::string& table, const std::vector<std::string>& own,
                      const std::vector<std::string>& fields) {
  std::string names;
  std::string marks;
  for (const std::string& name : own) {
    names += (names.empty() ? "" : ", ") + name;
    marks += marks.empty() ? "?" : ", ?";
  }
  for (const std::string& name : fields) {
    names += ", " + name;
    marks += ", ?";
  }
  return "INSERT INTO " + table + " (" + names + ") VALUES (" + marks + ")";
}

}  // namespace

std::optional<std::string> defaultIndexPath(CommandIo& io) {
  std::optional<std::string> cache = io.environmentValue("XDG_CACHE_HOME");
  // A relative XDG_CACHE_HOME is ignored like an unset one, as the XDG specification asks. With
  // HOME=/home/sam the result is then /home/sam/.cache/samdsk/index.sqlite.
  if (!cache || cache->empty() || cache->front() != '/') {
    const std::optional<std::string> home = io.environmentValue("HOME");
    if (!home || home->empty()) return std::nullopt;
    cache = *home + "/.cache";
  }
  return *cache + "/samdsk/index.sqlite";
}

Statement::Statement(const IndexDatabase& db, const std::string& sql) : db_(db) {
  if (sqlite3_prepare_v2(db.handle(), sql.c_str(), static_cast<int>(sql.size()), &statement_,
                         nullptr) != SQLITE_OK) {
    raise(db_);
  }
}

Statement::~Statement() {
  sqlite3_finalize(statement_);
}

Statement& Statement::bind(int at, const std::optional<std::string>& text) {
  if (!text) return bindNull(at);
  // Parameters count from 1. SQLITE_TRANSIENT makes SQLite copy the bytes, which callers rely on
  // when they pass temporaries such as the result of dump().
  if (sqlite3_bind_text(statement_, at, text->data(), static_cast<int>(text->size()),
                        SQLITE_TRANSIENT) != SQLITE_OK) {
    raise(db_);
  }
  return *this;
}

Statement& Statement::bind(int at, std::int64_t number) {
  if (sqlite3_bind_int64(statement_, at, number) != SQLITE_OK) raise(db_);
  return *this;
}

Statement& Statement::bindNull(int at) {
  if (sqlite3_bind_null(statement_, at) != SQLITE_OK) raise(db_);
  return *this;
}

bool Statement::step() {
  const int status = sqlite3_step(statement_);
  if (status == SQLITE_ROW) return true;
  if (status == SQLITE_DONE) return false;
  raise(db_);
}

// A stepped statement must be reset before it is bound again. Clearing the bindings as well makes
// a parameter left unbound for the next row null, not the previous row's value.
void Statement::reset() {
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
}

std::optional<std::string> Statement::text(int column) const {
  if (sqlite3_column_type(statement_, column) == SQLITE_NULL) return std::nullopt;
  // The text is asked for before its size, since conversion to text can change the byte count.
  // Copying by that count keeps embedded zero bytes, and the copy outlives the next step.
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
  return std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
}

std::int64_t Statement::number(int column) const {
  return sqlite3_column_int64(statement_, column);
}

void execute(const IndexDatabase& db, const std::string& sql) {
  if (sqlite3_exec(db.handle(), sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) raise(db);
}

bool isTextFile(int type, std::string_view body) {
  if (type != layout::type::kCode && type != layout::type::kOpenType) return false;
  if (body.size() < 16) return false;
  const auto plain = std::count_if(body.begin(), body.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte >= 0x20 && byte < 0x7F) || byte == '\r' || byte == '\n' || byte == '\t';
  });
  // At least nine bytes in ten must be plain, worked in integers: of 100 bytes, 90 pass (900 >=
  // 900) and 89 do not (890 < 900).
  return static_cast<std::size_t>(plain) * 10 >= body.size() * 9;
}

std::variant<IndexDatabase, Error> IndexDatabase::open(const std::string& path, Mode mode) {
  sqlite3* raw = nullptr;
  const int flags =
      mode == Mode::kRead ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  const int opened = sqlite3_open_v2(path.c_str(), &raw, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  // SQLite can return a handle even when opening fails, and it has to be closed, so it gets its
  // owner before the result is looked at.
  IndexDatabase db(std::unique_ptr<sqlite3, Closer>(raw), path);
  if (opened != SQLITE_OK) {
    if (mode == Mode::kRead && opened == SQLITE_CANTOPEN) {
      return Error{terminalPath(path), "no index there ('samdsk index' makes one)",
                   exit_status::kUsage};
    }
    return sqliteError(path, raw);
  }
  sqlite3_busy_timeout(raw, kBusyMilliseconds);
  try {
    // SQLite may open a write-protected file read-only although writing was asked for, so the
    // success above does not prove that it can be written.
    if (mode == Mode::kWrite && sqlite3_db_readonly(raw, "main") == 1) {
      return Error{terminalPath(path), "cannot write the index: the file is read-only"};
    }
    // The check and the schema of a new index are one transaction, so that
    // two runs making the same new index make it once.
    if (mode == Mode::kWrite) execute(db, "BEGIN IMMEDIATE");
    if (std::optional<Error> refused = checkSchema(db, mode)) {
      if (mode == Mode::kWrite) execute(db, "ROLLBACK");
      return *refused;
    }
    if (mode == Mode::kWrite) {
      execute(db, "COMMIT");
      // The journal mode cannot be changed inside a transaction, hence after COMMIT.
      execute(db, "PRAGMA journal_mode = DELETE");
    }
  } catch (const IndexError& failure) {
    // A file that is no database can get this far, because SQLite reads the header at the first
    // statement and not on opening. There is no ROLLBACK here: returning destroys db, and closing
    // the connection undoes an open transaction.
    Error error = failure.error;
    const int code = sqlite3_errcode(raw);
    if (code == SQLITE_NOTADB || code == SQLITE_CORRUPT) error.reason += ", left as it is";
    if (code == SQLITE_READONLY) error.reason = "cannot write the index: " + error.reason;
    return error;
  }
  return db;
}

std::unordered_map<std::string, IndexDatabase::Indexed> IndexDatabase::indexedFiles() {
  std::unordered_map<std::string, Indexed> files;
  // size, mtime_ns and inode come from an arbitrary row of each group, which relies on all images
  // of one host file carrying the same stamp. number() reads NULL as 0, so the IS NOT NULL column
  // tells a missing stamp from a size of 0.
  Statement select(*this,
                   "SELECT file, size, mtime_ns, inode, size IS NOT NULL, count(*) FROM images "
                   "GROUP BY file");
  while (select.step()) {
    Indexed& indexed = files[*select.text(0)];
    indexed.stamp = {select.number(1), select.number(2), select.number(3)};
    indexed.stamped = select.number(4) != 0;
    indexed.images = static_cast<long>(select.number(5));
  }
  return files;
}

void IndexDatabase::writeBatch(const std::vector<std::string>& replacedFiles,
                               const std::vector<Entry>& entries) {
  // IMMEDIATE takes the write lock now, so waiting for another writer happens here and not halfway
  // through the batch.
  execute(*this, "BEGIN IMMEDIATE");
  try {
    {
      // Texts are found through files and images, files and problems through images, so texts must
      // go before files and images last; otherwise rows would stay behind with nothing to find
      // them by. The names given must be spelt as the file column holds them.
      Statement texts(*this,
                      "DELETE FROM texts WHERE rowid IN (SELECT files.id FROM files JOIN images "
                      "ON files.image = images.id WHERE images.file = ?1)");
      Statement files(*this,
                      "DELETE FROM files WHERE image IN (SELECT id FROM images WHERE file = ?1)");
      Statement problems(
          *this, "DELETE FROM problems WHERE image IN (SELECT id FROM images WHERE file = ?1)");
      Statement images(*this, "DELETE FROM images WHERE file = ?1");
      for (const std::string& file : replacedFiles) {
        for (Statement* statement : {&texts, &files, &problems, &images}) {
          statement->bind(1, file);
          statement->step();
          statement->reset();
        }
      }
    }
    const std::vector<std::string> imageOwn = {"path",  "file",        "size",   "mtime_ns",
                                               "inode", "file_sha256", "heading"};
    // id is not among the own columns, so it stays in this list; a document without such a field
    // binds it null and SQLite assigns an id.
    const std::vector<std::string> imageFields =
        jsonColumns(*this, "images", {imageOwn.begin(), imageOwn.end()});
    const std::vector<std::string> fileOwn = {"image", "damaged", "line", "record"};
    std::set<std::string> fileSkipped(fileOwn.begin(), fileOwn.end());
    fileSkipped.insert("id");
    const std::vector<std::string> fileFields = jsonColumns(*this, "files", fileSkipped);
    const std::vector<std::string> problemOwn = {"image", "record"};
    const std::vector<std::string> problemFields =
        jsonColumns(*this, "problems", {problemOwn.begin(), problemOwn.end()});
    Statement image(*this, insertSql("images", imageOwn, imageFields));
    Statement file(*this, insertSql("files", fileOwn, fileFields));
    Statement problem(*this, insertSql("problems", problemOwn, problemFields));
    Statement text(*this, "INSERT INTO texts (rowid, text) VALUES (?, ?)");
    for (const Entry& entry : entries) {
      const ImageResult& result = entry.result;
      const json document = json::parse(imageJson(result, {}));
      image.bind(1, document["path"].get<std::string>()).bind(2, utf8Replacing(result.file));
      if (entry.stamp) {
        image.bind(3, entry.stamp->size)
            .bind(4, entry.stamp->modifiedNanoseconds)
            .bind(5, entry.stamp->inode);
      } else {
        image.bindNull(3).bindNull(4).bindNull(5);
      }
      image.bind(6, result.fileSha256);
      std::optional<std::string> heading;
      if (result.report) {
        heading = listingText(result, {});
        heading->resize(heading->find('\n'));
      }
      image.bind(7, heading);
      bindFields(image, 8, imageFields, document);
      image.step();
      image.reset();
      // Read at once, since a later insert changes this number whatever its table.
      const std::int64_t imageId = sqlite3_last_insert_rowid(handle());
      const auto addProblem = [&](const json& each, std::optional<std::int64_t> slot) {
        json fields = each;
        if (slot) fields["slot"] = *slot;
        problem.bind(1, imageId).bind(2, fields.dump());
        bindFields(problem, 3, problemFields, fields);
        problem.step();
        problem.reset();
      };
      if (!result.report) continue;
      for (const json& each : document["problems"]) addProblem(each, std::nullopt);
      ListingOptions withPath;
      withPath.withPath = true;
      const std::vector<std::string> lines = fileLines(result, withPath);
      // k counts the report's files, erased ones included, while the JSON and `lines` leave those
      // out and are counted by `listed`. With A, an erased B and C, C has k = 2 and listed = 1, so
      // it takes lines[1] but texts[2].
      std::size_t listed = 0;
      for (std::size_t k = 0; k < result.report->files.size(); ++k) {
        const disk::FileReport& report = result.report->files[k];
        if (report.record.erased) continue;
        const json& record = document["files"][listed];
        file.bind(1, imageId)
            .bind(2, std::int64_t{report.damaged() ? 1 : 0})
            .bind(3, lines[listed])
            .bind(4, record.dump(-1, ' ', false, json::error_handler_t::replace));
        bindFields(file, 5, fileFields, record);
        file.step();
        file.reset();
        const std::int64_t fileId = sqlite3_last_insert_rowid(handle());
        for (const json& each : record["problems"]) addProblem(each, record["slot"].get<int>());
        if (k < entry.texts.size() && entry.texts[k]) {
          text.bind(1, fileId).bind(2, utf8Replacing(*entry.texts[k]));
          text.step();
          text.reset();
        }
        ++listed;
      }
    }
    execute(*this, "COMMIT");
  } catch (...) {
    // The plain call ignores its own failure, for instance when SQLite has already rolled back, so
    // that the first exception is the one rethrown. Exceptions of the JSON library come through
    // here too.
    sqlite3_exec(handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

}  // namespace samdsk::commands
