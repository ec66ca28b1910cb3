// The real program, started as the run command starts it (file capabilities
// CAP_NET_RAW and CAP_NET_BIND_SERVICE, no CAP_NET_ADMIN, not root), scans a
// lab twice; a device that left between the scans is not seen by the second
// one, although the kernel still remembers it. Needs root.
#include "base/Unicode.h"
#include "core/Database.h"
#include "tests/support/LabProgram.h"
#include "tests/support/NetLab.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

using namespace corvane;
using corvane::test::DbRows;
using corvane::test::TLabProgram;
using corvane::test::TNetLab;
using corvane::test::WaitFor;
using namespace std::chrono_literals;

namespace {

// Starts the program with the "scan" switch and waits for the end of its scan
// (which saves the next scan's time), then lets it leave.
void ScanOnce(TLabProgram& program, const TNetLab& lab)
{
    const std::string dbFile = program.DatabaseFile();
    {
        std::unique_ptr<TDatabase> db = TDatabase::Open(dbFile);
        db->Exec("DELETE FROM CONFIG WHERE NAME = 'GenNextRescan'");
    }
    program.Start(lab.ScannerNamespace());
    const auto scanned = [&] {
        const auto rows = DbRows(dbFile, "SELECT VALUE FROM CONFIG WHERE NAME = 'GenNextRescan'");
        return !rows.empty() && !rows.front().empty() && rows.front().rfind("1899", 0) != 0;
    };
    ASSERT_TRUE(WaitFor([&] { return scanned() || !program.Running(); }, 90s)) << program.Log();
    ASSERT_TRUE(scanned()) << program.Log();
    EXPECT_EQ(program.EffectiveCapabilities(), "0000000000002400") << "the run command's capabilities only";
    const int status = program.Stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << program.Log();
}

} // namespace

TEST(DepartedDeviceLab, SecondScanDoesNotReportADeviceThatLeft)
{
    TNetLab lab("10.84.0");
    ASSERT_TRUE(lab.Usable()) << lab.Error();
    lab.AddPeer("stays", 20);
    lab.AddPeer("leaves", 21);
    lab.AddPeer("quiet", 22);
    lab.Exec("quiet", "sysctl -qw net.ipv4.icmp_echo_ignore_all=1");

    TLabProgram program(CORVANE_PROGRAM_PATH);
    ASSERT_TRUE(program.Usable()) << program.Error();
    const std::string dbFile = program.DatabaseFile();
    {
        std::unique_ptr<TDatabase> db = TDatabase::Open(dbFile);
        ASSERT_FALSE(db->IsFallback()) << db->FallbackReason();
        db->WriteValue("GenIfName", std::string(TNetLab::ScannerInterface));
        db->WriteValue("GenMaxThreads", 128);
        db->WriteValue("AdvOnlineRecog", false);
        db->WriteValue("AdvDhcpMonitor", false);
        db->WriteValue("AutoUpdateEnabled", false);
    }
    const auto mac = [&](const std::string& peer) { return Utf8UpperCase(lab.PeerMAC(peer)); };
    const auto activity = [&](const std::string& peer) {
        return DbRows(dbFile, "SELECT COUNT(*) FROM ACTIVITY WHERE HWADDR = '" + mac(peer) + "'");
    };
    const auto lastSeen = [&](const std::string& peer) {
        return DbRows(dbFile, "SELECT LAST_SEEN FROM DEVICE WHERE HWADDR = '" + mac(peer) + "'");
    };

    ASSERT_NO_FATAL_FAILURE(ScanOnce(program, lab));
    for (const char* peer : {"stays", "leaves", "quiet"})
        ASSERT_EQ(activity(peer), std::vector<std::string>{"1"}) << peer << "\n" << program.Log();

    // The device leaves; the scanner's kernel keeps its neighbour entry. The
    // activity is cleared, so that the second scan shows what it writes itself.
    ASSERT_EQ(lab.Exec("leaves", "ip link set eth0 down"), 0);
    {
        std::unique_ptr<TDatabase> db = TDatabase::Open(dbFile);
        db->Exec("DELETE FROM ACTIVITY");
    }
    const auto leftSeen = lastSeen("leaves"), staysSeen = lastSeen("stays");
    std::this_thread::sleep_for(1100ms); // last sightings are kept to the second
    std::string neighbours;
    lab.Exec("", "ip neigh show " + lab.PeerIP("leaves"), &neighbours);
    ASSERT_NE(Utf8UpperCase(neighbours).find(mac("leaves")), std::string::npos) << "the kernel remembers it: " << neighbours;

    ASSERT_NO_FATAL_FAILURE(ScanOnce(program, lab));
    EXPECT_EQ(activity("stays"), std::vector<std::string>{"1"}) << program.Log();
    EXPECT_EQ(activity("quiet"), std::vector<std::string>{"1"}) << "found by its answer to ARP alone";
    EXPECT_EQ(activity("leaves"), std::vector<std::string>{"0"});
    EXPECT_EQ(lastSeen("leaves"), leftSeen);
    EXPECT_NE(lastSeen("stays"), staysSeen) << "a device that is there is seen again";
}
