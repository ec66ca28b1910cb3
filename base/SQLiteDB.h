#pragma once
#include "base/DateTime.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <optional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace corvane {

// A database failure; the message starts with the fixed English text of the
// SQLite result code (SQLiteErrorText), then ": " and SQLite's own message.
class ESQLiteException : public std::runtime_error {
public:
    explicit ESQLiteException(const std::string& message) : std::runtime_error(message) {}
};

// The fixed English text of a primary SQLite result code; "Unknown DB error (%d)"
// for any code without one.
std::string SQLiteErrorText(int code);

// yyyy-mm-dd, with WithTime followed by " hh:nn:ss" (24-hour clock, milliseconds
// dropped); the separators do not depend on the locale.
std::string DateTimeToText(TDateTime value, bool withTime);
// The reverse for texts of 19 or 10 characters (the separator positions are not
// looked at); 0 for any other text or an impossible date or time. Never throws.
TDateTime TextToDateTime(std::string_view text);

// Compares every index of the database file FileName with its table: an
// empty text when each holds exactly the rows of its table, else which does
// not, or what could not be read. Works on a read-only connection of its own,
// so that it may run on another thread while a connection reads the same
// file. Costs two reads of every indexed table, without seeks: an order-free
// sum of row hashes over the table and over the index; a partial index or one
// on expressions is checked with PRAGMA integrity_check of its table instead.
std::string FindIndexMismatch(const std::string& fileName);

// One connection to one database file and at most one current statement.
// Every failing result code raises ESQLiteException. Texts are UTF-8.
//
// A concrete database derives from it, supplies InitSchema (creating or
// upgrading its tables) and is made through Create, which opens the file and
// then runs InitSchema, so that no database object exists without its schema:
//
//     class TMyDb : public TSQLiteDB {
//     public:
//         TMyDb(TCreateKey key, const std::string& fileName) : TSQLiteDB(key, fileName) {}
//     protected:
//         void InitSchema() override;
//     };
//     std::unique_ptr<TMyDb> db = TSQLiteDB::Create<TMyDb>(fileName);
//
// Calling order for a statement: Prepare; bind; ExecPrepared once, or Step in
// a loop reading columns while it returns true; FinalizeStatement, which also
// raises a failure of the last step. TStatementScope does the first and last
// part, and does the last one right when an exception leaves the block early.
class TSQLiteDB {
protected:
    // Only Create makes one; a derived constructor takes it and hands it on.
    class TCreateKey {
        friend class TSQLiteDB;
        TCreateKey() = default;
    };

public:
    // Opens FileName (":memory:" gives a database in memory; a missing file is
    // created as 0600, an existing one of the user's loses its group and other
    // permission bits, see MakeFilePrivate; a file or a journal beside it that
    // is no regular file, a link included, is refused at once with
    // std::runtime_error, see OpenRegularFile), registers the collations and SQL
    // functions, then runs the object's InitSchema. When any step raises, the
    // object is destroyed and the exception reaches the caller.
    template <typename T, typename... Args>
    static std::unique_ptr<T> Create(Args&&... args)
    {
        std::unique_ptr<T> db(new T(TCreateKey{}, std::forward<Args>(args)...));
        static_cast<TSQLiteDB*>(db.get())->InitSchema();
        return db;
    }

    TSQLiteDB(TCreateKey, const std::string& fileName);
    // Finalizes a statement left open, releases the result table and closes the
    // connection without asking for access. Never raises.
    virtual ~TSQLiteDB();
    TSQLiteDB(const TSQLiteDB&) = delete;
    TSQLiteDB& operator=(const TSQLiteDB&) = delete;

    // The file name given to Create, unchanged.
    const std::string& FileName() const { return FileName_; }

    // Connection and plain SQL.
    void Exec(const std::string& sql);
    // Runs SQL into the result table read by GetTableValue (the previous one is released).
    void GetTable(const std::string& sql);
    // Cell Index of the result table counted row by row, row 0 holding the column
    // names; NULL gives the empty text. An index outside the table throws std::out_of_range.
    std::string GetTableValue(int index) const;
    int GetUserVersion();
    void SetUserVersion(int version);
    void BeginTransaction();
    void Commit();
    void Rollback();
    void Vacuum();
    // Rows changed by the last finished statement.
    int Changes();
    void SetBusyTimeout(int milliseconds);

    // The current statement. Only the first statement of SQL is compiled. A
    // statement still open from an earlier Prepare is finalized first.
    void Prepare(const std::string& sql);
    // True while a row is ready; a failure ends the loop and is raised by FinalizeStatement.
    bool Step();
    // Runs a statement that returns no rows, then resets it.
    void ExecPrepared();
    void Reset();
    void FinalizeStatement();
    const std::vector<std::string>& ColumnNames() const { return ColumnNames_; }

    // Columns of the current row by index from 0. NULL reads as the empty text,
    // 0, false and date-time 0.
    std::string ColumnText(int index);
    int ColumnInt(int index);
    bool ColumnBool(int index);
    bool ColumnIsNull(int index);
    // The value as a whole number, read through 64 bits: an integer as it is,
    // a real without a fraction, a text of decimal digits with an optional
    // sign and blanks around; nullopt for anything else (NULL included).
    std::optional<std::int64_t> ColumnWholeNumber(int index);
    TDateTime ColumnDateTime(int index);
    // The date of a stored date-time, its time of day dropped.
    TDateTime ColumnDate(int index);

