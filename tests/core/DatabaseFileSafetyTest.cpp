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

#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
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

constexpr int PageSize = 4096;

std::uint64_t FileHash(const std::string& path)
{
    const std::string bytes = ReadBytes(path);
    return XXHash64(bytes.data(), static_cast<std::uint32_t>(bytes.size()), 0);
}

// Runs Body in a forked child and gives the text it returns; "hung" when the
// child has not ended within Seconds (it is killed then), "child failed" when
// it ended otherwise than by returning.
std::string InChild(const std::function<std::string()>& body, int seconds = 10)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return "no pipe";
    const pid_t child = ::fork();
    if (child < 0)
        return "no fork";
    if (child == 0) {
        ::close(pipeFds[0]);
        std::string report;
        try {
            report = body();
        } catch (const std::exception& e) {
            report = std::string("raised|") + e.what();
        }
        const ssize_t written = ::write(pipeFds[1], report.data(), report.size());
        ::_exit(written == static_cast<ssize_t>(report.size()) ? 0 : 3);
    }
    ::close(pipeFds[1]);
    std::string report;
    pollfd ready{pipeFds[0], POLLIN, 0};
    char buffer[512];
    bool hung = false;
    for (;;) {
        if (::poll(&ready, 1, seconds * 1000) <= 0) {
            hung = true;
            break;
        }
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        report.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    if (hung)
        ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (hung)
        return "hung";
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? report : "child failed";
}

// Opens the database at Path as the program does and writes a setting:
// "fallback|<reason>|eth1" on memory, "file||eth1" on the file.
std::string OpenAndWrite(const std::string& path)
{
    auto db = TDatabase::Open(path);
    const std::string result = db->IsFallback() ? "fallback|" + db->FallbackReason() : "file|";
    db->WriteValue("GenIfName", "eth1"); // on memory, without a failure
    return result + "|" + db->ReadValue("GenIfName", "").AsText();
}

// Every entry of the folders, with its kind, mode, link target and content.
std::map<std::string, std::string> Snapshot(const std::vector<std::string>& folders)
{
    std::map<std::string, std::string> entries;
    for (const std::string& folder : folders)
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string path = entry.path().string();
            struct stat st {};
            ::lstat(path.c_str(), &st);
            std::string& text = entries[path];
            text = std::to_string(st.st_mode);
            if (S_ISLNK(st.st_mode))
                text += " -> " + std::filesystem::read_symlink(path).string();
            else if (S_ISREG(st.st_mode))
                text += " " + std::to_string(FileHash(path));
        }
    return entries;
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

        const std::string report = InChild([&] {
            if (c.ReadOnlyMount ? !MountReadOnly(folder)
                                : root && (::setgroups(0, nullptr) != 0 || ::setgid(group) != 0 || ::setuid(user) != 0))
                return std::string("no such user or mount");
            return OpenAndWrite(path);
        });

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

// What may lie at the database's path besides a file of its own; each is
// refused at once, the program runs on memory and says why, and nothing in
// the folder or outside it changes: no file made, opened for writing or
// given another mode.
struct TPathKind {
    const char* Name;
    std::function<void(const std::string& path, const std::string& outside)> Make;
    const char* Reason;
};

