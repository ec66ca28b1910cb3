/*
 * Wraps one SQLite connection for the program's databases and adds a check that every index of a
 * file holds exactly its table's rows. TSQLiteDB owns the connection, at most one prepared
 * statement with its column names, and one result table. Each operation calls CheckAccess first,
 * which TSQLiteDBEx overrides to demand that the calling thread holds its re-entrant lock. Every
 * failing code goes through Check or RaiseError, which tell Failing and then throw
 * ESQLiteException. The index check opens two read-only connections, digests each index and its
 * table on separate threads, and carries its failures in the internal TIndexMismatch.
 */
#include "base/SQLiteDB.h"

#include "base/PrivateFile.h"
#include "base/Unicode.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <future>
#include <filesystem>
#include <stdexcept>
#include <sqlite3.h>

namespace corvane {
namespace {

// Collations "USER" and "USERNOCASE": the locale's order, case-sensitive or not.
template <bool IgnoreCase>
int CompareUser(void*, int lengthA, const void* a, int lengthB, const void* b)
{
    const std::string_view ta(static_cast<const char*>(a), static_cast<std::size_t>(lengthA));
    const std::string_view tb(static_cast<const char*>(b), static_cast<std::size_t>(lengthB));
    try {
        return Utf8CompareLocale(ta, tb, IgnoreCase);
    } catch (...) {
        // Out of memory: still a consistent answer rather than an exception through C.
        const int r = ta.compare(tb);
        // (r > 0) - (r < 0) folds compare's result to -1, 0 or 1, with byte order standing in for
        // the locale's.
        return (r > 0) - (r < 0);
    }
}

// SQL functions "uupper" and "ulower"; a NULL argument gives the empty text.
template <std::string (*Map)(std::string_view)>
void MapCase(sqlite3_context* context, int, sqlite3_value** argv)
{
    // The text is fetched before its byte count, so the count is that of the UTF-8 text just
    // produced.
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const int length = sqlite3_value_bytes(argv[0]);
    try {
        const std::string mapped = text ? Map(std::string_view(text, static_cast<std::size_t>(length))) : std::string();
        // SQLITE_TRANSIENT makes SQLite copy mapped, which is gone once this function returns.
        sqlite3_result_text(context, mapped.data(), static_cast<int>(mapped.size()), SQLITE_TRANSIENT);
    } catch (...) {
        sqlite3_result_error_nomem(context);
    }
}

// Digits only, as an integer; nullopt-like -1 for anything else.
int ReadNumber(std::string_view text)
{
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // from_chars accepts a leading minus, so signs are refused by hand; empty text, a stray
    // character or overflow also give -1. "07" gives 7, and "7a" gives -1.
    if (text.empty() || text[0] == '-' || text[0] == '+' || ec != std::errc() || ptr != end)
        return -1;
    return value;
}

// SQLITE_OPEN_NOFOLLOW refuses a link anywhere in the path; links among the
// folders are the user's (a data folder on another disk), so SQLite gets them
// resolved and checks the file's own name only.
std::string WithResolvedFolder(const std::string& fileName)
{
    const std::filesystem::path path(fileName);
    std::error_code ec;
    const std::filesystem::path folder =
        std::filesystem::canonical(path.has_parent_path() ? path.parent_path() : std::filesystem::path("."), ec);
    // When the folder cannot be resolved, the name goes on unchanged and SQLite's own link check
    // covers the whole path.
    return ec ? fileName : (folder / path.filename()).string();
}

// A connection or statement closed when it goes out of scope.
struct TCloseConnection {
    // These are deleters for std::unique_ptr, which skips them for a null pointer.
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct TFinalize {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using TConnection = std::unique_ptr<sqlite3, TCloseConnection>;
using TStatement = std::unique_ptr<sqlite3_stmt, TFinalize>;

std::string QuoteName(std::string_view name)
{
    std::string quoted = "\"";
    for (char c : name)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + '"';
}

// Every reason FindIndexMismatch reports travels as this type; its catch adds which index and
// table were being checked.
class TIndexMismatch : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

TStatement PrepareChecked(sqlite3* db, const std::string& sql)
{
    sqlite3_stmt* statement = nullptr;
    // On failure the statement may already be set, so it is finalized before SQLite's message is
    // thrown.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        throw TIndexMismatch(sqlite3_errmsg(db));
    }
    return TStatement(statement);
}

// Steps Statement to its end, calling OnRow for each row.
template <typename F>
void EachRow(sqlite3* db, sqlite3_stmt* statement, F onRow)
{
    int code;
    while ((code = sqlite3_step(statement)) == SQLITE_ROW)
        onRow();
    // SQLITE_DONE is the only normal end; any other code is raised with the connection's message.
    if (code != SQLITE_DONE)
        throw TIndexMismatch(sqlite3_errmsg(db));
}

// The finaliser of MurmurHash3: every bit of H reaches every bit of the result.
std::uint64_t Mix(std::uint64_t h)
{
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDu;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53u;
    return h ^ (h >> 33);
}

// The number of rows of Sql and the sum of a hash of each row's values with
// their types: equal for any two orders of the same rows.
std::pair<std::uint64_t, std::uint64_t> RowsDigest(sqlite3* db, const std::string& sql)
{
    const TStatement statement = PrepareChecked(db, sql);
    sqlite3_stmt* const st = statement.get();
    const int columns = sqlite3_column_count(st);
    std::uint64_t count = 0;
    std::uint64_t sum = 0;
    EachRow(db, st, [&] {
        std::uint64_t h = 0;
        for (int i = 0; i < columns; ++i) {
            const int type = sqlite3_column_type(st, i);
            std::uint64_t value = 0;
            if (type == SQLITE_INTEGER) {
                value = static_cast<std::uint64_t>(sqlite3_column_int64(st, i));
            } else if (type == SQLITE_FLOAT) {
                const double real = sqlite3_column_double(st, i);
                // A real contributes its bit pattern, so 1.0 and integer 1 differ even before
                // their types are folded in.
                std::memcpy(&value, &real, sizeof value);
            } else if (type != SQLITE_NULL) {
                const auto* data = static_cast<const char*>(sqlite3_column_blob(st, i));
                // Text and blob both hash their bytes; a zero-length blob can give a null pointer,
                // which is read as empty.
                value = std::hash<std::string_view>{}(
                    std::string_view(data ? data : "", static_cast<std::size_t>(sqlite3_column_bytes(st, i))));
            }
            // Folding in the type keeps NULL, 0 and an empty text apart, and the multiply between
            // columns makes column order count within a row.
            h = (h ^ static_cast<std::uint64_t>(type)) * 0x100000001B3u + value;
        }
        ++count;
        // Each row's hash is mixed and added modulo 2^64, and addition ignores row order. A
        // duplicated row adds twice, so a missing or extra copy changes both the count and the
        // sum.
        sum += Mix(h);
    });
    return {count, sum};
}

void CheckTableWhole(sqlite3* db, const std::string& table)
{
    // Limited to one table, integrity_check yields the single row "ok" when all is well, else one
    // row per problem; the first problem row becomes the failure text.
    const TStatement statement = PrepareChecked(db, "PRAGMA integrity_check(" + QuoteName(table) + ")");
    EachRow(db, statement.get(), [&] {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0));
        if (!text || std::string_view(text) != "ok")
            throw TIndexMismatch(text ? text : "integrity_check failed");
    });
}

// Db2 is a second connection to the same file: the table is read on it, on a
// thread of its own, while the index is read on Db.
void CompareIndex(sqlite3* db, sqlite3* db2, const std::string& table, const std::string& index, bool partial)
{
    // The values the index keeps of each row, the rowid or the primary key included.
    std::string columns;
    // A partial index holds only some of the table's rows, so it can never take the
    // column-by-column comparison.
    bool plain = !partial;
    const TStatement info = PrepareChecked(db, "SELECT cid, name FROM pragma_index_xinfo(?)");
    sqlite3_bind_text(info.get(), 1, index.c_str(), -1, SQLITE_TRANSIENT);
    EachRow(db, info.get(), [&] {
        const int cid = sqlite3_column_int(info.get(), 0);
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 1));
        // cid -1 is the rowid and -2 an expression; the rowid or primary-key entries listed with
        // the key make every row distinct for the sum.
        if (cid == -2 || (cid >= 0 && !name))
            plain = false; // an expression
        columns += (columns.empty() ? "" : ", ") + (cid == -1 ? std::string("rowid") : QuoteName(name ? name : ""));
    });
    // An expression index, a partial one or one with no readable column falls back to
    // integrity_check of its whole table.
    if (!plain || columns.empty()) {
        CheckTableWhole(db, table);
        return;
    }
    const std::string select = "SELECT " + columns + " FROM " + QuoteName(table);
    // The table scan runs on db2 in its own thread while this thread walks the index on db; each
    // connection was opened without its own mutex, so each stays on one thread. get() rethrows a
    // failure of the scan, and if the index read throws first, the future's destructor still waits
    // for the scan to end.
    auto tableRows = std::async(std::launch::async, RowsDigest, db2, select + " NOT INDEXED");
    const auto indexRows = RowsDigest(db, select + " INDEXED BY " + QuoteName(index));
    // Equal pairs mean the same number of rows with the same order-free digest, so neither query
    // needs an ORDER BY.
    if (tableRows.get() != indexRows)
        throw TIndexMismatch("index " + index + " does not match its table " + table);
}

} // namespace

