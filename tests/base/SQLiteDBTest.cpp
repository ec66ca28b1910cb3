/*
 * Tests for TSQLiteDB and TSQLiteDBEx. Each database comes from TSQLiteDB::Create with a small
 * subclass whose InitSchema creates table T. The tests then drive statements through Exec,
 * GetTable, Prepare/Step/FinalizeStatement and the TStatementScope and TTransactionScope wrappers.
 * Most checks compare exact exception texts of the form "code text: SQLite's message", captured
 * through ErrorOf. The connection holds one current statement, and a new Prepare replaces it, so
 * each helper finishes its statement before the next one starts. The TSQLiteDBEx tests check that
 * every operation needs the recursive lock, held by the calling thread.
 */
#include "base/SQLiteDB.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

using namespace corvane;

namespace {

// IF NOT EXISTS lets a reopened file run the schema step again without failing. The UNIQUE on NAME
// makes a second Insert of the same name raise the constraint failure that several tests expect.
const char* const CreateTable =
    "CREATE TABLE IF NOT EXISTS T (ID INTEGER PRIMARY KEY, NAME TEXT UNIQUE, N INTEGER, D TEXT)";

// A database with one table, counting how often its schema step ran.
class TTestDb : public TSQLiteDB {
public:
    // With failSchema set, InitSchema runs a second CREATE that fails, which shows that a failure
    // in the schema step reaches the caller of Create.
    TTestDb(TCreateKey key, const std::string& fileName, bool failSchema = false)
        : TSQLiteDB(key, fileName), FailSchema_(failSchema)
    {
    }
    // Counts InitSchema calls; the first test expects exactly one per Create.
    int SchemaRuns = 0;

protected:
    void InitSchema() override
    {
        ++SchemaRuns;
        Exec(CreateTable);
        // This comes only after T exists, so the failing statement gives "table T already exists"
        // rather than a syntax error.
        if (FailSchema_)
            Exec("CREATE TABLE T (X)"); // exists already
    }

private:
    bool FailSchema_;
};

class TTestDbEx : public TSQLiteDBEx {
public:
    TTestDbEx(TCreateKey key, const std::string& fileName) : TSQLiteDBEx(key, fileName) {}

protected:
    void InitSchema() override
    {
        // The schema step takes the lock itself, because TSQLiteDBEx refuses Exec without it, even
        // inside InitSchema.
        TLockScope lock(*this);
        Exec(CreateTable);
    }
};

// Runs Fn and gives the message of the ESQLiteException it raises ("" when none).
template <typename Fn>
std::string ErrorOf(Fn fn)
{
    // Only ESQLiteException is caught; any other exception passes through and fails the test. A
    // return of "" means success, so EXPECT_NE against "" asserts that some failure happened.
    try {
        fn();
    } catch (const ESQLiteException& e) {
        return e.what();
    }
    return "";
}

void Insert(TSQLiteDB& db, const std::string& name, int n)
{
    // The scope prepares the statement and finishes it on exit. The by-name binds look up the
    // :NAME and :N parameters of this current statement.
    TSQLiteDB::TStatementScope st(db, "INSERT INTO T (NAME, N) VALUES (:NAME, :N)");
    db.BindTextByName("NAME", name);
    db.BindIntByName("N", n);
    db.ExecPrepared();
}

int CountRows(TSQLiteDB& db)
{
    db.GetTable("SELECT COUNT(*) FROM T");
    // Index 1 is the first data cell, because GetTable puts the header row first: cell 0 is the
    // column name and cell 1 is the count.
    return std::stoi(db.GetTableValue(1));
}

std::string QueryText(TSQLiteDB& db, const std::string& sql)
{
    TSQLiteDB::TStatementScope st(db, sql);
    // "<no row>" keeps a missing row apart from a row whose first column is empty text.
    return db.Step() ? db.ColumnText(0) : "<no row>";
}

class SQLiteDBOnFileAndMemory : public testing::TestWithParam<bool> {
protected:
    // With true, the database is a file in the temporary folder, and each call gives the same
    // path, so a reopen finds the same data. With false it is an in-memory database.
    std::string Name() { return GetParam() ? Dir / "test.db" : ":memory:"; }
    test::TTempDir Dir;
};

} // namespace

