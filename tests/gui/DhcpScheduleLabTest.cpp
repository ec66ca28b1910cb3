// The real program in a lab of network namespaces with a one-minute interval,
// while a forged DHCP request every 40 s makes it probe a device whose web page
// takes about 20 s: its full scans still run when they fall due. Needs root.
//
// A full scan shows as a new last-seen time of a peer that only full scans
// probe; the schedule shows in the saved settings.
#include "base/Clock.h"
#include "base/SQLiteDB.h"
#include "base/Unicode.h"
#include "core/Database.h"
#include "tests/net/DhcpForger.h"
#include "tests/support/LabProgram.h"
#include "tests/support/NetLab.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sys/wait.h>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace corvane;
using corvane::test::DbRows;
using corvane::test::DhcpRequestFor;
using corvane::test::TDhcpForger;
using corvane::test::TDhcpPacket;
using corvane::test::TLabProgram;
using corvane::test::TNetLab;
using corvane::test::WaitFor;
using namespace std::chrono_literals;

namespace {

constexpr const char* Prefix = "10.83.0";
constexpr double Second = 1.0 / 86400;

// Answers every connection on port 80 with a page whose body comes ten bytes
// every half second (fast enough for no idle time-out) and ends after 20 s,
// short of its length: a probe of the device takes about 20 s.
constexpr const char* SlowWeb = R"(import socket, threading, time
def serve(c):
    try:
        c.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 100000\r\n\r\n")
        for _ in range(40):
            time.sleep(0.5)
            c.sendall(b"<p>slow</p>")
    except OSError:
        pass
    c.close()
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("0.0.0.0", 80))
s.listen(16)
while True:
    c, _ = s.accept()
    threading.Thread(target=serve, args=(c,), daemon=True).start()
)";

std::string Clock(TDateTime t)
{
    return t == 0 ? std::string("-") : DateTimeToText(t, true).substr(11);
}

// What the test sees of the program, read every poll.
struct TObserved {
    TDateTime NextRescan = 0; // as saved
    TDateTime WitnessSeen = 0;
    TDateTime SlowSeen = 0;
};

} // namespace