// The file is opened twice so that the table and the index can be read at the same time;
// TConnection closes both connections on every return.
std::string FindIndexMismatch(const std::string& fileName)
{
    const std::string path = WithResolvedFolder(fileName);
    TConnection connections[2];
    for (TConnection& connection : connections) {
        sqlite3* handle = nullptr;
        const int opened = sqlite3_open_v2(path.c_str(), &handle,
                                           SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW, nullptr);
        // The handle is kept even when opening fails, so its message can still be read and the
        // connection's deleter closes it.
        connection.reset(handle);
        if (opened != SQLITE_OK)
            return "cannot be opened for the index check: " + std::string(handle ? sqlite3_errmsg(handle) : "");
    }
    const TConnection& db = connections[0];
    std::string table;
    std::string index;
    try {
        struct TIndex {
            std::string Table, Name;
            bool Partial;
        };
        std::vector<TIndex> indexes;
        // Lists every index of every table by table and index name, so indexes are checked in a
        // stable order and the first failure ends the check.
        const TStatement list = PrepareChecked(
            db.get(), "SELECT m.name, i.name, i.partial FROM sqlite_schema AS m, pragma_index_list(m.name) AS i "
                      "WHERE m.type = 'table' ORDER BY m.name, i.name");
        EachRow(db.get(), list.get(), [&] {
            const auto text = [&](int i) {
                const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(list.get(), i));
                return std::string(value ? value : "");
            };
            indexes.push_back({text(0), text(1), sqlite3_column_int(list.get(), 2) != 0});
        });
        // table and index are set before each comparison so the catch below can name the one that
        // failed.
        for (const TIndex& i : indexes) {
            table = i.Table;
            index = i.Name;
            CompareIndex(db.get(), connections[1].get(), i.Table, i.Name, i.Partial);
        }
    } catch (const TIndexMismatch& e) {
        // No index name yet means the failure came from reading the schema list itself.
        if (index.empty())
            return std::string("the schema cannot be read: ") + e.what();
        // A mismatch text already names its index and table; any other failure, such as an
        // integrity_check line, gets both prefixed.
        return std::string(e.what()).starts_with("index ") ? e.what()
                                                            : "index " + index + " of table " + table + ": " + e.what();
    }
    // Empty means every index matched, which includes a file with no indexes.
    return {};
}

