#pragma once
#include "base/SQLiteDB.h"
#include "core/Database.h"
#include "core/DeviceDict.h"
#include "core/PartialList.h"

#include "tests/base/EnvGuard.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace corvane::test {

// A connection that leaves the file as it is: no schema step. For building
// old files and for looking at what the program wrote.
class TRawDb : public TSQLiteDB {
public:
    TRawDb(TCreateKey key, const std::string& fileName) : TSQLiteDB(key, fileName) {}
    static std::unique_ptr<TRawDb> Open(const std::string& fileName) { return Create<TRawDb>(fileName); }

protected:
    void InitSchema() override {}
};

// Every row of Sql, its cells joined by "|" (NULL as "<null>").
inline std::vector<std::string> Rows(TSQLiteDB& db, const std::string& sql)
{
    std::vector<std::string> rows;
    TSQLiteDB::TStatementScope statement(db, sql);
    while (db.Step()) {
        std::string row;
        for (int i = 0; i < static_cast<int>(db.ColumnNames().size()); ++i)
            row += (i ? "|" : "") + (db.ColumnIsNull(i) ? std::string("<null>") : db.ColumnText(i));
        rows.push_back(row);
    }
    return rows;
}

// The first cell of Sql's first row.
inline std::string Value(TSQLiteDB& db, const std::string& sql)
{
    const std::vector<std::string> rows = Rows(db, sql);
    return rows.empty() ? std::string("<no row>") : rows.front().substr(0, rows.front().find('|'));
}

inline std::string ReadBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

inline THWAddr Mac(const char* text)
{
    return StrToMAC(text);
}

// Each test starts without process-wide storage objects, with the per-user
// data folders inside its own temporary folder, and ends by releasing them.
class TStorageTest : public ::testing::Test {
protected:
    TStorageTest()
    {
        Env_.Set("XDG_DATA_HOME", Dir / "data");
        Env_.Set("XDG_STATE_HOME", Dir / "state");
        ReleaseAll();
    }
    ~TStorageTest() override { ReleaseAll(); }

    static void ReleaseAll()
    {
        ReleasePartialList();
        ReleaseDeviceList();
        ReleaseDatabase();
    }

    std::string RoamingFile() const { return Dir / "data/Quillon/Corvane/Corvane.DB"; }
    std::string LocalFile() const { return Dir / "state/Corvane/Corvane.DB"; }
    // The process-wide database, opened on a file of the temporary folder.
    TDatabase& OpenAt(const std::string& name)
    {
        OpenDatabase(Dir / name);
        return Database();
    }

    TTempDir Dir;

private:
    TEnvGuard Env_;
};

}
