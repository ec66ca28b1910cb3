#include "core/Database.h"

#include "base/Clock.h"
#include "base/OSUtil.h"
#include "base/PrivateFile.h"
#include "core/DeviceItem.h"
#include "core/ProcessWide.h"

#include <array>
#include <cstring>
#include <filesystem>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>

namespace corvane {

namespace {

constexpr const char* ProductName = "Corvane";
constexpr const char* MakerName = "Quillon";
constexpr const char* DatabaseFile = "Corvane.DB";

// SQLite's primary result codes for a file that is damaged.
constexpr int CorruptCode = 11;
constexpr int NotADatabaseCode = 26;
constexpr int ReadOnlyCode = 8;

// The schema, word for word as every version of the program has written it;
// older files are brought up to date by the upgrade steps below.
constexpr const char* CreateStatements[] = {
    "CREATE TABLE IF NOT EXISTS CONFIG (NAME NOT NULL PRIMARY KEY, VALUE)",
    "CREATE TABLE IF NOT EXISTS DEVICE (HWADDR CHAR(17) NOT NULL PRIMARY KEY, KNOWN BOOLEAN NOT NULL, "
    "INFO TEXT NOT NULL, LAST_SEEN DATETIME NOT NULL)",
    "CREATE TABLE IF NOT EXISTS PARTIAL (HWADDR CHAR(8) NOT NULL PRIMARY KEY, INFO TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS ACTIVITY (HWADDR CHAR(17) NOT NULL, DAY DATE NOT NULL, "
    "HOUR INTEGER NOT NULL CHECK (HOUR BETWEEN 0 AND 23), PRIMARY KEY(HWADDR, DAY, HOUR), "
    "FOREIGN KEY(HWADDR) REFERENCES DEVICE(HWADDR) ON UPDATE CASCADE ON DELETE CASCADE)",
};

// A file that exists and is not empty must start with SQLite's header before
// SQLite may open it read-write: SQLite would otherwise play back a stray
// journal into whatever the file holds. An empty file is an empty database.
// Anything but a regular file is refused here, before anything waits on it.
void CheckIsSQLiteFile(const std::string& fileName)
{
    const TFileDescriptor file = OpenRegularFile(fileName);
    if (!file)
        return; // created by the open
    static constexpr char Magic[] = "SQLite format 3"; // with its terminating zero: 16 bytes
    std::array<char, sizeof Magic> header{};
    const std::size_t got = ReadFile(file, header.data(), header.size());
    if (got == 0)
        return;
    if (got != header.size() || std::memcmp(header.data(), Magic, header.size()) != 0)
        throw std::runtime_error("the file is not an SQLite database");
}

}

std::unique_ptr<TDatabase> TDatabase::Open(const std::string& fileName)
{
    std::unique_ptr<TDatabase> db;
    std::string reason;
    try {
        const std::filesystem::path folder = std::filesystem::path(fileName).parent_path();
        if (!folder.empty())
            CreatePrivateFolders(folder.string());
        CheckIsSQLiteFile(fileName);
        db = Create<TDatabase>(fileName);
    } catch (const std::exception& e) {
        reason = fileName + ": " + e.what();
    }
    if (!db) {
        db = Create<TDatabase>(":memory:");
        db->FallbackReason_ = reason;
    }
    db->SetBusyTimeout(BusyTimeoutMs);
    return db;
}

void TDatabase::InitSchema()
{
    Exec("PRAGMA temp_store = 2");
    Exec("PRAGMA foreign_keys = ON");

    // Nothing may be written before the file is known to be a database of a
    // version this program can read and upgrade. Reading the version reads the
    // header; reading the schema table parses every stored definition.
    const int version = GetUserVersion();
    if (version > SchemaVersion)
        throw ESQLiteException("The database was written by a newer version of the program (schema version " +
                               std::to_string(version) + ")");
    if (version < 0)
        throw ESQLiteException("The database has an unknown schema version (" + std::to_string(version) + ")");
    Exec("SELECT COUNT(*) FROM sqlite_master");
    // Every page of every table and index, read only: a damaged page found
    // now leaves the file untouched, where a purge or a scan would write
    // over rows it never read. The page check does not compare an index with
    // its table, and a wrong index makes later writes wrong (a cascade deletes
    // the rows it names); that comparison runs beside it, on a connection of
    // its own, so that opening takes hardly longer.
    std::future<std::string> indexes;
    if (FileName() != ":memory:")
        indexes = std::async(std::launch::async, FindIndexMismatch, FileName());
    GetTable("PRAGMA quick_check");
    if (const std::string result = GetTableValue(1); result != "ok")
        throw ESQLiteException(SQLiteErrorText(CorruptCode) + ": " + result);
    if (const std::string mismatch = indexes.valid() ? indexes.get() : std::string(); !mismatch.empty())
        throw ESQLiteException(SQLiteErrorText(CorruptCode) + ": " + mismatch);
    // SQLite opens a file it may not write (its permissions, a read-only
    // mount) for reading; every later write would fail.
    if (IsReadOnly())
        throw ESQLiteException(SQLiteErrorText(ReadOnlyCode) + ": the file cannot be written");

    // One transaction: an upgrade that fails half-way leaves the file as it
    // was, instead of a column added under the old version number, which would
    // make every later opening fail on the repeated ALTER TABLE.
    TTransactionScope transaction(*this);
    for (const char* statement : CreateStatements)
        Exec(statement);
    if (GetUserVersion() == 0) {
        Exec("ALTER TABLE ACTIVITY ADD COLUMN IPADDR TEXT");
        SetUserVersion(1);
    }
    if (GetUserVersion() == 1) {
        Exec("ALTER TABLE DEVICE ADD COLUMN EMAILED BOOLEAN NOT NULL DEFAULT 0");
        SetUserVersion(2);
    }
    if (GetUserVersion() == 2) {
        Exec("ALTER TABLE DEVICE ADD COLUMN FIRST_SEEN DATETIME NOT NULL DEFAULT 0");
        Exec("UPDATE DEVICE SET FIRST_SEEN = COALESCE( (SELECT MIN(DATETIME(DAY, '+' || HOUR || ' HOURS')) "
             "FROM ACTIVITY WHERE ACTIVITY.HWADDR = DEVICE.HWADDR), LAST_SEEN)");
        SetUserVersion(3);
    }
    // Written even when current: the file is known to take a write (its
    // journal beside it included) before the program relies on it.
    SetUserVersion(SchemaVersion);
    transaction.Commit();

    // Only now: leaving WAL mode rewrites the file's header, and a file whose
    // upgrade failed must stay as it was.
    Exec("PRAGMA journal_mode = DELETE");
    Exec("PRAGMA synchronous = NORMAL");
    Watching_ = FileName() != ":memory:";
}

void TDatabase::Failing(int code, const std::string& message)
{
    // A file found damaged while the program runs is not written again: a
    // write could land on rows that were never read. Memory takes its place.
    if (!Watching_ || (code != CorruptCode && code != NotADatabaseCode))
        return;
    Watching_ = false;
    FallbackReason_ = FileName() + ": " + SQLiteErrorText(code) + (message.empty() ? "" : ": " + message);
    ReconnectInMemory();
    InitSchema();
    SetBusyTimeout(BusyTimeoutMs);
}

TSettingValue TDatabase::ReadValue(std::string_view name, const TSettingValue& defaultValue, std::int32_t min,
                                   std::int32_t max)
{
    TStatementScope statement(*this, "SELECT VALUE FROM CONFIG WHERE NAME = :NAME");
    BindTextByName("NAME", name);
    if (!Step())
        return defaultValue;
    switch (defaultValue.Kind()) {
    case TSettingValue::TKind::Text:
        return TSettingValue(ColumnTextByName("VALUE"));
    case TSettingValue::TKind::Ordinal: {
        const int column = ColumnIndex("VALUE");
        const std::optional<std::int64_t> value = ColumnWholeNumber(column);
        if (!value || *value < min || *value > max) {
            std::string stored = ColumnIsNull(column) ? "NULL" : ColumnText(column);
            if (stored.size() > 40)
                stored = stored.substr(0, 40) + "...";
            throw ESettingValue("the stored value \"" + stored + "\" is not a whole number from " +
                                std::to_string(min) + " to " + std::to_string(max));
        }
        return TSettingValue(static_cast<std::int32_t>(*value));
    }
    case TSettingValue::TKind::DateTime:
        return TSettingValue::FromDateTime(ColumnDateTimeByName("VALUE"));
    }
    return defaultValue;
}

void TDatabase::WriteValue(std::string_view name, const TSettingValue& value)
{
    TStatementScope statement(*this, "INSERT OR REPLACE INTO CONFIG VALUES (:NAME, :VALUE)");
    BindTextByName("NAME", name);
    switch (value.Kind()) {
    case TSettingValue::TKind::Text:
        BindTextByName("VALUE", value.AsText());
        break;
    case TSettingValue::TKind::Ordinal:
        BindIntByName("VALUE", value.AsInt());
        break;
    case TSettingValue::TKind::DateTime:
        BindDateTimeByName("VALUE", value.AsDateTime());
        break;
    }
    ExecPrepared();
}

void TDatabase::Purge(std::uint8_t retention)
{
    const TDateTimeParts today = DecodeDateTime(Today());
    TDateTime cutOff;
    switch (retention) {
    case 0:
        cutOff = today.Month == 1 ? EncodeDate(today.Year - 1, 12, 1) : EncodeDate(today.Year, today.Month - 1, 1);
        break;
    case 1:
        cutOff = EncodeDate(today.Year - 1, 1, 1);
        break;
    default:
        return;
    }

    // Dates and date-times sort correctly as text; a device last seen at any
    // time on the cut-off day sorts after the bare date and stays.
    int deleted = 0;
    {
        TStatementScope statement(*this, "DELETE FROM ACTIVITY WHERE DAY < :DAY");
        BindDateByName("DAY", cutOff);
        ExecPrepared();
        deleted += Changes();
    }
    {
        TStatementScope statement(*this, "DELETE FROM DEVICE WHERE LAST_SEEN < :LAST_SEEN");
        BindDateByName("LAST_SEEN", cutOff);
        ExecPrepared();
        deleted += Changes();
    }
    if (deleted > 0)
        Vacuum();
}

void TDatabase::SaveDevice(const TDeviceItem& item)
{
    TStatementScope statement(
        *this, "INSERT INTO DEVICE (HWADDR, KNOWN, EMAILED, INFO, LAST_SEEN, FIRST_SEEN) "
               "VALUES (:HWADDR, :KNOWN, :EMAILED, :INFO, :LAST_SEEN, :FIRST_SEEN) "
               "ON CONFLICT(HWADDR) DO UPDATE SET KNOWN = excluded.KNOWN, EMAILED = excluded.EMAILED, "
               "INFO = excluded.INFO, LAST_SEEN = excluded.LAST_SEEN");
    BindHWAddr("HWADDR", item.HWAddr);
    BindBoolByName("KNOWN", item.Known);
    BindTextByName("INFO", item.Info);
    BindBoolByName("EMAILED", item.Emailed);
    BindDateTimeByName("LAST_SEEN", item.LastSeen);
    BindDateTimeByName("FIRST_SEEN", item.FirstSeen);
    ExecPrepared();
}

void TDatabase::DeleteDevice(const THWAddr& hwAddr)
{
    TStatementScope statement(*this, "DELETE FROM DEVICE WHERE HWADDR = :HWADDR");
    BindHWAddr("HWADDR", hwAddr);
    ExecPrepared();
}

void TDatabase::AddActivity(const THWAddr& hwAddr, const TIPAddr& ip)
{
    // Day and hour from one reading of the clock, decoded together, so that a
    // call at midnight cannot pair one day with the other day's hour.
    const TDateTimeParts now = DecodeDateTime(Now());
    TStatementScope statement(*this, "INSERT OR IGNORE INTO ACTIVITY (HWADDR, DAY, HOUR, IPADDR) "
                                     "VALUES (:HWADDR, :DAY, :HOUR, :IPADDR)");
    BindDateByName("DAY", EncodeDate(now.Year, now.Month, now.Day));
    BindHWAddr("HWADDR", hwAddr);
    BindIntByName("HOUR", now.Hour);
    BindTextByName("IPADDR", ip.ToString());
    ExecPrepared();
}

void TDatabase::RecordSighting(const TDeviceItem& item, const TIPAddr& ip)
{
    TTransactionScope transaction(*this);
    SaveDevice(item);
    AddActivity(item.HWAddr, ip);
    transaction.Commit();
}

void TDatabase::BindHWAddr(std::string_view name, const THWAddr& hwAddr)
{
    BindTextByName(name, MACToStr(hwAddr, ':'));
}

THWAddr TDatabase::ColumnHWAddr(int index)
{
    return StrToMAC(ColumnText(index));
}

std::string DatabaseFileName()
{
    TOSUtil& os = OSServices();
    const std::string local = os.GetLocalAppDataDir() + "/" + ProductName + "/" + DatabaseFile;
    std::error_code ec;
    if (std::filesystem::exists(local, ec)) // follows symbolic links
        return local;
    return os.AppDataPath(MakerName, ProductName) + "/" + DatabaseFile;
}

TDatabase& Database()
{
    return TProcessWide<TDatabase>::Get([] { return TDatabase::Open(DatabaseFileName()); });
}

void OpenDatabase(const std::string& fileName)
{
    TProcessWide<TDatabase>::Replace([&] { return TDatabase::Open(fileName); });
}

void ReleaseDatabase()
{
    TProcessWide<TDatabase>::Release();
}

}