std::string SQLiteErrorText(int code)
{
    // Indexed by primary result code, so code 5 gives "The database file is locked". Codes from 24
    // up, negative codes and extended codes above 255 fall through to the checks below; 25, for
    // instance, gives "Unknown DB error (25)".
    static const char* const texts[] = {
        "Successful result",
        "SQL error or missing database",
        "An internal logic error in SQLite",
        "Access permission denied",
        "Callback routine requested an abort",
        "The database file is locked",
        "A table in the database is locked",
        "A malloc() failed",
        "Attempt to write a readonly database",
        "Operation terminated by sqlite_interrupt()",
        "Disk I/O error occurred",
        "The database disk image is malformed",
        "(Internal Only) Table or record not found",
        "Insertion failed because database is full",
        "Unable to open the database file",
        "Database lock protocol error",
        "(Internal Only) Database table is empty",
        "The database schema changed",
        "Too much data for one row of a table",
        "Abort due to constraint violation",
        "Data type mismatch",
        "Library used incorrectly",
        "Used OS features not supported on host",
        "Authorization denied",
    };
    if (code >= 0 && code < static_cast<int>(std::size(texts)))
        return texts[code];
    if (code == SQLITE_ROW)
        return "sqlite_step() has another row ready";
    if (code == SQLITE_DONE)
        return "sqlite_step() has finished executing";
    return "Unknown DB error (" + std::to_string(code) + ")";
}