TEST(DhcpScheduleLab, ForgedSightingsNeverPutOffTheFullScans)
{
    TNetLab lab(Prefix);
    ASSERT_TRUE(lab.Usable()) << lab.Error();
    lab.AddPeer("witness", 40);
    lab.AddPeer("slow", 31);
    lab.AddPeer("forger", 200);
    {
        std::ofstream(lab.Dir() + "/slowweb.py") << SlowWeb;
    }
    const pid_t slowWeb = lab.Spawn("slow", "exec python3 " + lab.Dir() + "/slowweb.py");
    ASSERT_TRUE(lab.WaitUntil("slow", "ss -Hlnt | grep -q ':80 '", 20000)) << lab.Log("slow");
    TDhcpForger forger(lab.Namespace("forger"));
    ASSERT_TRUE(forger.Usable());

    // The first full scan falls due 8 s after the start, while the first
    // sighting's probe of the slow device runs.
    TLabProgram program(CORVANE_PROGRAM_PATH);
    ASSERT_TRUE(program.Usable()) << program.Error();
    const std::string dbFile = program.DatabaseFile();
    const TDateTime firstDue = Now() + 8 * Second;
    {
        std::unique_ptr<TDatabase> db = TDatabase::Open(dbFile);
        ASSERT_FALSE(db->IsFallback()) << db->FallbackReason();
        db->WriteValue("GenIfName", std::string(TNetLab::ScannerInterface));
        db->WriteValue("GenMaxThreads", 128);
        db->WriteValue("GenRescanFreq", 1);
        db->WriteValue("GenNextRescan", TSettingValue::FromDateTime(firstDue));
        db->WriteValue("AdvOnlineRecog", false);
        db->WriteValue("AdvDhcpMonitor", true);
        db->WriteValue("AutoUpdateEnabled", false);
    }
    program.Start(lab.ScannerNamespace(), {});
    ASSERT_TRUE(lab.WaitUntil("", "ss -Hlnu | grep -q ':67 '", 10000)) << program.Log();

    const std::string witness =
        "SELECT LAST_SEEN FROM DEVICE WHERE HWADDR = '" + Utf8UpperCase(lab.PeerMAC("witness")) + "'";
    const std::string slow = "SELECT LAST_SEEN FROM DEVICE WHERE HWADDR = '" + Utf8UpperCase(lab.PeerMAC("slow")) + "'";
    const auto observe = [&] {
        TObserved o;
        const auto next = DbRows(dbFile, "SELECT VALUE FROM CONFIG WHERE NAME = 'GenNextRescan'");
        if (!next.empty())
            o.NextRescan = TextToDateTime(next.front());
        const auto seen = DbRows(dbFile, witness);
        if (!seen.empty())
            o.WitnessSeen = TextToDateTime(seen.front());
        const auto slowSeen = DbRows(dbFile, slow);
        if (!slowSeen.empty())
            o.SlowSeen = TextToDateTime(slowSeen.front());
        return o;
    };

    // A forged request for the slow device every 40 s, with a MAC that is never
    // its own, so that each one starts a scan of that one address.
    const TDhcpPacket request =
        DhcpRequestFor(StrToIPv4(lab.PeerIP("slow")), StrToMAC("00:16:3e:83:ff:31").Bytes);
    auto nextForgery = std::chrono::steady_clock::now();
    std::vector<std::string> forged;
    std::vector<TDateTime> fullScans; // the witness's last-seen times
    std::vector<TDateTime> schedule;  // every saved GenNextRescan
    std::vector<TDateTime> slowProbes; // the slow device's last-seen times
    const auto pollUntil = [&](const std::function<bool()>& done, TDateTime until) {
        while (Now() < until && program.Running()) {
            if (std::chrono::steady_clock::now() >= nextForgery) {
                EXPECT_TRUE(forger.Send(request));
                forged.push_back(Clock(Now()));
                nextForgery += 40s;
            }
            const TObserved o = observe();
            if (o.WitnessSeen != 0 && (fullScans.empty() || o.WitnessSeen != fullScans.back()))
                fullScans.push_back(o.WitnessSeen);
            if (o.NextRescan != 0 && (schedule.empty() || o.NextRescan != schedule.back()))
                schedule.push_back(o.NextRescan);
            if (o.SlowSeen != 0 && (slowProbes.empty() || o.SlowSeen != slowProbes.back()))
                slowProbes.push_back(o.SlowSeen);
            if (done())
                return true;
            std::this_thread::sleep_for(200ms);
        }
        return false;
    };
    const auto report = [&] {
        std::ostringstream out;
        out << "first due " << Clock(firstDue) << "; forged at";
        for (const auto& t : forged)
            out << ' ' << t;
        out << "; full scans (witness seen) at";
        for (const TDateTime t : fullScans)
            out << ' ' << Clock(t);
        out << "; slow device probed until";
        for (const TDateTime t : slowProbes)
            out << ' ' << Clock(t);
        out << "; saved schedule";
        for (const TDateTime t : schedule)
            out << ' ' << Clock(t);
        return out.str();
    };

    // The first full scan: once the sighting's probe that runs at its due time
    // has ended (about 20 s), not an interval later.
    pollUntil([&] { return !fullScans.empty(); }, firstDue + 40 * Second);
    std::cout << report() << std::endl;
    ASSERT_FALSE(fullScans.empty()) << "no full scan within 40 s of its due time: " << report() << program.Log();
    // (Saved times carry no milliseconds.)
    ASSERT_EQ(schedule.size(), 1u) << "a sighting's scan moved the schedule: " << report();
    EXPECT_NEAR(schedule[0], firstDue, Second) << report();
    ASSERT_FALSE(slowProbes.empty()) << "the sighting started no probe: " << report();
    EXPECT_GE(slowProbes[0], firstDue - Second) << "the sighting's probe had ended before the due time: " << report();
    EXPECT_GE(fullScans[0], firstDue - Second) << report();
    EXPECT_LE(fullScans[0], slowProbes[0] + 5 * Second) << "the full scan did not follow the sighting's scan: "
                                                       << report();

    // Its end schedules the next one; sightings meanwhile never move it, and the
    // next full scan runs when it falls due (or once a sighting's probe then running ends).
    ASSERT_TRUE(pollUntil([&] { return schedule.size() >= 2; }, firstDue + 90 * Second)) << report();
    const TDateTime secondDue = schedule[1];
    EXPECT_GT(secondDue, fullScans[0]) << report();
    EXPECT_LE(secondDue, fullScans[0] + 120 * Second) << report();
    pollUntil([&] { return fullScans.size() >= 2; }, secondDue + 30 * Second);
    const std::string seen = report();
    std::cout << seen << std::endl;
    RecordProperty("schedule", seen);
    ASSERT_GE(fullScans.size(), 2u) << "no second full scan within 30 s of its due time: " << seen;
    EXPECT_GE(fullScans[1], secondDue - Second) << seen;
    EXPECT_LE(fullScans[1], secondDue + 25 * Second) << seen;
    EXPECT_EQ(schedule.size(), 2u) << "a sighting's scan moved the schedule: " << seen;
    EXPECT_GE(forged.size(), 2u) << seen;
    // The sightings did make the program probe the slow device on their own.
    EXPECT_FALSE(DbRows(dbFile, "SELECT 1 FROM DEVICE WHERE HWADDR = '" + Utf8UpperCase(lab.PeerMAC("slow")) + "'").empty())
        << seen;

    // A probe of the slow page would hold the way out for its 20 s.
    lab.Kill(slowWeb);
    const int status = program.Stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << program.Log();
}
