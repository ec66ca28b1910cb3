// What the device database does with its file beyond the schema: who may read
// it, a file it may not write, and a file with a damaged page.
#include "core/Database.h"

#include "base/Clock.h"
#include "core/DeviceItem.h"
#include "core/Hash.h"
#include "net/NetDb.h"
#include "tests/core/StorageTestSupport.h"
#include "tests/support/DamagedPage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace corvane;
using namespace corvane::test;

namespace {

unsigned Mode(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return 07777; // no such file
    return st.st_mode & 07777;
}

// The process's umask for one test, as a user's session commonly sets it.
class TUmaskGuard {
public:
    explicit TUmaskGuard(mode_t mask) : Old_(::umask(mask)) {}
    ~TUmaskGuard() { ::umask(Old_); }

private:
    mode_t Old_;
};

// The file names in Folder.
std::set<std::string> Listing(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

std::uint64_t FileHash(const std::string& path)
{
    const std::string bytes = ReadBytes(path);
    return XXHash64(bytes.data(), static_cast<std::uint32_t>(bytes.size()), 0);
}

TEST_F(TStorageTest, AFreshStartKeepsTheDatabaseToTheUser)
{
    TUmaskGuard umask(022);
    // The data folder commonly exists already, readable by all.
    std::filesystem::create_directories(Dir / "data");
    std::filesystem::permissions(Dir / "data", std::filesystem::perms(0755));

    TDatabase& db = Database();
    ASSERT_FALSE(db.IsFallback()) << db.FallbackReason();
    EXPECT_EQ(Mode(Dir / "data"), 0755u);
    EXPECT_EQ(Mode(Dir / "data/Quillon"), 0700u);
    EXPECT_EQ(Mode(Dir / "data/Quillon/Corvane"), 0700u);
    EXPECT_EQ(Mode(RoamingFile()), 0600u);

    // The journal of a transaction holds the same rows as the file.
    db.BeginTransaction();
    db.WriteValue("AdvMailUserName", "someone");
    EXPECT_EQ(Mode(RoamingFile() + "-journal"), 0600u);
    db.Rollback();

    // The identification cache beside it.
    const std::string cache = Dir / "data/Quillon/Corvane/Corvane.DBM";
    auto netDb = TSQLiteDB::Create<TNetDb>(cache);
    EXPECT_EQ(Mode(cache), 0600u);
}

TEST_F(TStorageTest, AnExistingFileOfTheUserIsTightenedWithoutGainingAnyRight)
{
    struct TCase {
        unsigned Before;
        unsigned After;
    };
    const TCase cases[] = {{0644, 0600}, {0666, 0600}, {0640, 0600}, {0600, 0600}, {0444, 0400}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::oct << "mode " << c.Before);
        const std::string path = Dir / "existing.DB";
        TDatabase::Open(path)->WriteValue("GenIfName", "eth0");
        ::chmod(path.c_str(), c.Before);
        const bool readOnlyForTheOwner = (c.Before & 0200) == 0;

        auto db = TDatabase::Open(path);
        EXPECT_EQ(Mode(path), c.After);
        // Root writes a read-only file; anyone else falls back to memory.
        if (!readOnlyForTheOwner || ::geteuid() == 0) {
            EXPECT_EQ(db->ReadValue("GenIfName", "").AsText(), "eth0");
        }
        db.reset();
        std::filesystem::remove(path);
    }
}

// Opens the file as a user who may read it but not write it, or its folder
// (root drops to nobody for it), or on a read-only mount (root, in a mount
// namespace of its own): the program runs on memory, says why, and the file
// stays as it was.
struct TReadOnlyCase {
    const char* Name;
    unsigned FolderMode;
    unsigned FileMode;
    bool ReadOnlyMount;
    const char* Reason;
};

// In a forked child: the folder mounted read-only where only this process sees it.
bool MountReadOnly(const std::string& folder)
{
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
           ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

TEST_F(TStorageTest, ADatabaseThatCannotBeWrittenIsLeftForMemoryWithTheReason)
{
    const TReadOnlyCase cases[] = {
        {"read-only file", 0755, 0444, false, "Attempt to write a readonly database: the file cannot be written"},
        {"folder that takes no journal", 0555, 0644, false, "Attempt to write a readonly database"},
        {"read-only mount", 0755, 0644, true, "Attempt to write a readonly database: the file cannot be written"},
    };
    const bool root = ::geteuid() == 0;
    const uid_t user = root ? 65534 : ::geteuid(); // nobody
    const gid_t group = root ? 65534 : ::getegid();
    std::filesystem::permissions(Dir.Path(), std::filesystem::perms(0755));
    int index = 0;
    for (const TReadOnlyCase& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.ReadOnlyMount && !root)
            continue; // skipped below
        const std::string folder = Dir / ("ro" + std::to_string(index++));
        const std::string path = folder + "/Corvane.DB";
        std::filesystem::create_directories(folder);
        TDatabase::Open(path)->WriteValue("GenIfName", "eth0");
        ASSERT_EQ(::chown(folder.c_str(), user, group), 0);
        ASSERT_EQ(::chown(path.c_str(), user, group), 0);
        ASSERT_EQ(::chmod(path.c_str(), c.FileMode), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.FolderMode), 0);
        const std::uint64_t before = FileHash(path);

        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeFds[0]);
            if (c.ReadOnlyMount ? !MountReadOnly(folder)
                                : root && (::setgroups(0, nullptr) != 0 || ::setgid(group) != 0 || ::setuid(user) != 0))
                ::_exit(2);
            std::string report;
            try {
                auto db = TDatabase::Open(path);
                report = db->IsFallback() ? "fallback|" + db->FallbackReason() : "file|";
                db->WriteValue("GenIfName", "eth1"); // on memory, without a failure
                report += "|" + db->ReadValue("GenIfName", "").AsText();
            } catch (const std::exception& e) {
                report = std::string("raised|") + e.what();
            }
            const ssize_t written = ::write(pipeFds[1], report.data(), report.size());
            ::_exit(written == static_cast<ssize_t>(report.size()) ? 0 : 3);
        }
        ::close(pipeFds[1]);
        std::string report;
        char buffer[512];
        for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
            report.append(buffer, static_cast<std::size_t>(n));
        ::close(pipeFds[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;

        EXPECT_EQ(report.rfind("fallback|" + path + ": ", 0), 0u) << report;
        EXPECT_NE(report.find(c.Reason), std::string::npos) << report;
        EXPECT_NE(report.find("|eth1"), std::string::npos) << report;
        EXPECT_EQ(FileHash(path), before);
        EXPECT_EQ(Listing(folder), std::set<std::string>{"Corvane.DB"});
        ::chmod(folder.c_str(), 0755);
    }
    if (!root)
        GTEST_SKIP() << "the read-only mount needs root (a mount namespace); run the tests as root to include it";
}