std::string DateTimeToText(TDateTime value, bool withTime)
{
    const TDateTimeParts p = DecodeDateTime(value);
    // 64 bytes hold both patterns even for a year of more than four digits, and snprintf truncates
    // rather than overflows.
    char text[64];
    if (withTime)
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", p.Year, p.Month, p.Day, p.Hour, p.Minute,
                      p.Second);
    else
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", p.Year, p.Month, p.Day);
    return text;
}

TDateTime TextToDateTime(std::string_view text)
{
    if (text.size() != 19 && text.size() != 10)
        return 0;
    const int year = ReadNumber(text.substr(0, 4));
    const int month = ReadNumber(text.substr(5, 2));
    const int day = ReadNumber(text.substr(8, 2));
    if (!IsValidDate(year, month, day))
        return 0;
    // A 10-character text stops here with the date alone.
    if (text.size() == 10)
        return EncodeDate(year, month, day);
    const int hour = ReadNumber(text.substr(11, 2));
    const int minute = ReadNumber(text.substr(14, 2));
    const int second = ReadNumber(text.substr(17, 2));
    // A time field that is not plain digits reads as -1 and fails this range test, which gives 0.
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return 0;
    return EncodeDateTime(year, month, day, hour, minute, second, 0);
}

TSQLiteDB::TSQLiteDB(TCreateKey, const std::string& fileName) : FileName_(fileName)
{
    Connect(fileName);
}

void TSQLiteDB::Connect(const std::string& fileName)
{
    // Neither an empty name nor ":memory:" is a file on disk, so neither is checked, made private
    // or resolved.
    const bool onDisk = !fileName.empty() && fileName != ":memory:";
    if (onDisk) {
        // A journal left beside the file is read back into it on opening.
        for (const char* suffix : {"-journal", "-wal"}) {
            // A failure on a journal is rethrown with that journal's path in front, so the message
            // says which file was refused.
            try {
                OpenRegularFile(fileName + suffix);
            } catch (const std::exception& e) {
                throw std::runtime_error(fileName + suffix + ": " + e.what());
            }
        }
        MakeFilePrivate(fileName); // SQLite gives its journal the same permissions
    }
    try {
        // Read-write, created when missing, serialised threading mode; SQLite
        // itself opens neither the file nor its journal through a link.
        const std::string path = onDisk ? WithResolvedFolder(fileName) : fileName;
        Check(sqlite3_open_v2(path.c_str(), &Handle_,
                              SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_NOFOLLOW,
                              nullptr));
        Check(sqlite3_create_collation(Handle_, "USER", SQLITE_UTF8, this, CompareUser<false>));
        Check(sqlite3_create_collation(Handle_, "USERNOCASE", SQLITE_UTF8, this, CompareUser<true>));
        const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
        // SQLITE_DETERMINISTIC lets SQLite use uupper and ulower in index expressions and reuse
        // results for equal arguments.
        Check(sqlite3_create_function(Handle_, "uupper", 1, flags, this, MapCase<Utf8UpperCase>, nullptr, nullptr));
        Check(sqlite3_create_function(Handle_, "ulower", 1, flags, this, MapCase<Utf8LowerCase>, nullptr, nullptr));
    } catch (...) {
        // sqlite3_open_v2 gives a handle even when it fails; the destructor will not run.
        sqlite3_close(Handle_);
        // Handle_ is cleared so that, when this runs from ReconnectInMemory and fails, the
        // destructor's sqlite3_close later gets null, which SQLite ignores.
        Handle_ = nullptr;
        throw;
    }
}