TEST_P(SQLiteDBOnFileAndMemory, OpensRunsTheSchemaStepAndStoresRows)
{
    auto db = TSQLiteDB::Create<TTestDb>(Name());
    EXPECT_EQ(db->SchemaRuns, 1);
    EXPECT_EQ(db->FileName(), Name());
    EXPECT_EQ(CountRows(*db), 0);
    Insert(*db, "a", 1);
    Insert(*db, "b", 2);
    db->Exec("UPDATE T SET N = N + 10");
    // The UPDATE touched both inserted rows.
    EXPECT_EQ(db->Changes(), 2);
    EXPECT_EQ(db->GetUserVersion(), 0);
    db->SetUserVersion(3);
    EXPECT_EQ(db->GetUserVersion(), 3);
    db->Vacuum();
    // Closing the connection drops an in-memory database, so the reopen check is only made for the
    // file.
    db.reset();
    if (GetParam()) {
        auto again = TSQLiteDB::Create<TTestDb>(Name());
        // The reopened file keeps both rows and the user version, and the schema step's IF NOT
        // EXISTS leaves the table alone.
        EXPECT_EQ(CountRows(*again), 2);
        EXPECT_EQ(again->GetUserVersion(), 3);
    }
}

// The test names end in File or Memory instead of the bare parameter value.
INSTANTIATE_TEST_SUITE_P(Both, SQLiteDBOnFileAndMemory, testing::Bool(),
                         [](const auto& info) { return info.param ? "File" : "Memory"; });

TEST(SQLiteDB, OpeningFailuresReachTheCaller)
{
    test::TTempDir dir;
    // The parent folders do not exist, and opening does not create them.
    EXPECT_EQ(ErrorOf([&] { TSQLiteDB::Create<TTestDb>(dir / "missing/folder/test.db"); }),
              "Unable to open the database file: unable to open database file");
    // true sets failSchema, so opening succeeds and the schema step then fails.
    EXPECT_EQ(ErrorOf([&] { TSQLiteDB::Create<TTestDb>(dir / "test.db", true); }),
              "SQL error or missing database: table T already exists");
}

TEST(SQLiteDB, ErrorTextsOfResultCodes)
{
    struct Case { int code; const char* text; };
    const Case cases[] = {
        {0, "Successful result"},
        {1, "SQL error or missing database"},
        {5, "The database file is locked"},
        {12, "(Internal Only) Table or record not found"},
        {19, "Abort due to constraint violation"},
        {21, "Library used incorrectly"},
        {23, "Authorization denied"},
        {24, "Unknown DB error (24)"},
        {25, "Unknown DB error (25)"},
        {100, "sqlite_step() has another row ready"},
        {101, "sqlite_step() has finished executing"},
        {-1, "Unknown DB error (-1)"},
        {2067, "Unknown DB error (2067)"},
    };
    // Codes with no entry in the table, negative ones included, fall back to "Unknown DB error
    // (n)" with the number kept.
    for (const Case& c : cases)
        EXPECT_EQ(SQLiteErrorText(c.code), c.text) << c.code;
}

