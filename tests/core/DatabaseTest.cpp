#include "core/Database.h"

#include "base/Clock.h"
#include "core/DeviceItem.h"
#include "tests/core/StorageTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace corvane;
using namespace corvane::test;

namespace {

// The four tables as an older version of the program left them at
// user_version Version (0 to 2), with two devices and their activity: the
// first seen at three hours, the second never.
void WriteOldFile(const std::string& path, int version)
{
    // A raw connection skips the program's schema creation and upgrade, so every table below is
    // exactly as an older program made it.
    auto db = TRawDb::Open(path);
    db->Exec("CREATE TABLE CONFIG (NAME NOT NULL PRIMARY KEY, VALUE)");
    // This is DEVICE as version 0 had it, with neither EMAILED nor FIRST_SEEN; the later columns
    // are added only by the steps below or by the upgrade under test.
    db->Exec("CREATE TABLE DEVICE (HWADDR CHAR(17) NOT NULL PRIMARY KEY, KNOWN BOOLEAN NOT NULL, "
             "INFO TEXT NOT NULL, LAST_SEEN DATETIME NOT NULL)");
    db->Exec("CREATE TABLE PARTIAL (HWADDR CHAR(8) NOT NULL PRIMARY KEY, INFO TEXT NOT NULL)");
    db->Exec("CREATE TABLE ACTIVITY (HWADDR CHAR(17) NOT NULL, DAY DATE NOT NULL, "
             "HOUR INTEGER NOT NULL CHECK (HOUR BETWEEN 0 AND 23), PRIMARY KEY(HWADDR, DAY, HOUR), "
             "FOREIGN KEY(HWADDR) REFERENCES DEVICE(HWADDR) ON UPDATE CASCADE ON DELETE CASCADE)");
    // Version 1 adds IPADDR to ACTIVITY and version 2 adds EMAILED to DEVICE, so a file at version
    // N has every column up to N.
    if (version >= 1)
        db->Exec("ALTER TABLE ACTIVITY ADD COLUMN IPADDR TEXT");
    if (version >= 2)
        db->Exec("ALTER TABLE DEVICE ADD COLUMN EMAILED BOOLEAN NOT NULL DEFAULT 0");
    db->Exec("INSERT INTO CONFIG VALUES ('GenIfName', 'eth0')");
    db->Exec("INSERT INTO DEVICE (HWADDR, KNOWN, INFO, LAST_SEEN) VALUES "
             "('00:1A:2B:00:00:01', 1, 'printer', '2024-03-06 10:00:00'), "
             "('00:1A:2B:00:00:02', 0, '', '2024-03-01 12:34:56')");
    // Only device 01 gets activity; its earliest row is 2024-03-04 at hour 23, which the upgrade
    // test expects as FIRST_SEEN 2024-03-04 23:00:00. Device 02 has none and must take its
    // LAST_SEEN instead.
    db->Exec("INSERT INTO ACTIVITY (HWADDR, DAY, HOUR) VALUES ('00:1A:2B:00:00:01', '2024-03-05', 7), "
             "('00:1A:2B:00:00:01', '2024-03-04', 23), ('00:1A:2B:00:00:01', '2024-03-06', 10)");
    // The version is set after all rows are in, so the upgrade starts from exactly this step.
    db->SetUserVersion(version);
}

TEST_F(TStorageTest, FirstStartCreatesTheFileUnderTheRoamingFolderAtTheCurrentVersion)
{
    TDatabase& db = Database();
    EXPECT_FALSE(db.IsFallback());
    EXPECT_EQ(db.FallbackReason(), "");
    // No local file exists yet, so the roaming path is the one chosen and created.
    EXPECT_EQ(db.FileName(), RoamingFile());
    EXPECT_TRUE(std::filesystem::is_regular_file(RoamingFile()));
    EXPECT_FALSE(std::filesystem::exists(LocalFile()));

    // Ordering by rowid lists sqlite_master entries in the order the tables were created.
    EXPECT_EQ(Rows(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid"),
              (std::vector<std::string>{"CONFIG", "DEVICE", "PARTIAL", "ACTIVITY"}));
    EXPECT_EQ(Rows(db, "SELECT name FROM pragma_table_info('DEVICE')"),
              (std::vector<std::string>{"HWADDR", "KNOWN", "INFO", "LAST_SEEN", "EMAILED", "FIRST_SEEN"}));
    EXPECT_EQ(Rows(db, "SELECT name FROM pragma_table_info('ACTIVITY')"),
              (std::vector<std::string>{"HWADDR", "DAY", "HOUR", "IPADDR"}));
    EXPECT_EQ(db.GetUserVersion(), 3);
    // These are SQLite's reported values: a 60 ms busy timeout, enforced foreign keys, a rollback
    // journal deleted after each commit, synchronous NORMAL (1) and temporary storage in memory
    // (2).
    EXPECT_EQ(Value(db, "PRAGMA busy_timeout"), "60");
    EXPECT_EQ(Value(db, "PRAGMA foreign_keys"), "1");
    EXPECT_EQ(Value(db, "PRAGMA journal_mode"), "delete");
    EXPECT_EQ(Value(db, "PRAGMA synchronous"), "1");
    EXPECT_EQ(Value(db, "PRAGMA temp_store"), "2");

    // Later calls keep the instance; after a release the same file opens again.
    EXPECT_EQ(&Database(), &db);
    db.WriteValue("GenIfName", "eth1");
    // After the release, the next Database() call opens the file again, so reading eth1 back
    // proves the write reached the file and not only the old instance.
    ReleaseDatabase();
    EXPECT_EQ(Database().FileName(), RoamingFile());
    EXPECT_EQ(Database().ReadValue("GenIfName", "").AsText(), "eth1");
}

TEST_F(TStorageTest, AFileInTheLocalFolderWinsOverTheRoamingOne)
{
    // Each connection is closed at the end of its loop pass, before Database() opens anything, so
    // both files exist on disk with their own Where value.
    for (const auto& [path, name] : {std::pair{RoamingFile(), "roaming"}, std::pair{LocalFile(), "local"}}) {
        auto db = TDatabase::Open(path);
        db->WriteValue("Where", name);
    }
    // The local file is chosen whenever it exists, even with a roaming file present.
    EXPECT_EQ(DatabaseFileName(), LocalFile());
    EXPECT_EQ(Database().FileName(), LocalFile());
    EXPECT_EQ(Database().ReadValue("Where", "").AsText(), "local");

    // A symbolic link there still chooses the place, but is not followed:
    // the program runs on memory and says why.
    ReleaseDatabase();
    const std::string elsewhere = Dir / "elsewhere.DB";
    // The link target is the real database that was just written, so the fallback below comes from
    // refusing the link itself and not from a bad target.
    std::filesystem::rename(LocalFile(), elsewhere);
    std::filesystem::create_symlink(elsewhere, LocalFile());
    EXPECT_EQ(DatabaseFileName(), LocalFile());
    EXPECT_TRUE(Database().IsFallback());
    // The reason is the path, a colon and the cause, with nothing else around it.
    EXPECT_EQ(Database().FallbackReason(), LocalFile() + ": the path is a symbolic link, not a regular file");
}

TEST_F(TStorageTest, OlderFilesUpgradeWithFirstSeenFromTheEarliestActivity)
{
    for (int version = 0; version <= 2; ++version) {
        SCOPED_TRACE("from user_version " + std::to_string(version));
        const std::string path = Dir / ("v" + std::to_string(version) + ".DB");
        WriteOldFile(path, version);

        auto db = TDatabase::Open(path);
        ASSERT_FALSE(db->IsFallback()) << db->FallbackReason();
        // Every starting version ends at 3, so the upgrade steps run in sequence from wherever the
        // file stood.
        EXPECT_EQ(db->GetUserVersion(), 3);
        EXPECT_EQ(Rows(*db, "SELECT HWADDR, KNOWN, INFO, LAST_SEEN, EMAILED, FIRST_SEEN FROM DEVICE ORDER BY HWADDR"),
                  (std::vector<std::string>{"00:1A:2B:00:00:01|1|printer|2024-03-06 10:00:00|0|2024-03-04 23:00:00",
                                            "00:1A:2B:00:00:02|0||2024-03-01 12:34:56|0|2024-03-01 12:34:56"}));
        // The old activity rows have no address; from version 0 the upgrade adds IPADDR as NULL,
        // and the version 1 and 2 files already had it NULL.
        EXPECT_EQ(Value(*db, "SELECT COUNT(*) FROM ACTIVITY WHERE IPADDR IS NULL"), "3");
        EXPECT_EQ(db->ReadValue("GenIfName", "").AsText(), "eth0");

        // The store reads the upgraded times as date-times.
        OpenDatabase(path);
        db.reset();
        DeviceList().LoadFromDatabase();
        const TDeviceItem* item = DeviceList().TryGetValue(Mac("00:1A:2B:00:00:01"));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->FirstSeen, EncodeDateTime(2024, 3, 4, 23, 0, 0));
        // The instance is dropped so the next version's file is opened fresh.
        ReleaseAll();
    }
}

// Version 1 whose DEVICE already has FIRST_SEEN: the step to 2 succeeds, the
// step to 3 fails, and the first must be undone.
std::unique_ptr<TRawDb> WriteLastStepFails(const std::string& path)
{
    // At version 1 the step to 2 (EMAILED) works, but FIRST_SEEN added by hand makes the step to 3
    // fail with a duplicate column. The raw connection is returned so a caller can change the file
    // further.
    WriteOldFile(path, 1);
    auto raw = TRawDb::Open(path);
    raw->Exec("ALTER TABLE DEVICE ADD COLUMN FIRST_SEEN DATETIME NOT NULL DEFAULT 0");
    return raw;
}

struct TUnusableFile {
    const char* Name;
    // This is relative to the fixture folder and may name folders that do not exist.
    const char* File; // in the temporary folder
    std::function<void(const std::string& path)> Make;
    // The test checks that this text appears within FallbackReason, so it may be any part of it.
    const char* Reason; // part of FallbackReason
};

const TUnusableFile UnusableFiles[] = {
    {"not a database", "text.DB", [](const std::string& path) { WriteBytes(path, std::string(3000, 'x')); },
     "not an SQLite database"},
    {"a few bytes", "short.DB", [](const std::string& path) { WriteBytes(path, "SQLite"); }, "not an SQLite database"},
    {"not a database, beside the journal of an interrupted transaction", "stray.DB",
     [](const std::string& path) {
         // SQLite would play such a journal back into whatever the file holds.
         const std::string source = path + ".source";
         // This builds a hot journal. 500 rows of 1000-byte blobs are written, and a two-page
         // cache forces the update to write pages to the file before commit. The journal is copied
         // while the transaction is still open and then rolled back. The target becomes 20000 'x'
         // bytes, so opening must not play that journal back into it.
         auto raw = TRawDb::Open(source);
         raw->Exec("CREATE TABLE T (X)");
         raw->Exec("INSERT INTO T SELECT zeroblob(1000) FROM (WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL "
                   "SELECT I + 1 FROM N WHERE I < 500) SELECT I FROM N)");
         raw->Exec("PRAGMA cache_size = 2"); // the update spills: a synced journal, pages written
         raw->BeginTransaction();
         raw->Exec("UPDATE T SET X = zeroblob(900)");
         std::filesystem::copy_file(source + "-journal", path + "-journal");
         raw->Rollback();
         WriteBytes(path, std::string(20000, 'x'));
     },
     "not an SQLite database"},
    {"written by a newer version", "newer.DB", [](const std::string& path) { TDatabase::Open(path)->SetUserVersion(4); },
     "newer version"},
    {"broken schema", "broken.DB",
     [](const std::string& path) {
         // The current schema is created first and its connection closed, so the raw edit below is
         // the only change.
         TDatabase::Open(path).reset();
         auto raw = TRawDb::Open(path);
         // writable_schema lets sqlite_master be edited directly. The truncated CREATE TABLE text
         // can no longer be parsed, which SQLite reports as malformed.
         raw->Exec("PRAGMA writable_schema = ON");
         raw->Exec("UPDATE sqlite_master SET sql = 'CREATE TABLE DEVICE (' WHERE name = 'DEVICE'");
     },
     "malformed"},
    {"upgrade left half-done by an older program", "half.DB",
     [](const std::string& path) {
         // Version 0 whose ACTIVITY already has the column of version 1.
         WriteOldFile(path, 1);
         // The file claims version 0 but ACTIVITY already has IPADDR, so the very first upgrade
         // step fails.
         TRawDb::Open(path)->SetUserVersion(0);
     },
     "duplicate column name: IPADDR"},
    {"upgrade that fails after a step succeeded", "later.DB", [](const std::string& path) { WriteLastStepFails(path); },
     "duplicate column name: FIRST_SEEN"},
    {"upgrade that fails, in a file kept in WAL mode", "wal.DB",
     [](const std::string& path) { WriteLastStepFails(path)->Exec("PRAGMA journal_mode = WAL"); },
     "duplicate column name: FIRST_SEEN"},
    {"folder that cannot be created", "blocker/Corvane/Corvane.DB",
     [](const std::string& path) {
         // A regular file at blocker means blocker/Corvane cannot be made a folder, so the
         // database cannot even be created.
         WriteBytes(std::filesystem::path(path).parent_path().parent_path(), "a file where a folder should be");
     },
     "blocker"},
};

TEST_F(TStorageTest, AFileThatCannotBeUsedIsLeftAsItIsAndMemoryTakesItsPlace)
{
    for (const TUnusableFile& c : UnusableFiles) {
        SCOPED_TRACE(c.Name);
        const std::string path = Dir / c.File;
        c.Make(path);
        // For the blocker case the nearest existing entry is the blocker file itself, and its
        // bytes are what must stay unchanged.
        std::filesystem::path kept = path; // the file, or what stands in the way of its folder
        while (!std::filesystem::exists(kept))
            kept = kept.parent_path();
        const std::string before = ReadBytes(kept);
        // The journal's presence and its content are both compared afterwards, because a stray
        // journal must neither be consumed nor created.
        const bool hadJournal = std::filesystem::exists(path + "-journal");
        const std::string journal = ReadBytes(path + "-journal");

        auto db = TDatabase::Open(path);
        EXPECT_TRUE(db->IsFallback());
        EXPECT_EQ(db->FileName(), ":memory:");
        EXPECT_NE(db->FallbackReason().find(path), std::string::npos) << db->FallbackReason();
        EXPECT_NE(db->FallbackReason().find(c.Reason), std::string::npos) << db->FallbackReason();

        // The database in memory works, with every setting at its default.
        EXPECT_EQ(db->GetUserVersion(), 3);
        EXPECT_EQ(db->ReadValue("GenIfName", "none").AsText(), "none");
        TDeviceItem item(Mac("00:1A:2B:3C:4D:5E"));
        db->SaveDevice(item);
        db->AddActivity(item.HWAddr, TIPAddr());
        db->WriteValue("GenIfName", "eth0");
        // The connection is closed before the bytes are read again, so nothing it might still hold
        // open or write later is missed.
        db.reset();

        // Compared whole, reported by size: the contents are too long to print.
        const std::string after = ReadBytes(kept);
        // A plain == is used so that a mismatch prints only the two sizes.
        EXPECT_TRUE(after == before) << "changed: " << before.size() << " bytes before, " << after.size() << " after";
        EXPECT_EQ(std::filesystem::exists(path + "-journal"), hadJournal);
        EXPECT_TRUE(ReadBytes(path + "-journal") == journal) << "the journal changed";
    }
}

TEST_F(TStorageTest, TheProcessWideDatabaseFallsBackWithItsDefaults)
{
    std::filesystem::create_directories(std::filesystem::path(RoamingFile()).parent_path());
    // 4096 'x' bytes are not an SQLite file, so the process-wide open must fall back.
    WriteBytes(RoamingFile(), std::string(4096, 'x'));
    EXPECT_TRUE(Database().IsFallback());
    EXPECT_NE(Database().FallbackReason().find(RoamingFile()), std::string::npos);
    // The memory database has no CONFIG rows, so the caller's default of 30 is returned.
    EXPECT_EQ(Database().ReadValue("GenRescanFreq", 30).AsInt(), 30);
    EXPECT_TRUE(ReadBytes(RoamingFile()) == std::string(4096, 'x'));
}

struct TSettingCase {
    const char* Name;
    TSettingValue Written;
    // This is SQLite's storage class of VALUE, a bar, then VALUE as text.
    const char* Stored; // typeof(VALUE)|VALUE
    TSettingValue Default;
    TSettingValue Expected;
};

TEST_F(TStorageTest, SettingsOfEachKindRoundTrip)
{
    const TDateTime moment = EncodeDateTime(2024, 3, 5, 7, 8, 9);
    // True is stored as -1. 0xFFFFFFFF is stored as -1 and 5,000,000,000 as 705,032,704
    // (5,000,000,000 − 4,294,967,296), so only the low 32 bits survive as a signed value.
    // Date-times are stored as text, with 0 as 1899-12-30 00:00:00. Text that is not a date reads
    // as date-time 0, not as the default.
    const TSettingCase cases[] = {
        {"GenIfName", "eth0", "text|eth0", "", "eth0"},
        {"AdvEnableMail", true, "integer|-1", false, -1},
        {"GenStartMinimized", false, "integer|0", true, 0},
        {"GenMaxThreads", 128, "integer|128", 0, 128},
        {"ViewMACSeparator", std::uint8_t{255}, "integer|255", std::uint8_t{0}, 255},
        {"WideUnsigned", 0xFFFFFFFFu, "integer|-1", 0u, -1},
        {"Wide64", std::int64_t{5'000'000'000}, "integer|705032704", std::int64_t{0}, 705032704},
        {"GenLastScan", TSettingValue::FromDateTime(moment), "text|2024-03-05 07:08:09",
         TSettingValue::FromDateTime(0), TSettingValue::FromDateTime(moment)},
        {"GenNextScan", TSettingValue::FromDateTime(0), "text|1899-12-30 00:00:00",
         TSettingValue::FromDateTime(moment), TSettingValue::FromDateTime(0)},
        {"NotADate", "soon", "text|soon", TSettingValue::FromDateTime(moment), TSettingValue::FromDateTime(0)},
    };
    TDatabase& db = OpenAt("settings.DB");
    for (const TSettingCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A missing key gives the default itself, of its own kind.
        const TSettingValue missing = db.ReadValue(c.Name, c.Default);
        EXPECT_EQ(missing.Kind(), c.Default.Kind());
        EXPECT_EQ(missing.AsText(), c.Default.AsText());
        EXPECT_EQ(missing.AsInt(), c.Default.AsInt());
        EXPECT_EQ(missing.AsDateTime(), c.Default.AsDateTime());

        db.WriteValue(c.Name, c.Written);
        db.WriteValue(c.Name, c.Written); // replaces, never adds a second row
        EXPECT_EQ(Rows(db, "SELECT typeof(VALUE) || '|' || VALUE FROM CONFIG WHERE NAME = '" + std::string(c.Name) + "'"),
                  std::vector<std::string>{c.Stored});

        const TSettingValue read = db.ReadValue(c.Name, c.Default);
        EXPECT_EQ(read.Kind(), c.Expected.Kind());
        EXPECT_EQ(read.AsText(), c.Expected.AsText());
        EXPECT_EQ(read.AsInt(), c.Expected.AsInt());
        // AsBool is true exactly when the integer is nonzero, so the stored -1 for true reads back
        // as true.
        EXPECT_EQ(read.AsBool(), c.Expected.AsInt() != 0);
        EXPECT_EQ(read.AsDateTime(), c.Expected.AsDateTime());
    }
}

struct TPurgeCase {
    TDateTime Today;
    std::uint8_t Retention;
    std::optional<TDateTime> CutOff;
};

TEST_F(TStorageTest, PurgeDeletesActivityAndDevicesBeforeTheCutOffDay)
{
    // Retention 0 cuts at the first day of the previous month (2024-01-15 gives 2023-12-01).
    // Retention 1 cuts at January 1 of the previous year. Retention 2 and 255 delete nothing, and
    // those cases have no cut-off.
    const TPurgeCase cases[] = {
        {EncodeDate(2024, 3, 31), 0, EncodeDate(2024, 2, 1)},
        {EncodeDate(2024, 3, 1), 0, EncodeDate(2024, 2, 1)},
        {EncodeDate(2024, 1, 15), 0, EncodeDate(2023, 12, 1)},
        {EncodeDate(2024, 1, 1), 1, EncodeDate(2023, 1, 1)},
        {EncodeDate(2024, 12, 31), 1, EncodeDate(2023, 1, 1)},
        {EncodeDate(2024, 1, 1), 2, std::nullopt},
        {EncodeDate(2024, 1, 1), 255, std::nullopt},
    };
    int index = 0;
    for (const TPurgeCase& c : cases) {
        SCOPED_TRACE("case " + std::to_string(index));
        TFixedClock clock(c.Today + EncodeTime(13, 0, 0, 0));
        TDatabase& db = OpenAt("purge" + std::to_string(index++) + ".DB");

        // Devices last seen one second before the cut-off day, at its first
        // second and one second later; activity on the day before and on it.
        const TDateTime day = c.CutOff.value_or(c.Today - 400);
        const THWAddr old = Mac("02:00:00:00:00:01"), edge0 = Mac("02:00:00:00:00:02"),
                      edge1 = Mac("02:00:00:00:00:03");
        // The device seen one second before the cut-off day is deleted. The one seen at the day's
        // first second and the one seen a second later are kept, so the boundary is inclusive of
        // the cut-off day.
        for (const auto& [mac, lastSeen] : {std::pair{old, day - EncodeTime(0, 0, 1, 0)}, std::pair{edge0, day},
                                            std::pair{edge1, day + EncodeTime(0, 0, 1, 0)}}) {
            TDeviceItem item(mac);
            item.LastSeen = lastSeen;
            db.SaveDevice(item);
        }
        // AddActivity takes day and hour from the clock, so the clock is moved to 09:00 of each
        // target day. Only edge1's row on the cut-off day itself should remain.
        for (const auto& [mac, when] : {std::pair{old, day - 1}, std::pair{edge1, day - 1}, std::pair{edge1, day}}) {
            clock.Set(when + EncodeTime(9, 0, 0, 0));
            db.AddActivity(mac, TIPAddr());
        }

        // The clock returns to today, because the cut-off is computed from the clock when Purge
        // runs.
        clock.Set(c.Today + EncodeTime(13, 0, 0, 0));
        db.Purge(c.Retention);
        if (c.CutOff) {
            EXPECT_EQ(Rows(db, "SELECT HWADDR FROM DEVICE ORDER BY HWADDR"),
                      (std::vector<std::string>{"02:00:00:00:00:02", "02:00:00:00:00:03"}));
            EXPECT_EQ(Rows(db, "SELECT HWADDR, DAY FROM ACTIVITY"),
                      std::vector<std::string>{"02:00:00:00:00:03|" + DateTimeToText(day, false)});
        } else {
            EXPECT_EQ(Value(db, "SELECT COUNT(*) FROM DEVICE"), "3");
            EXPECT_EQ(Value(db, "SELECT COUNT(*) FROM ACTIVITY"), "3");
        }
    }
}

TEST_F(TStorageTest, PurgeCompactsTheFileOnlyWhenItDeletedSomething)
{
    TFixedClock clock(EncodeDateTime(2024, 3, 31, 12, 0, 0));
    TDatabase& db = OpenAt("vacuum.DB");
    TDeviceItem item(Mac("00:1A:2B:3C:4D:5E"));
    db.SaveDevice(item);
    // Free pages, which only VACUUM gives back.
    db.Exec("CREATE TABLE FILLER (X)");
    db.Exec("INSERT INTO FILLER SELECT zeroblob(100000) FROM (SELECT 1 UNION SELECT 2 UNION SELECT 3)");
    db.Exec("DROP TABLE FILLER");
    const int freePages = std::stoi(Value(db, "PRAGMA freelist_count"));
    ASSERT_GT(freePages, 0);

    // The freelist count stays the same, showing the file is not compacted when Purge deletes
    // nothing.
    db.Purge(0); // nothing before February
    EXPECT_EQ(std::stoi(Value(db, "PRAGMA freelist_count")), freePages);
    db.Purge(2);
    EXPECT_EQ(std::stoi(Value(db, "PRAGMA freelist_count")), freePages);

    // This one activity row in January falls before the February 1 cut-off. Deleting it must
    // trigger compaction, which empties the freelist, while the device itself stays.
    clock.Set(EncodeDateTime(2024, 1, 31, 12, 0, 0));
    db.AddActivity(item.HWAddr, TIPAddr());
    clock.Set(EncodeDateTime(2024, 3, 31, 12, 0, 0));
    db.Purge(0); // one activity row from January
    EXPECT_EQ(Value(db, "SELECT COUNT(*) FROM ACTIVITY"), "0");
    EXPECT_EQ(Value(db, "SELECT COUNT(*) FROM DEVICE"), "1");
    EXPECT_EQ(Value(db, "PRAGMA freelist_count"), "0");
}

TEST_F(TStorageTest, SavingAnExistingDeviceKeepsItsFirstSeen)
{
    TDatabase& db = OpenAt("devices.DB");
    // The address is given in lower case and the stored HWADDR comes out upper case.
    TDeviceItem item(Mac("00:1a:2b:3c:4d:5e"));
    item.FirstSeen = EncodeDateTime(2024, 3, 1, 8, 0, 0);
    item.LastSeen = EncodeDateTime(2024, 3, 2, 9, 30, 15);
    item.Info = "printer";
    db.SaveDevice(item);
    EXPECT_EQ(Rows(db, "SELECT HWADDR, KNOWN, EMAILED, INFO, LAST_SEEN, FIRST_SEEN FROM DEVICE"),
              std::vector<std::string>{"00:1A:2B:3C:4D:5E|0|0|printer|2024-03-02 09:30:15|2024-03-01 08:00:00"});

    // A second save with a later FirstSeen keeps the stored 2024-03-01 08:00:00. Every other
    // column is replaced, including Info cleared to empty.
    item.FirstSeen = EncodeDateTime(2024, 3, 5, 0, 0, 0);
    item.LastSeen = EncodeDateTime(2024, 3, 5, 10, 0, 0);
    item.Known = item.Emailed = true;
    item.Info = "";
    db.SaveDevice(item);
    EXPECT_EQ(Rows(db, "SELECT HWADDR, KNOWN, EMAILED, INFO, LAST_SEEN, FIRST_SEEN FROM DEVICE"),
              std::vector<std::string>{"00:1A:2B:3C:4D:5E|1|1||2024-03-05 10:00:00|2024-03-01 08:00:00"});
}

TEST_F(TStorageTest, ActivityKeepsTheFirstAddressOfEachHour)
{
    TFixedClock clock(EncodeDateTime(2024, 3, 5, 7, 10, 0));
    TDatabase& db = OpenAt("activity.DB");
    const THWAddr mac = Mac("00:1A:2B:3C:4D:5E");

    // The row needs its device first: OR IGNORE does not cover the foreign key.
    try {
        db.AddActivity(mac, StrToIPAddr("192.168.1.5"));
        ADD_FAILURE() << "no exception";
    } catch (const ESQLiteException& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Abort due to constraint violation", 0), 0u) << e.what();
    }

    db.SaveDevice(TDeviceItem(mac));
    db.AddActivity(mac, StrToIPAddr("192.168.1.5"));
    clock.Set(EncodeDateTime(2024, 3, 5, 7, 59, 59));
    db.AddActivity(mac, StrToIPAddr("192.168.1.6"));
    clock.Set(EncodeDateTime(2024, 3, 5, 8, 0, 0));
    db.AddActivity(mac, StrToIPAddr("fe80::1"));
    // Just short of midnight, rounding to the next day: day and hour agree.
    clock.Set(EncodeDateTime(2024, 3, 5, 23, 59, 59) + 0.9996 / 86400);
    db.AddActivity(mac, StrToIPAddr("192.168.1.7"));

    EXPECT_EQ(Rows(db, "SELECT HWADDR, DAY, HOUR, IPADDR FROM ACTIVITY ORDER BY DAY, HOUR"),
              (std::vector<std::string>{"00:1A:2B:3C:4D:5E|2024-03-05|7|192.168.1.5",
                                        "00:1A:2B:3C:4D:5E|2024-03-05|8|fe80::1",
                                        "00:1A:2B:3C:4D:5E|2024-03-06|0|192.168.1.7"}));
}

TEST_F(TStorageTest, DeletingADeviceDeletesItsActivity)
{
    TFixedClock clock(EncodeDateTime(2024, 3, 5, 7, 0, 0));
    TDatabase& db = OpenAt("delete.DB");
    const THWAddr gone = Mac("00:1A:2B:00:00:01"), kept = Mac("00:1A:2B:00:00:02");
    for (const THWAddr& mac : {gone, kept}) {
        db.SaveDevice(TDeviceItem(mac));
        db.AddActivity(mac, TIPAddr());
    }
    // An hour later gives the device to be deleted a second activity row, so the cascade must
    // remove more than one.
    clock.AdvanceSeconds(3600);
    db.AddActivity(gone, TIPAddr());

    db.DeleteDevice(gone);
    // Deleting an address with no row does not throw.
    db.DeleteDevice(Mac("00:1A:2B:00:00:03")); // not stored: nothing happens
    EXPECT_EQ(Rows(db, "SELECT HWADDR FROM DEVICE"), std::vector<std::string>{"00:1A:2B:00:00:02"});
    EXPECT_EQ(Rows(db, "SELECT HWADDR FROM ACTIVITY"), std::vector<std::string>{"00:1A:2B:00:00:02"});
}


// SQLite's count of committed write transactions, from the file's header.
std::uint32_t FileChangeCounter(const std::string& path)
{
    // Bytes 24 to 27 of the SQLite header hold the file change counter, big-endian.
    const std::string header = ReadBytes(path).substr(24, 4);
    std::uint32_t counter = 0;
    // Each byte shifts the total left by eight; for example 00 00 01 02 gives 258.
    for (const char byte : header)
        counter = counter << 8 | static_cast<std::uint8_t>(byte);
    return counter;
}

// A found device costs one commit (one flush of the journal, one of the
// file), whether it is new, seen again within the hour, or in a new hour; and
// a failure of its activity row leaves its device row as it was.
TEST_F(TStorageTest, RecordingAFoundDeviceIsOneTransaction)
{
    TFixedClock clock(EncodeDateTime(2024, 3, 5, 7, 10, 0));
    const std::string path = Dir / "record.DB";
    // The counter is read from path, so path must name the same file that OpenAt opens.
    TDatabase& db = OpenAt("record.DB");
    TDeviceItem item(Mac("00:1A:2B:3C:4D:5E"));
    const struct {
        const char* Name;
        TDateTime At;
        const char* IP;
        std::vector<std::string> Activity;
    } sightings[] = {
        {"new", EncodeDateTime(2024, 3, 5, 7, 10, 0), "192.168.1.5", {"7|192.168.1.5"}},
        {"again within the hour", EncodeDateTime(2024, 3, 5, 7, 40, 0), "192.168.1.6", {"7|192.168.1.5"}},
        {"in a new hour", EncodeDateTime(2024, 3, 5, 8, 5, 0), "192.168.1.7", {"7|192.168.1.5", "8|192.168.1.7"}},
    };
    for (const auto& s : sightings) {
        SCOPED_TRACE(s.Name);
        clock.Set(s.At);
        item.LastSeen = s.At;
        // A rise of exactly one means the device row and the activity row went into a single
        // commit, in all three cases, even when no activity row was added.
        const std::uint32_t before = FileChangeCounter(path);
        db.RecordSighting(item, StrToIPAddr(s.IP));
        EXPECT_EQ(FileChangeCounter(path), before + 1);
        EXPECT_EQ(Value(db, "SELECT LAST_SEEN FROM DEVICE"), DateTimeToText(s.At, true));
        EXPECT_EQ(Rows(db, "SELECT HOUR, IPADDR FROM ACTIVITY ORDER BY HOUR"), s.Activity);
    }
    // In delete journal mode no journal remains after each commit.
    EXPECT_FALSE(std::filesystem::exists(path + "-journal"));

    // Both rows or neither.
    db.Exec("CREATE TEMP TRIGGER REFUSE BEFORE INSERT ON ACTIVITY BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // The temporary trigger makes every ACTIVITY insert abort, so the sighting fails after its
    // device row was written inside the transaction.
    clock.Set(EncodeDateTime(2024, 3, 5, 9, 0, 0));
    item.LastSeen = Now();
    item.Info = "changed";
    // The device row still has the empty Info and 08:05:00, so the rollback undid its update too.
    EXPECT_THROW(db.RecordSighting(item, StrToIPAddr("192.168.1.8")), ESQLiteException);
    EXPECT_EQ(Rows(db, "SELECT INFO, LAST_SEEN FROM DEVICE"), std::vector<std::string>{"|2024-03-05 08:05:00"});
    // The connection is left without a transaction: the next sighting commits.
    db.Exec("DROP TRIGGER REFUSE");
    // This succeeds only if the failed call left no open transaction behind.
    db.RecordSighting(item, StrToIPAddr("192.168.1.8"));
    EXPECT_EQ(Rows(db, "SELECT INFO, LAST_SEEN FROM DEVICE"), std::vector<std::string>{"changed|2024-03-05 09:00:00"});
    // There are three activity rows, for hours 7, 8 and 9, because the refused hour-9 row was
    // written on the second try.
    EXPECT_EQ(Rows(db, "SELECT COUNT(*) FROM ACTIVITY"), std::vector<std::string>{"3"});
}

}