void TSQLiteDB::ReconnectInMemory()
{
    // The result table and the statement go first, since sqlite3_close leaves a connection open
    // and returns SQLITE_BUSY while any statement is unfinalized.
    FreeResultTable();
    DiscardStatement();
    sqlite3_close(Handle_);
    Handle_ = nullptr;
    // FileName_ is overwritten, so FileName() reports ":memory:" from here on.
    FileName_ = ":memory:";
    Connect(FileName_);
}

bool TSQLiteDB::IsReadOnly() const
{
    // sqlite3_db_readonly gives -1 when "main" names no database, which also reads as false here.
    return sqlite3_db_readonly(Handle_, "main") == 1;
}

TSQLiteDB::~TSQLiteDB()
{
    FreeResultTable();
    DiscardStatement();
    // Nothing is left open that could keep the connection busy; a failure to
    // close cannot be reported from a destructor.
    sqlite3_close(Handle_);
}

void TSQLiteDB::Check(int code)
{
    // ROW and DONE pass because step results go through Check too, as in ExecPrepared.
    if (code == SQLITE_OK || code == SQLITE_ROW || code == SQLITE_DONE)
        return;
    // Without a connection, such as after a failed open, the message is empty.
    const char* message = Handle_ ? sqlite3_errmsg(Handle_) : nullptr;
    RaiseError(code, message ? message : "");
}

void TSQLiteDB::RaiseError(int code, const std::string& message)
{
    try {
        // Failing sees the code and message before the exception is built.
        Failing(code, message);
    } catch (...) {
        // The failure being raised is the one to report.
    }
    if (message.empty())
        throw ESQLiteException(SQLiteErrorText(code));
    // For example, code 19 with "UNIQUE constraint failed: t.a" gives "Abort due to constraint
    // violation: UNIQUE constraint failed: t.a".
    throw ESQLiteException(SQLiteErrorText(code) + ": " + message);
}

void TSQLiteDB::FreeResultTable()
{
    sqlite3_free_table(ResultTable_);
    ResultTable_ = nullptr;
    // A null table with zeroed counts makes GetTableValue throw for every index until the next
    // successful GetTable.
    ResultRows_ = ResultColumns_ = 0;
}

void TSQLiteDB::DiscardStatement() noexcept
{
    sqlite3_finalize(Statement_);
    Statement_ = nullptr;
    ColumnNames_.clear();
}

void TSQLiteDB::Exec(const std::string& sql)
{
    CheckAccess();
    char* error = nullptr;
    const int code = sqlite3_exec(Handle_, sql.c_str(), nullptr, nullptr, &error);
    if (code != SQLITE_OK) {
        // The message is copied and SQLite's buffer freed before raising, since nothing after the
        // throw would free it.
        const std::string message = error ? error : "";
        sqlite3_free(error);
        RaiseError(code, message);
    }
}