TEST(SQLiteDB, FailuresCarryTheCodeTextAndSQLitesMessage)
{
    test::TTempDir dir;
    auto db = TSQLiteDB::Create<TTestDb>(dir / "test.db");
    Insert(*db, "a", 1);
    struct Case { const char* what; std::function<void()> fn; const char* message; };
    const Case cases[] = {
        {"syntax", [&] { db->Exec("SELEC 1"); }, "SQL error or missing database: near \"SELEC\": syntax error"},
        {"get_table", [&] { db->GetTable("SELECT * FROM NOPE"); }, "SQL error or missing database: no such table: NOPE"},
        {"prepare", [&] { db->Prepare("SELECT NOPE FROM T"); }, "SQL error or missing database: no such column: NOPE"},
        {"unique", [&] { Insert(*db, "a", 2); }, "Abort due to constraint violation: UNIQUE constraint failed: T.NAME"},
        {"missing parameter", [&] {
             TSQLiteDB::TStatementScope st(*db, "INSERT INTO T (NAME) VALUES (:NAME)");
             // "NAMES" is not a parameter of the statement, so binding it fails with the range
             // error shown below.
             db->BindTextByName("NAMES", "x");
         },
         "Unknown DB error (25): column index out of range"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ErrorOf(c.fn), c.message) << c.what;
        // Nothing is left behind: the next statement works.
        EXPECT_EQ(QueryText(*db, "SELECT COUNT(*) FROM T"), "1") << c.what;
        // A failure leaves no statement open on the connection.
        EXPECT_TRUE(db->ColumnNames().empty());
    }

    // A second connection finds the file locked.
    auto other = TSQLiteDB::Create<TTestDb>(dir / "test.db");
    // A timeout of 0 makes the locked insert fail at once instead of retrying.
    other->SetBusyTimeout(0);
    // The exclusive transaction holds the file until COMMIT, so the other connection cannot write.
    db->Exec("BEGIN EXCLUSIVE");
    EXPECT_EQ(ErrorOf([&] { other->Exec("INSERT INTO T (NAME) VALUES ('b')"); }),
              "The database file is locked: database is locked");
    db->Exec("COMMIT");
    // After the commit the same insert succeeds, and the first connection counts both rows.
    other->Exec("INSERT INTO T (NAME) VALUES ('b')");
    EXPECT_EQ(CountRows(*db), 2);
}

TEST(SQLiteDB, NamedParametersAndColumnsByName)
{
    auto db = TSQLiteDB::Create<TTestDb>(":memory:");
    {
        TSQLiteDB::TStatementScope st(*db, "INSERT INTO T (NAME, N, D) VALUES (:NAME, :N, :D)");
        // Parameters are numbered from 1 in statement order, and an unknown name gives 0.
        EXPECT_EQ(db->ParamIndex("NAME"), 1);
        EXPECT_EQ(db->ParamIndex("D"), 3);
        EXPECT_EQ(db->ParamIndex("NOPE"), 0);
        db->BindTextByName("NAME", "");       // empty text, not NULL
        db->BindBoolByName("N", true);
        // The 600 ms are not stored: the text read back below ends at the seconds.
        db->BindDateTimeByName("D", EncodeDateTime(2024, 3, 5, 7, 8, 9, 600));
        db->ExecPrepared();
        db->BindTextByName("NAME", "second"); // the statement is reset: bind and run again
        db->BindIntByName("N", -7);
        // By index: D is the third parameter, so the second row stores NULL for D.
        db->BindNull(3);
        db->ExecPrepared();
    }
    // The empty name was stored as text, so no row has a NULL name.
    EXPECT_EQ(QueryText(*db, "SELECT COUNT(*) FROM T WHERE NAME IS NULL"), "0");
    EXPECT_EQ(QueryText(*db, "SELECT D FROM T WHERE NAME = ''"), "2024-03-05 07:08:09");

    TSQLiteDB::TStatementScope st(*db, "SELECT NAME AS HWADDR, N, D, NULL AS EMPTYCOL FROM T ORDER BY ID");
    // ColumnNames reports the aliases, not the source column names.
    EXPECT_EQ(db->ColumnNames(), (std::vector<std::string>{"HWADDR", "N", "D", "EMPTYCOL"}));
    ASSERT_TRUE(db->Step());
    // Lookup by name ignores case: "hwaddr" finds the HWADDR column.
    EXPECT_EQ(db->ColumnTextByName("hwaddr"), "");
    EXPECT_FALSE(db->ColumnIsNull(0));
    EXPECT_EQ(db->ColumnIntByName("n"), 1);
    EXPECT_TRUE(db->ColumnBoolByName("N"));
    // Compared without milliseconds, since the stored text keeps only whole seconds.
    EXPECT_DOUBLE_EQ(db->ColumnDateTimeByName("d"), EncodeDateTime(2024, 3, 5, 7, 8, 9));
    // ColumnDate drops the time of day from the same text.
    EXPECT_DOUBLE_EQ(db->ColumnDate(2), EncodeDate(2024, 3, 5));
    // NULL and a column the statement lacks read alike.
    for (const char* name : {"EMPTYCOL", "MISSING"}) {
        EXPECT_EQ(db->ColumnTextByName(name), "") << name;
        EXPECT_EQ(db->ColumnIntByName(name), 0) << name;
        EXPECT_FALSE(db->ColumnBoolByName(name)) << name;
        EXPECT_EQ(db->ColumnDateTimeByName(name), 0) << name;
    }
    EXPECT_TRUE(db->ColumnIsNull(3));
    ASSERT_TRUE(db->Step());
    EXPECT_EQ(db->ColumnTextByName("HWADDR"), "second");
    EXPECT_EQ(db->ColumnIntByName("N"), -7);
    EXPECT_TRUE(db->ColumnIsNull(2));
    // ColumnDate of a NULL gives 0, the same as an invalid text.
    EXPECT_EQ(db->ColumnDate(2), 0);
    EXPECT_FALSE(db->Step());
}