    // Position of the first column whose name equals Name, case ignored; -1 when
    // none, which then reads as NULL.
    int ColumnIndex(std::string_view name) const;
    std::string ColumnTextByName(std::string_view name) { return ColumnText(ColumnIndex(name)); }
    int ColumnIntByName(std::string_view name) { return ColumnInt(ColumnIndex(name)); }
    bool ColumnBoolByName(std::string_view name) { return ColumnBool(ColumnIndex(name)); }
    TDateTime ColumnDateTimeByName(std::string_view name) { return ColumnDateTime(ColumnIndex(name)); }

    // Parameters by index from 1, or by name without the colon (":HWADDR" in
    // the statement is bound as "HWADDR"). ParamIndex gives 0 for a name the
    // statement lacks, and binding index 0 raises "Unknown DB error (25)".
    int ParamIndex(std::string_view name) const;
    void BindInt(int index, int value);
    void BindBool(int index, bool value);
    // An empty text binds an empty text, not NULL.
    void BindText(int index, std::string_view value);
    void BindNull(int index);
    void BindDate(int index, TDateTime value);
    void BindDateTime(int index, TDateTime value);
    void BindIntByName(std::string_view name, int value) { BindInt(ParamIndex(name), value); }
    void BindBoolByName(std::string_view name, bool value) { BindBool(ParamIndex(name), value); }
    void BindTextByName(std::string_view name, std::string_view value) { BindText(ParamIndex(name), value); }
    void BindDateByName(std::string_view name, TDateTime value) { BindDate(ParamIndex(name), value); }
    void BindDateTimeByName(std::string_view name, TDateTime value) { BindDateTime(ParamIndex(name), value); }

    // Prepares SQL and finalizes the statement when the block ends: through
    // FinalizeStatement (raising a failure of the statement) on a normal exit,
    // quietly when an exception is already on its way, so that this one reaches
    // the caller.
    class TStatementScope {
    public:
        TStatementScope(TSQLiteDB& db, const std::string& sql);
        ~TStatementScope() noexcept(false);
        TStatementScope(const TStatementScope&) = delete;
        TStatementScope& operator=(const TStatementScope&) = delete;

    private:
        TSQLiteDB& Db_;
        int Exceptions_;
    };

    // Begins a transaction; Commit ends it. When the block is left without
    // Commit (an exception on its way), the transaction is rolled back and a
    // failure of the rollback is dropped in favour of the exception.
    class TTransactionScope {
    public:
        explicit TTransactionScope(TSQLiteDB& db);
        ~TTransactionScope();
        TTransactionScope(const TTransactionScope&) = delete;
        TTransactionScope& operator=(const TTransactionScope&) = delete;
        void Commit();

    private:
        TSQLiteDB& Db_;
        bool Open_ = true;
    };

protected:
    // Called first by every operation that touches the connection; nothing here.
    virtual void CheckAccess() {}
    // Creates or upgrades the tables; run once by Create after opening.
    virtual void InitSchema() = 0;

    // Told of every failure just before it is raised, with SQLite's result
    // code and message; nothing here. May reconnect; what it throws is dropped.
    virtual void Failing(int /*code*/, const std::string& /*message*/) {}
    // Closes the file (a statement left open is finalized) and goes on with an
    // empty database in memory, FileName ":memory:"; the schema is the caller's.
    void ReconnectInMemory();
    // True when SQLite could open the file for reading only.
    bool IsReadOnly() const;

    // Lets codes 0, 100 and 101 pass and raises any other.
    void Check(int code);
    [[noreturn]] void RaiseError(int code, const std::string& message);
    sqlite3* Handle() const { return Handle_; }

private:
    // Opens FileName (a file made private first) and registers the collations and functions.
    void Connect(const std::string& fileName);
    void FreeResultTable();
    void DiscardStatement() noexcept;

    char** ResultTable_ = nullptr;
    int ResultRows_ = 0;
    int ResultColumns_ = 0;
    sqlite3_stmt* Statement_ = nullptr;
    std::vector<std::string> ColumnNames_;
    sqlite3* Handle_ = nullptr;
    std::string FileName_;
};

// The wrapper for a database used from several threads: every operation
// demands that the calling thread holds the lock (Lock, re-entrant; Unlock as
// often). Lock and Unlock bracket the whole Prepare-to-FinalizeStatement
// sequence; TLockScope does both.
class TSQLiteDBEx : public TSQLiteDB {
public:
    TSQLiteDBEx(TCreateKey key, const std::string& fileName) : TSQLiteDB(key, fileName) {}

    void Lock();
    void Unlock();
    // Lock minus Unlock calls so far.
    int LockCount() const;

    class TLockScope {
    public:
        explicit TLockScope(TSQLiteDBEx& db) : Db_(db) { Db_.Lock(); }
        ~TLockScope() { Db_.Unlock(); }
        TLockScope(const TLockScope&) = delete;
        TLockScope& operator=(const TLockScope&) = delete;

    private:
        TSQLiteDBEx& Db_;
    };

protected:
    // "Database locking is not balanced" when Unlock was called more often than
    // Lock; "Database access requires locking" when the calling thread does not
    // hold the lock.
    void CheckAccess() override;

private:
    mutable std::mutex Mutex_;
    std::condition_variable Released_;
    std::thread::id Owner_;
    int OwnerDepth_ = 0;
    int LockCount_ = 0;
};

}