void TSQLiteDB::GetTable(const std::string& sql)
{
    CheckAccess();
    // The previous table is released first, so a failing query leaves no stale table behind.
    FreeResultTable();
    char* error = nullptr;
    const int code = sqlite3_get_table(Handle_, sql.c_str(), &ResultTable_, &ResultRows_, &ResultColumns_, &error);
    if (code != SQLITE_OK) {
        // Whatever sqlite3_get_table left is released and the counts are zeroed, so GetTableValue
        // throws rather than reading a partial result.
        FreeResultTable();
        const std::string message = error ? error : "";
        sqlite3_free(error);
        RaiseError(code, message);
    }
}

std::string TSQLiteDB::GetTableValue(int index) const
{
    // The table holds ResultRows_ + 1 rows of ResultColumns_ cells, names first. With 2 rows of 3
    // columns, cells 0..2 are names, 3..5 the first row and 6..8 the second, and 9 throws.
    if (!ResultTable_ || index < 0 || index >= (ResultRows_ + 1) * ResultColumns_)
        throw std::out_of_range("result table cell " + std::to_string(index));
    const char* cell = ResultTable_[index];
    return cell ? cell : "";
}

int TSQLiteDB::GetUserVersion()
{
    CheckAccess();
    GetTable("PRAGMA user_version");
    // Cell 0 is the column name and cell 1 the only value.
    return std::stoi(GetTableValue(1));
}

void TSQLiteDB::SetUserVersion(int version)
{
    CheckAccess();
    Exec("PRAGMA user_version = " + std::to_string(version));
}

void TSQLiteDB::BeginTransaction()
{
    CheckAccess();
    Exec("BEGIN");
}

void TSQLiteDB::Commit()
{
    CheckAccess();
    Exec("COMMIT");
}

void TSQLiteDB::Rollback()
{
    CheckAccess();
    Exec("ROLLBACK");
}

void TSQLiteDB::Vacuum()
{
    Exec("VACUUM");
}

int TSQLiteDB::Changes()
{
    CheckAccess();
    // sqlite3_changes counts only the rows of the most recent completed INSERT, UPDATE or DELETE
    // on this connection.
    return sqlite3_changes(Handle_);
}

void TSQLiteDB::SetBusyTimeout(int milliseconds)
{
    Check(sqlite3_busy_timeout(Handle_, milliseconds));
}

void TSQLiteDB::Prepare(const std::string& sql)
{
    CheckAccess();
    // A statement left open by a caller would otherwise stay unfinalized and
    // its column names would shadow the new ones.
    DiscardStatement();
    // If preparing fails, Check raises before any names are read, so Statement_ stays null and
    // ColumnNames_ empty.
    Check(sqlite3_prepare_v2(Handle_, sql.c_str(), -1, &Statement_, nullptr));
    // Column names are read once, at preparation, for ColumnIndex, and they hold for every row.
    const int count = sqlite3_column_count(Statement_);
    for (int i = 0; i < count; ++i) {
        const char* name = sqlite3_column_name(Statement_, i);
        ColumnNames_.emplace_back(name ? name : "");
    }
}

bool TSQLiteDB::Step()
{
    CheckAccess();
    return sqlite3_step(Statement_) == SQLITE_ROW;
}

void TSQLiteDB::ExecPrepared()
{
    CheckAccess();
    // A statement that yields a row still passes, because Check lets SQLITE_ROW through; only its
    // first row is run.
    Check(sqlite3_step(Statement_));
    // Reset keeps the bindings, so the statement can be rebound in part and run again.
    Check(sqlite3_reset(Statement_));
}

void TSQLiteDB::Reset()
{
    CheckAccess();
    Check(sqlite3_reset(Statement_));
}

void TSQLiteDB::FinalizeStatement()
{
    CheckAccess();
    // The state is cleared before Check raises, so even a failing finalize leaves no statement to
    // be finalized twice.
    const int code = sqlite3_finalize(Statement_);
    Statement_ = nullptr;
    ColumnNames_.clear();
    Check(code);
}

std::string TSQLiteDB::ColumnText(int index)
{
    CheckAccess();
    // The -1 that ColumnIndex gives for an unknown name lands here and reads as NULL.
    if (index < 0)
        return {};
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(Statement_, index));
    if (!text)
        return {};
    // The length comes from sqlite3_column_bytes after the text call, so embedded zero bytes are
    // kept.
    return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(Statement_, index)));
}

