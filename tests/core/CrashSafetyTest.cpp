#include "core/Database.h"

#include "core/DeviceItem.h"
#include "tests/core/StorageTestSupport.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>

using namespace corvane;
using namespace corvane::test;

namespace {

THWAddr NumberedMac(std::uint32_t n)
{
    return THWAddr{{0x02, 0x00, static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                    static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)}};
}

// The child: records device after device as a scan does (its row and its
// activity row in one transaction), and reports the number of each committed one. Never
// returns.
[[noreturn]] void WriteUntilKilled(const std::string& path, std::uint32_t first, int report)
{
    int status = 0;
    try {
        auto db = TDatabase::Open(path);
        if (db->IsFallback())
            _exit(2);
        for (std::uint32_t n = first;; ++n) {
            TDeviceItem item(NumberedMac(n));
            item.Info = "device " + std::to_string(n);
            db->RecordSighting(item, TIPAddr());
            if (write(report, &n, sizeof n) != sizeof n)
                _exit(3);
        }
    } catch (...) {
        status = 4;
    }
    _exit(status);
}

// Reads reports until at least Wanted more arrived (or the pipe ends); gives
// the last committed number, or -1 when none came.
std::int64_t ReadReports(int fd, std::int64_t last, int wanted, bool untilEnd)
{
    for (int got = 0; untilEnd || got < wanted; ++got) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 30000) <= 0)
            break;
        std::uint32_t n = 0;
        if (read(fd, &n, sizeof n) != sizeof n)
            break;
        last = n;
    }
    return last;
}

TEST_F(TStorageTest, EveryCommittedDeviceSurvivesAKilledWriter)
{
    const std::string path = Dir / "crash.DB";
    TDatabase::Open(path).reset();
    std::int64_t committed = -1;

    // Killed several times, at different delays after a report, so that kills
    // land inside transactions and commits (one write pair takes about a millisecond).
    const int delaysUs[] = {0, 250, 500, 750, 1000, 1500};
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            WriteUntilKilled(path, static_cast<std::uint32_t>(committed + 1), fds[1]);
        }
        close(fds[1]);
        const std::int64_t before = committed;
        committed = ReadReports(fds[0], committed, 40, false);
        usleep(delaysUs[round]);
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        committed = ReadReports(fds[0], committed, 0, true); // what it reported before it died
        close(fds[0]);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself with " << WEXITSTATUS(status);
        ASSERT_GT(committed, before) << "the writer committed nothing";

        // The file opens as it is (a journal left behind is rolled back) and
        // holds every reported device; at most one more committed unreported.
        auto db = TDatabase::Open(path);
        ASSERT_FALSE(db->IsFallback()) << db->FallbackReason();
        EXPECT_EQ(Value(*db, "PRAGMA integrity_check"), "ok");
        const std::int64_t rows = std::stoll(Value(*db, "SELECT COUNT(*) FROM DEVICE"));
        EXPECT_GE(rows, committed + 1);
        EXPECT_LE(rows, committed + 2);
        EXPECT_EQ(Value(*db, "SELECT COUNT(*) FROM ACTIVITY"), std::to_string(rows));
        for (std::int64_t n = 0; n <= committed; ++n) {
            TSQLiteDB::TStatementScope statement(*db, "SELECT INFO FROM DEVICE WHERE HWADDR = :HWADDR");
            db->BindHWAddr("HWADDR", NumberedMac(static_cast<std::uint32_t>(n)));
            ASSERT_TRUE(db->Step()) << "device " << n << " is missing";
            EXPECT_EQ(db->ColumnTextByName("INFO"), "device " + std::to_string(n));
        }
        committed = rows - 1; // the next writer goes on after the last stored row
    }
}

}
