// The real program in a lab of network namespaces: started with the "scan"
// switch on a database that chooses the lab's adapter, it scans the /24 and
// leaves the devices and their activity in the database; a DHCP client that
// joins later is probed within seconds. Needs root.
#include "base/SQLiteDB.h"
#include "base/Unicode.h"
#include "core/Database.h"
#include "tests/support/LabProgram.h"
#include "tests/support/NetLab.h"
#include "tests/support/SourceFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace corvane;
using corvane::test::DbRows;
using corvane::test::TLabProgram;
using corvane::test::TNetLab;
using corvane::test::WaitFor;
using namespace std::chrono_literals;

namespace {

constexpr const char* Prefix = "10.79.0";


void WriteFile(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
}

} // namespace

TEST(ScanLab, ProgramScansTheSubnetAndProbesADhcpClient)
{
    TNetLab lab(Prefix);
    ASSERT_TRUE(lab.Usable()) << lab.Error();
    const std::string dir = lab.Dir();

    // Peers: the gateway, a web server, NetBIOS, multicast-DNS and SNMP
    // responders, a DHCP server; .30 is an address without a host.
    const std::map<std::string, int> peers = {{"gw", 254}, {"web", 20}, {"nb", 21}, {"mdns", 22}, {"snmp", 23},
                                              {"dhcpd", 2}};
    for (const auto& [name, host] : peers)
        lab.AddPeer(name, host);
    lab.Exec("", "ip route add default via " + lab.PeerIP("gw"));
    // Name look-ups of the program go to the lab's gateway, where nothing answers.
    const std::string netnsEtc = "/etc/netns/" + lab.ScannerNamespace();
    WriteFile(netnsEtc + "/resolv.conf", "nameserver " + lab.PeerIP("gw") + "\n");
    struct TCleanEtc {
        std::string Path;
        ~TCleanEtc()
        {
            std::error_code ec;
            std::filesystem::remove_all(Path, ec);
            std::filesystem::remove(std::filesystem::path(Path).parent_path(), ec); // only when empty
        }
    } cleanEtc{netnsEtc};

    lab.Spawn("web", "exec python3 " + test::PeerScripts() + "web.py '80:200:Lab Web'");
    for (const char* sub : {"nb/lock", "nb/state", "nb/cache", "nb/pid", "nb/private", "nb/ncalrpc"})
        std::filesystem::create_directories(dir + "/" + sub);
    std::string smb = "[global]\nnetbios name = CVLABNB\nworkgroup = LABGROUP\ninterfaces = eth0\n"
                      "bind interfaces only = yes\n";
    for (const char* sub : {"lock", "state", "cache", "pid"})
        smb += std::string(sub) + " directory = " + dir + "/nb/" + sub + "\n";
    smb += "private dir = " + dir + "/nb/private\nncalrpc dir = " + dir + "/nb/ncalrpc\nlog file = " + dir + "/nb/log\n";
    WriteFile(dir + "/nb/smb.conf", smb);
    lab.Spawn("nb", "exec nmbd -F --debug-stdout --no-process-group -s " + dir + "/nb/smb.conf");
    WriteFile(dir + "/avahi.conf", "[server]\nhost-name=cvlabmdns\ndomain-name=local\nuse-ipv4=yes\nuse-ipv6=no\n"
                                   "allow-interfaces=eth0\nenable-dbus=no\n[publish]\npublish-addresses=yes\n"
                                   "publish-workstation=no\n");
    lab.Spawn("mdns", "exec unshare -m sh -c 'mount -t tmpfs tmpfs /run && mkdir -p /run/avahi-daemon && "
                      "exec avahi-daemon --no-drop-root --no-chroot --no-rlimits -f " + dir + "/avahi.conf'");
    std::filesystem::create_directories(dir + "/snmp");
    WriteFile(dir + "/snmpd.conf", "agentAddress udp:161\nrocommunity public\nsysName cv-lab-snmp\n");
    lab.Spawn("snmp", "MIBS= SNMP_PERSISTENT_DIR=" + dir + "/snmp exec snmpd -f -Lo -C -c " + dir +
                          "/snmpd.conf -p " + dir + "/snmp/pid");
    lab.Spawn("dhcpd", "exec dnsmasq -k -C /dev/null --port=0 --interface=eth0 --bind-interfaces "
                       "--dhcp-range=" + std::string(Prefix) + ".100," + Prefix + ".110,255.255.255.0,1h "
                       "--dhcp-leasefile=" + dir + "/leases --pid-file=" + dir + "/dnsmasq.pid");
    const std::pair<const char*, std::string> ready[] = {
        {"web", "ss -Hlnt | grep -q ':80 '"},
        {"nb", "ss -Hlnu | grep -q ':137 '"},
        {"mdns", "ss -Hlnu | grep -q ':5353 '"},
        {"snmp", "ss -Hlnu | grep -q ':161 '"},
        {"dhcpd", "ss -Hlnu | grep -q ':67 '"},
    };
    for (const auto& [peer, check] : ready)
        ASSERT_TRUE(lab.WaitUntil(peer, check, 20000)) << peer << " did not come up: " << lab.Log(peer);

    // The settings choose the lab's adapter; nothing may reach outside services.
    // The program runs as a desktop user with only the run command's file capabilities.
    TLabProgram program(CORVANE_PROGRAM_PATH);
    ASSERT_TRUE(program.Usable()) << program.Error();
    const std::string dbFile = program.DatabaseFile();
    {
        std::unique_ptr<TDatabase> db = TDatabase::Open(dbFile);
        ASSERT_FALSE(db->IsFallback()) << db->FallbackReason();
        db->WriteValue("GenIfName", std::string(TNetLab::ScannerInterface));
        db->WriteValue("GenMaxThreads", 128);
        db->WriteValue("AdvOnlineRecog", false);
        db->WriteValue("AdvDhcpMonitor", true);
        db->WriteValue("AutoUpdateEnabled", false);
    }

    const auto started = std::chrono::steady_clock::now();
    program.Start(lab.ScannerNamespace());
    // The end of the scan saves the settings, with the next scan's time in them.
    const auto scanned = [&] {
        const auto rows = DbRows(dbFile, "SELECT VALUE FROM CONFIG WHERE NAME = 'GenNextRescan'");
        return !rows.empty() && rows.front().rfind("1899", 0) != 0 && !rows.front().empty();
    };
    ASSERT_TRUE(WaitFor([&] { return scanned() || !program.Running(); }, 90s));
    ASSERT_TRUE(program.Running()) << program.Log();
    ASSERT_TRUE(scanned()) << program.Log();
    // CAP_NET_BIND_SERVICE and CAP_NET_RAW, nothing else.
    EXPECT_EQ(program.EffectiveCapabilities(), "0000000000002400");
    const double scanSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    RecordProperty("scan_seconds", std::to_string(scanSeconds));

    // Every live host, this computer and the gateway approved, the others not.
    const auto mac = [&](const std::string& peer) { return Utf8UpperCase(lab.PeerMAC(peer)); };
    std::set<std::string> expected = {Utf8UpperCase(lab.ScannerMAC()) + "|1|This computer", mac("gw") + "|1|Internet gateway"};
    for (const char* peer : {"web", "nb", "mdns", "snmp", "dhcpd"})
        expected.insert(mac(peer) + "|0|");
    const auto devices = DbRows(dbFile, "SELECT HWADDR, KNOWN, INFO FROM DEVICE");
    EXPECT_EQ(std::set<std::string>(devices.begin(), devices.end()), expected);
    std::set<std::string> activity = {Utf8UpperCase(lab.ScannerMAC()) + "|" + lab.ScannerIP()};
    for (const auto& [name, host] : peers)
        activity.insert(mac(name) + "|" + lab.PeerIP(name));
    const auto recorded = DbRows(dbFile, "SELECT HWADDR, IPADDR FROM ACTIVITY");
    EXPECT_EQ(std::set<std::string>(recorded.begin(), recorded.end()), activity);

    // A device joins by DHCP: the program notices its request and probes it.
    const std::string clientMac = "02:16:3e:79:00:99";
    lab.AddBarePeer("client", clientMac);
    WriteFile(dir + "/udhcpc.sh", "#!/bin/sh\ncase \"$1\" in bound|renew) ip addr add \"$ip/24\" dev \"$interface\";; "
                                  "esac\nexit 0\n");
    std::filesystem::permissions(dir + "/udhcpc.sh", std::filesystem::perms::owner_all);
    const auto joined = std::chrono::steady_clock::now();
    lab.Spawn("client", "exec busybox udhcpc -f -i eth0 -s " + dir + "/udhcpc.sh");
    const std::string clientRow = "SELECT IPADDR FROM ACTIVITY WHERE HWADDR = '" + Utf8UpperCase(clientMac) + "'";
    ASSERT_TRUE(WaitFor([&] { return !DbRows(dbFile, clientRow).empty() || !program.Running(); }, 30s))
        << "client: " << lab.Log("client") << "\nprogram: " << program.Log();
    const auto clientIp = DbRows(dbFile, clientRow);
    ASSERT_EQ(clientIp.size(), 1u) << program.Log();
    EXPECT_EQ(clientIp.front().rfind(std::string(Prefix) + ".1", 0), 0u) << clientIp.front();
    RecordProperty("dhcp_seconds",
                   std::to_string(std::chrono::duration<double>(std::chrono::steady_clock::now() - joined).count()));
    EXPECT_EQ(DbRows(dbFile, "SELECT KNOWN FROM DEVICE WHERE HWADDR = '" + Utf8UpperCase(clientMac) + "'"),
              std::vector<std::string>{"0"});

    // The session ends: the program saves and leaves by itself.
    const int status = program.Stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << program.Log();
}