int TSQLiteDB::ColumnInt(int index)
{
    CheckAccess();
    return index < 0 ? 0 : sqlite3_column_int(Statement_, index);
}

bool TSQLiteDB::ColumnBool(int index)
{
    return ColumnInt(index) != 0;
}

bool TSQLiteDB::ColumnIsNull(int index)
{
    CheckAccess();
    return index < 0 || sqlite3_column_type(Statement_, index) == SQLITE_NULL;
}

std::optional<std::int64_t> TSQLiteDB::ColumnWholeNumber(int index)
{
    CheckAccess();
    if (index < 0)
        return std::nullopt;
    switch (sqlite3_column_type(Statement_, index)) {
    case SQLITE_INTEGER:
        return sqlite3_column_int64(Statement_, index);
    case SQLITE_FLOAT: {
        // Only reals that an int64 holds exactly (below 2^63 in size).
        const double value = sqlite3_column_double(Statement_, index);
        // -2^63 fits an int64 exactly and 2^63 does not, hence the half-open bounds; NaN fails
        // every comparison. 3.0 gives 3, while 3.5 and 1e19 give nullopt.
        if (value >= -9223372036854775808.0 && value < 9223372036854775808.0 && value == std::trunc(value))
            return static_cast<std::int64_t>(value);
        return std::nullopt;
    }
    case SQLITE_TEXT: {
        const std::string stored = ColumnText(index);
        std::string_view text = stored;
        // Blanks and tabs around the digits are allowed, so " 42\t" reads as 42.
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
            text.remove_prefix(1);
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
            text.remove_suffix(1);
        // from_chars refuses a leading plus, so one is dropped here unless a minus follows: "+7"
        // gives 7, while "+-7" keeps its plus and fails.
        if (text.size() > 1 && text[0] == '+' && text[1] != '-')
            text.remove_prefix(1);
        std::int64_t value = 0;
        const char* end = text.data() + text.size();
        const auto [ptr, ec] = std::from_chars(text.data(), end, value);
        // Any leftover character, an exponent as in "1e3", or a value beyond int64 makes the whole
        // text nullopt.
        if (text.empty() || ec != std::errc() || ptr != end)
            return std::nullopt;
        return value;
    }
    default:
        // Blobs and NULL.
        return std::nullopt;
    }
}

TDateTime TSQLiteDB::ColumnDateTime(int index)
{
    if (ColumnIsNull(index))
        return 0;
    // A stored integer, or any text of another length, reads back as 0, the same as NULL.
    return TextToDateTime(ColumnText(index));
}

TDateTime TSQLiteDB::ColumnDate(int index)
{
    if (ColumnIsNull(index))
        return 0;
    return DateOf(TextToDateTime(ColumnText(index)));
}

int TSQLiteDB::ColumnIndex(std::string_view name) const
{
    // Both sides are case-folded on every call in a linear search. "hwaddr" finds a column named
    // "HWADDR", and duplicate names resolve to the first.
    const std::string folded = Utf8FoldCase(name);
    for (std::size_t i = 0; i < ColumnNames_.size(); ++i) {
        if (Utf8FoldCase(ColumnNames_[i]) == folded)
            return static_cast<int>(i);
    }
    return -1;
}

int TSQLiteDB::ParamIndex(std::string_view name) const
{
    const std::string parameter = ":" + std::string(name);
    // Only the colon form is looked up: ":NAME" in the SQL is found, while "@NAME" or "$NAME" give
    // 0.
    return sqlite3_bind_parameter_index(Statement_, parameter.c_str());
}

void TSQLiteDB::BindInt(int index, int value)
{
    CheckAccess();
    Check(sqlite3_bind_int(Statement_, index, value));
}

void TSQLiteDB::BindBool(int index, bool value)
{
    BindInt(index, value ? 1 : 0);
}