TEST(SQLiteDB, DateTexts)
{
    struct Case { const char* text; TDateTime value; };
    const Case cases[] = {
        {"2024-03-05 07:08:09", EncodeDateTime(2024, 3, 5, 7, 8, 9)},
        {"2024-03-05", EncodeDate(2024, 3, 5)},
        {"2024-03-05T07:08:09", EncodeDateTime(2024, 3, 5, 7, 8, 9)}, // separators not looked at
        {"2024/03/05 07/08/09", EncodeDateTime(2024, 3, 5, 7, 8, 9)},
        {"2024-02-29 23:59:59", EncodeDateTime(2024, 2, 29, 23, 59, 59)},
        {"1899-12-30 00:00:00", 0},
        {"2024-13-05", 0},
        {"2023-02-29", 0},
        {"2024-03-05 24:00:00", 0},
        {"2024-03-05 07:60:00", 0},
        {"2024-03-05 07:08:xx", 0},
        {"2024-03-05 -1:08:09", 0},
        {"0000-01-01", 0},
        {"2024-03-05 07:08", 0},
        {"0", 0},
        {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(TextToDateTime(c.text), c.value) << '"' << c.text << '"';

    // 999 ms are cut off, not rounded up to the next second.
    EXPECT_EQ(DateTimeToText(EncodeDateTime(2024, 3, 5, 7, 8, 9, 999), true), "2024-03-05 07:08:09");
    // false writes the date only, so 23:59:59 is not carried into the next day.
    EXPECT_EQ(DateTimeToText(EncodeDateTime(2024, 3, 5, 23, 59, 59), false), "2024-03-05");
    // 0 maps to "1899-12-30 00:00:00", which TextToDateTime reads back as 0.
    EXPECT_EQ(DateTimeToText(0, true), "1899-12-30 00:00:00");

    auto db = TSQLiteDB::Create<TTestDb>(":memory:");
    {
        TSQLiteDB::TStatementScope st(*db, "INSERT INTO T (NAME, D) VALUES (:NAME, :D)");
        db->BindTextByName("NAME", "date");
        // BindDateByName stores only the date part; the query below reads "2024-03-05".
        db->BindDateByName("D", EncodeDateTime(2024, 3, 5, 23, 59, 59));
        db->ExecPrepared();
        db->BindTextByName("NAME", "zero");
        // 0 is stored as its text, not as NULL.
        db->BindDateTimeByName("D", 0);
        db->ExecPrepared();
        db->BindTextByName("NAME", "late");
        // Bound by index: D is the second parameter of this statement.
        db->BindText(2, "2024-03-05 23:59:59");
        db->ExecPrepared();
    }
    EXPECT_EQ(QueryText(*db, "SELECT D FROM T WHERE NAME = 'date'"), "2024-03-05");
    EXPECT_EQ(QueryText(*db, "SELECT D FROM T WHERE NAME = 'zero'"), "1899-12-30 00:00:00");
    TSQLiteDB::TStatementScope st(*db, "SELECT D FROM T WHERE NAME = 'late'");
    ASSERT_TRUE(db->Step());
    // ColumnDate of a full date-and-time text returns midnight of that day.
    EXPECT_DOUBLE_EQ(db->ColumnDate(0), EncodeDate(2024, 3, 5));
}

TEST(SQLiteDB, GetTableReadsCellsRowByRow)
{
    auto db = TSQLiteDB::Create<TTestDb>(":memory:");
    Insert(*db, "a", 1);
    db->Exec("INSERT INTO T (NAME, N) VALUES ('b', NULL)");
    db->GetTable("SELECT NAME, N FROM T ORDER BY NAME");
    // The header row comes first, then the rows in order, and a NULL cell reads as "".
    const char* expected[] = {"NAME", "N", "a", "1", "b", ""};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(db->GetTableValue(i), expected[i]) << i;
    EXPECT_THROW(db->GetTableValue(6), std::out_of_range);
    EXPECT_THROW(db->GetTableValue(-1), std::out_of_range);
    EXPECT_ANY_THROW(db->GetTable("SELECT NOPE"));
    // A failed GetTable also drops the table of the earlier query.
    EXPECT_THROW(db->GetTableValue(0), std::out_of_range); // the failed query left no table
}

TEST(SQLiteDB, FailedStepEndsTheLoopAndFinalizeRaisesIt)
{
    auto db = TSQLiteDB::Create<TTestDb>(":memory:");
    // abs() of the smallest integer fails on the third row only.
    const std::string sql = "SELECT abs(column1) FROM (VALUES (1), (2), (-9223372036854775808), (4))";
    db->Prepare(sql);
    int rows = 0;
    // Step returns false both at the end and on an error, so the loop cannot tell the two apart;
    // the error only surfaces in FinalizeStatement.
    while (db->Step())
        ++rows;
    // Rows 1 and 2 pass before abs() fails on the third value.
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(ErrorOf([&] { db->FinalizeStatement(); }), "SQL error or missing database: integer overflow");
    // The statement is gone even though finalizing threw.
    EXPECT_TRUE(db->ColumnNames().empty());

    // The scope raises it the same way on a normal exit...
    EXPECT_EQ(ErrorOf([&] {
                  TSQLiteDB::TStatementScope st(*db, sql);
                  while (db->Step()) {
                  }
              }),
              "SQL error or missing database: integer overflow");
    // ...and lets an exception already on its way through unchanged.
    try {
        TSQLiteDB::TStatementScope st(*db, sql);
        while (db->Step()) {
        }
        // The scope does not raise its own error while this exception unwinds the stack, so the
        // caller's exception arrives unchanged.
        throw std::runtime_error("caller's own failure");
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "caller's own failure");
    }
    // After all three failures the connection still runs statements.
    EXPECT_EQ(QueryText(*db, "SELECT 42"), "42");
}

TEST(SQLiteDB, PrepareReplacesAStatementLeftOpen)
{
    auto db = TSQLiteDB::Create<TTestDb>(":memory:");
    db->Prepare("SELECT 1 AS A, 2 AS B");
    // The open statement is replaced without a FinalizeStatement call, as the single column B
    // shows.
    db->Prepare("SELECT 3 AS B");
    EXPECT_EQ(db->ColumnNames(), std::vector<std::string>{"B"});
    ASSERT_TRUE(db->Step());
    EXPECT_EQ(db->ColumnIntByName("B"), 3);
    db->FinalizeStatement();
    EXPECT_ANY_THROW(db->Prepare("SELEC"));
    EXPECT_TRUE(db->ColumnNames().empty());
    // After a failed Prepare there is no statement, so Step just returns false.
    EXPECT_FALSE(db->Step()); // no statement: no row, no crash
}

TEST(SQLiteDB, TransactionsRollBackOnFailure)
{
    test::TTempDir dir;
    auto db = TSQLiteDB::Create<TTestDb>(dir / "test.db");
    Insert(*db, "kept", 1);
    // The second insert breaks the UNIQUE constraint: the first is undone with it.
    EXPECT_NE(ErrorOf([&] {
                  // Leaving the scope without Commit, here through the exception, rolls back the
                  // whole transaction.
                  TSQLiteDB::TTransactionScope transaction(*db);
                  Insert(*db, "new", 2);
                  Insert(*db, "kept", 3);
                  transaction.Commit();
              }),
              "");
    // Only "kept" remains, because "new" was undone together with the failed insert.
    EXPECT_EQ(CountRows(*db), 1);
    // The plain operations, as callers use them.
    db->BeginTransaction();
    Insert(*db, "x", 4);
    db->Rollback();
    EXPECT_EQ(CountRows(*db), 1);
    {
        TSQLiteDB::TTransactionScope transaction(*db);
        Insert(*db, "new", 2);
        transaction.Commit();
    }
    // A second connection sees both committed rows, "kept" and "new".
    auto other = TSQLiteDB::Create<TTestDb>(dir / "test.db");
    EXPECT_EQ(CountRows(*other), 2);
}

TEST(SQLiteDB, CollationsAndCaseFunctionsFollowUnicode)
{
    auto db = TSQLiteDB::Create<TTestDb>(":memory:");
    struct Case { const char* sql; const char* result; };
    const Case cases[] = {
        {"SELECT uupper('\xC3\xA9" "cole \xD0\xB6\xD1\x83\xD0\xBA \xCF\x83')", "\xC3\x89" "COLE \xD0\x96\xD0\xA3\xD0\x9A \xCE\xA3"},
        {"SELECT ulower('\xC3\x89" "COLE \xD0\x96\xD0\xA3\xD0\x9A \xCE\xA3')", "\xC3\xA9" "cole \xD0\xB6\xD1\x83\xD0\xBA \xCF\x83"},
        {"SELECT uupper(NULL) IS NULL", "0"},
        {"SELECT uupper(NULL)", ""},
        {"SELECT ulower(12)", "12"},
        {"SELECT '\xC3\x89" "cole' = '\xC3\xA9" "COLE' COLLATE USERNOCASE", "1"},
        {"SELECT '\xCE\xA3' = '\xCF\x82' COLLATE USERNOCASE", "1"}, // capital and final sigma
        {"SELECT '\xC3\x89" "cole' = '\xC3\xA9" "cole' COLLATE USER", "0"},
        {"SELECT 'abc' = 'abc' COLLATE USER", "1"},
        {"SELECT 'a' < 'b' COLLATE USER", "1"},
        {"SELECT 'A' = 'a' COLLATE USERNOCASE", "1"},
        {"SELECT 'a' = 'b' COLLATE USERNOCASE", "0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QueryText(*db, c.sql), c.result) << c.sql;

    // Because the UNIQUE column uses USERNOCASE, two texts that differ only in case collide.
    db->Exec("CREATE TABLE W (S TEXT COLLATE USERNOCASE UNIQUE)");
    db->Exec("INSERT INTO W VALUES ('\xD0\x96\xD1\x83\xD0\xBA')");
    EXPECT_EQ(ErrorOf([&] { db->Exec("INSERT INTO W VALUES ('\xD0\xB6\xD0\xA3\xD0\x9A')"); }),
              "Abort due to constraint violation: UNIQUE constraint failed: W.S");
}

TEST(SQLiteDBEx, EveryOperationNeedsTheLock)
{
    test::TTempDir dir;
    auto db = TSQLiteDB::Create<TTestDbEx>(dir / "ex.db");
    // Without the lock, every operation is refused before reaching SQLite.
    EXPECT_EQ(ErrorOf([&] { db->Exec("INSERT INTO T (NAME) VALUES ('x')"); }), "Database access requires locking");
    EXPECT_EQ(ErrorOf([&] { db->Prepare("SELECT 1"); }), "Database access requires locking");

    db->Lock();
    db->Lock();
    // The lock is recursive, and LockCount reports how deep it is held.
    EXPECT_EQ(db->LockCount(), 2);
    EXPECT_EQ(CountRows(*db), 0); // the refused insert left nothing
    // Another thread that does not hold the lock is refused, not let through.
    std::string otherThread = std::async(std::launch::async, [&] {
                                  // Holding the lock on the main thread does not let another
                                  // thread through: access is checked against the thread that owns
                                  // it.
                                  return ErrorOf([&] { db->Exec("INSERT INTO T (NAME) VALUES ('y')"); });
                              }).get();
    EXPECT_EQ(otherThread, "Database access requires locking");
    db->Unlock();
    db->Unlock();
    EXPECT_EQ(db->LockCount(), 0);
    // The section is free: another thread gets it.
    auto locked = std::async(std::launch::async, [&] {
        TSQLiteDBEx::TLockScope lock(*db);
        return CountRows(*db);
    });
    // The bounded wait turns a lock left held by mistake into a failure instead of a hang.
    ASSERT_EQ(locked.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(locked.get(), 0);

    // One Unlock too many drives the count to -1. Operations then fail as "not balanced". One Lock
    // brings the count back to 0, where access still needs the lock, and a second Lock brings it
    // to 1, where access works.
    db->Unlock();
    EXPECT_EQ(db->LockCount(), -1);
    EXPECT_EQ(ErrorOf([&] { db->Exec("SELECT 1"); }), "Database locking is not balanced");
    db->Lock();
    EXPECT_EQ(ErrorOf([&] { db->Exec("SELECT 1"); }), "Database access requires locking");
    db->Lock();
    EXPECT_EQ(ErrorOf([&] { db->Exec("SELECT 1"); }), "");
    db->Unlock();
    db->Unlock();
}

TEST(SQLiteDBEx, ThreadsTakeTurns)
{
    auto db = TSQLiteDB::Create<TTestDbEx>(":memory:");
    // Six threads insert 150 rows each, with each insert and its read-back done under one lock.
    constexpr int Threads = 6, PerThread = 150;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < PerThread; ++i) {
                try {
                    TSQLiteDBEx::TLockScope lock(*db);
                    Insert(*db, std::to_string(t) + "-" + std::to_string(i), i);
                    // Reading back inside the same lock sees this thread's own statement.
                    TSQLiteDB::TStatementScope st(*db, "SELECT N FROM T WHERE NAME = :NAME");
                    db->BindTextByName("NAME", std::to_string(t) + "-" + std::to_string(i));
                    // A statement from another thread replacing this one between the insert and
                    // the read would show up here.
                    if (!db->Step() || db->ColumnIntByName("N") != i)
                        ++failures;
                } catch (const std::exception& e) {
                    ADD_FAILURE() << e.what();
                    ++failures;
                }
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(failures, 0);
    // Every TLockScope released its lock.
    EXPECT_EQ(db->LockCount(), 0);
    // The final count also needs the lock.
    TSQLiteDBEx::TLockScope lock(*db);
    EXPECT_EQ(CountRows(*db), Threads * PerThread);
}