// A real file of 3,004 devices, two of them approved with a comment, whose
// DEVICE table has one page overwritten with random bytes.
constexpr int PageSize = 4096;
constexpr int DamagedPage = 40; // counted from 1, as SQLite does

void WriteDevices(const std::string& path)
{
    auto db = TDatabase::Open(path);
    TSQLiteDB::TTransactionScope transaction(*db);
    for (std::uint32_t n = 0; n < 3004; ++n) {
        TDeviceItem item(THWAddr{{0x00, 0x1A, 0x2B, 0x00, static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)}});
        item.Known = n < 2;
        item.Info = n < 2 ? "approved host " + std::to_string(n) : "";
        item.LastSeen = item.FirstSeen = EncodeDateTime(2024, 3, 1, 12, 0, 0);
        db->SaveDevice(item);
    }
    db->WriteValue("AdvDataRetention", 0);
    transaction.Commit();
    ASSERT_EQ(Value(*db, "PRAGMA page_size"), std::to_string(PageSize));
    ASSERT_GT(std::stoi(Value(*db, "PRAGMA page_count")), DamagedPage + 10);
}

struct TDamageCase {
    const char* Name;
    bool FoundAtOpen; // else while the program runs, on reading the devices
    std::uint8_t Retention;
};

TEST_F(TStorageTest, ADamagedPageLeavesTheFileAsItWasAndTheProgramOnMemory)
{
    const TDamageCase cases[] = {
        {"found at open, default retention", true, 0},
        {"found at open, retention keep", true, 2},
        {"found on reading, default retention", false, 0},
        {"found on reading, retention keep", false, 2},
    };
    TFixedClock clock(EncodeDateTime(2024, 6, 15, 9, 0, 0));
    int index = 0;
    for (const TDamageCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string folder = Dir / ("damaged" + std::to_string(index++));
        const std::string path = folder + "/Corvane.DB";
        std::filesystem::create_directories(folder);
        WriteDevices(path);

        if (!c.FoundAtOpen)
            OpenDatabase(path);
        DamagePage(path, DamagedPage);
        const std::uint64_t damaged = FileHash(path);
        if (c.FoundAtOpen) {
            OpenDatabase(path);
            ASSERT_TRUE(Database().IsFallback());
            EXPECT_NE(Database().FallbackReason().find("malformed"), std::string::npos) << Database().FallbackReason();
            DeviceList().LoadFromDatabase();
        } else {
            ASSERT_FALSE(Database().IsFallback()) << Database().FallbackReason();
            try {
                DeviceList().LoadFromDatabase();
                ADD_FAILURE() << "the damaged page was read without a failure";
            } catch (const ESQLiteException& e) {
                EXPECT_NE(std::string(e.what()).find("malformed"), std::string::npos) << e.what();
            }
            ASSERT_TRUE(Database().IsFallback());
        }
        EXPECT_EQ(Database().FallbackReason().rfind(path + ": The database disk image is malformed", 0), 0u)
            << Database().FallbackReason();
        EXPECT_EQ(Database().FileName(), ":memory:");

        // Start-up and a scan go on as usual, on memory: the purge, an
        // approved host seen again, its activity, the settings.
        Database().Purge(c.Retention);
        TDeviceItem& host = DeviceList().GetOrAdd(THWAddr{{0x00, 0x1A, 0x2B, 0x00, 0x00, 0x00}});
        host.Known = false;
        host.Info.clear();
        Database().SaveDevice(host);
        Database().AddActivity(host.HWAddr, StrToIPAddr("192.168.1.10"));
        Database().WriteValue("AdvDataRetention", c.Retention);
        EXPECT_EQ(Value(Database(), "SELECT COUNT(*) FROM DEVICE"), "1");
        ReleaseAll();

        EXPECT_EQ(FileHash(path), damaged) << "the damaged file was written";
        EXPECT_EQ(Listing(folder), std::set<std::string>{"Corvane.DB"});
        // What can be recovered still says the hosts are approved (the first
        // rows, on a page before the damaged one).
        EXPECT_EQ(Rows(*TRawDb::Open(path), "SELECT KNOWN, INFO FROM DEVICE LIMIT 2"),
                  (std::vector<std::string>{"1|approved host 0", "1|approved host 1"}));
        EXPECT_EQ(FileHash(path), damaged);
    }
}

}