void TSQLiteDB::BindText(int index, std::string_view value)
{
    CheckAccess();
    // The length is given so that an empty text binds "" rather than NULL, and
    // SQLite keeps its own copy.
    Check(sqlite3_bind_text(Statement_, index, value.data() ? value.data() : "", static_cast<int>(value.size()),
                            SQLITE_TRANSIENT));
}

void TSQLiteDB::BindNull(int index)
{
    CheckAccess();
    Check(sqlite3_bind_null(Statement_, index));
}

void TSQLiteDB::BindDate(int index, TDateTime value)
{
    // Dates are stored as DateTimeToText texts, the only form that ColumnDate and ColumnDateTime
    // read back.
    BindText(index, DateTimeToText(value, false));
}

void TSQLiteDB::BindDateTime(int index, TDateTime value)
{
    BindText(index, DateTimeToText(value, true));
}

TSQLiteDB::TStatementScope::TStatementScope(TSQLiteDB& db, const std::string& sql)
    : Db_(db), Exceptions_(std::uncaught_exceptions())
{
    Db_.Prepare(sql);
}

TSQLiteDB::TStatementScope::~TStatementScope() noexcept(false)
{
    // Comparing counts, rather than asking whether any exception is in flight, keeps a scope used
    // inside another destructor during unwinding on the normal path.
    if (std::uncaught_exceptions() == Exceptions_) {
        Db_.FinalizeStatement();
        return;
    }
    // Leaving through an exception: it is the failure the caller gets. Without
    // access the statement stays until the next Prepare or the destructor.
    try {
        // DiscardStatement checks nothing itself, so access is checked here first.
        Db_.CheckAccess();
        Db_.DiscardStatement();
    } catch (...) {
    }
}

TSQLiteDB::TTransactionScope::TTransactionScope(TSQLiteDB& db) : Db_(db)
{
    Db_.BeginTransaction();
}

TSQLiteDB::TTransactionScope::~TTransactionScope()
{
    if (!Open_)
        return;
    try {
        Db_.Rollback();
    } catch (...) {
    }
}

void TSQLiteDB::TTransactionScope::Commit()
{
    Db_.Commit();
    // Open_ is cleared only after COMMIT succeeds, so a failing COMMIT still gets its rollback
    // from the destructor.
    Open_ = false;
}

void TSQLiteDBEx::Lock()
{
    std::unique_lock lock(Mutex_);
    const std::thread::id self = std::this_thread::get_id();
    // Waits until no thread holds the lock or this one already does; the second case makes it
    // re-entrant, and each nested Lock raises OwnerDepth_.
    Released_.wait(lock, [&] { return OwnerDepth_ == 0 || Owner_ == self; });
    Owner_ = self;
    ++OwnerDepth_;
    // LockCount_ counts calls from every thread, while OwnerDepth_ counts only the owner's
    // nesting.
    ++LockCount_;
}

void TSQLiteDBEx::Unlock()
{
    std::lock_guard lock(Mutex_);
    --LockCount_;
    // An Unlock by a thread that holds nothing only unbalances the count.
    if (OwnerDepth_ > 0 && Owner_ == std::this_thread::get_id() && --OwnerDepth_ == 0) {
        Owner_ = std::thread::id();
        // Waking one waiter is enough: only one thread can take the freed lock, and it notifies
        // again at its own final Unlock.
        Released_.notify_one();
    }
}

int TSQLiteDBEx::LockCount() const
{
    std::lock_guard lock(Mutex_);
    return LockCount_;
}

void TSQLiteDBEx::CheckAccess()
{
    std::lock_guard lock(Mutex_);
    // A negative count is reported before ownership, so an extra Unlock shows as unbalanced even
    // to a thread that holds the lock.
    if (LockCount_ < 0)
        throw ESQLiteException("Database locking is not balanced");
    if (LockCount_ == 0 || OwnerDepth_ == 0 || Owner_ != std::this_thread::get_id())
        throw ESQLiteException("Database access requires locking");
}

}