TEST_F(TStorageTest, AnythingButARegularFileAtTheDatabasePathIsRefusedAtOnce)
{
    const TPathKind kinds[] = {
        {"FIFO", [](const std::string& path, const std::string&) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
         "the path is a FIFO, not a regular file"},
        {"folder", [](const std::string& path, const std::string&) { std::filesystem::create_directory(path); },
         "the path is a folder, not a regular file"},
        {"socket",
         [](const std::string& path, const std::string&) {
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             ASSERT_LT(path.size(), sizeof address.sun_path);
             std::memcpy(address.sun_path, path.c_str(), path.size());
             ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
             ::close(fd);
         },
         "the path is a socket, not a regular file"},
        {"link to another program's SQLite file",
         [](const std::string& path, const std::string& outside) {
             const std::string other = outside + "/other.sqlite";
             TRawDb::Open(other)->Exec("CREATE TABLE NOTES (TEXT)");
             ::chmod(other.c_str(), 0644);
             ASSERT_EQ(::symlink(other.c_str(), path.c_str()), 0);
         },
         "the path is a symbolic link, not a regular file"},
        {"dangling link",
         [](const std::string& path, const std::string& outside) {
             ASSERT_EQ(::symlink((outside + "/Corvane.DB").c_str(), path.c_str()), 0);
         },
         "the path is a symbolic link, not a regular file"},
        {"FIFO at the journal of a sound file",
         [](const std::string& path, const std::string&) {
             TDatabase::Open(path)->WriteValue("GenIfName", "eth0");
             ASSERT_EQ(::mkfifo((path + "-journal").c_str(), 0600), 0);
         },
         "-journal: the path is a FIFO, not a regular file"},
    };
    int index = 0;
    for (const TPathKind& kind : kinds) {
        SCOPED_TRACE(kind.Name);
        const std::string folder = Dir / ("kind" + std::to_string(index));
        const std::string outside = Dir / ("outside" + std::to_string(index++));
        std::filesystem::create_directories(folder);
        std::filesystem::create_directories(outside);
        const std::string path = folder + "/Corvane.DB";
        kind.Make(path, outside);
        const auto before = Snapshot({folder, outside});

        const std::string report = InChild([&] { return OpenAndWrite(path); }, 5);
        EXPECT_EQ(report.rfind("fallback|" + path + ": ", 0), 0u) << report;
        EXPECT_NE(report.find(kind.Reason), std::string::npos) << report;
        EXPECT_NE(report.find("|eth1"), std::string::npos) << report;
        EXPECT_EQ(Snapshot({folder, outside}), before);
    }
}

// A file whose pages are sound but one entry of the ACTIVITY index says
// another day than its row: the page check passes it, the program must not.
TEST_F(TStorageTest, AnIndexThatDoesNotMatchItsTableLeavesTheFileAsItWas)
{
    const std::string folder = Dir / "index";
    const std::string path = folder + "/Corvane.DB";
    std::filesystem::create_directories(folder);
    {
        auto db = TDatabase::Open(path);
        db->SaveDevice(TDeviceItem(Mac("00:1A:2B:3C:4D:5E")));
        db->Exec("INSERT INTO ACTIVITY (HWADDR, DAY, HOUR, IPADDR) SELECT '00:1A:2B:3C:4D:5E', '2024-03-01', "
                 "H, '192.168.1.10' FROM (WITH RECURSIVE N(H) AS (SELECT 0 UNION ALL SELECT H + 1 FROM N "
                 "WHERE H < 23) SELECT H FROM N)");
    }
    const int root = std::stoi(
        Value(*TRawDb::Open(path), "SELECT rootpage FROM sqlite_schema WHERE name = 'sqlite_autoindex_ACTIVITY_1'"));
    std::string bytes = ReadBytes(path);
    const std::size_t page = static_cast<std::size_t>(root - 1) * PageSize;
    const std::size_t day = bytes.substr(page, PageSize).rfind("2024-03-01");
    ASSERT_NE(day, std::string::npos);
    bytes[page + day + 9] = '9'; // 2024-03-09
    WriteBytes(path, bytes);
    {
        auto raw = TRawDb::Open(path);
        ASSERT_EQ(Value(*raw, "PRAGMA quick_check"), "ok");
        ASSERT_NE(Value(*raw, "PRAGMA integrity_check"), "ok");
    }
    const std::uint64_t damaged = FileHash(path);

    auto db = TDatabase::Open(path);
    ASSERT_TRUE(db->IsFallback());
    EXPECT_EQ(db->FallbackReason(), path + ": The database disk image is malformed: index sqlite_autoindex_ACTIVITY_1 "
                                          "does not match its table ACTIVITY");
    db->SaveDevice(TDeviceItem(Mac("00:1A:2B:3C:4D:5E")));
    db->AddActivity(Mac("00:1A:2B:3C:4D:5E"), StrToIPAddr("192.168.1.10"));
    db.reset();
    EXPECT_EQ(FileHash(path), damaged);
    EXPECT_EQ(Listing(folder), std::set<std::string>{"Corvane.DB"});
}

// A real file of 3,004 devices, two of them approved with a comment, whose
// DEVICE table has one page overwritten with random bytes.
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
        Database().RecordSighting(host, StrToIPAddr("192.168.1.10"));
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
