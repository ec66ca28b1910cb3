// The real program in a lab of network namespaces: started with the "scan"
// switch on a database that chooses the lab's adapter, it scans the /24 and
// leaves the devices and their activity in the database; a DHCP client that
// joins later is probed within seconds. Needs root.
#include "base/SQLiteDB.h"
#include "core/Database.h"
#include "tests/support/NetLab.h"
#include "tests/support/SourceFolder.h"
#include "tests/support/TempDir.h"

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
using corvane::test::TNetLab;
using namespace std::chrono_literals;

namespace {

constexpr const char* Prefix = "10.79.0";

std::string PeerScripts()
{
    return test::SourceFolder() + "/tests/net/peers/";
}

void WriteFile(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Looks at what the program wrote without a schema step of its own.
class TPeekDb : public TSQLiteDB {
public:
    TPeekDb(TCreateKey key, const std::string& fileName) : TSQLiteDB(key, fileName) {}

protected:
    void InitSchema() override { SetBusyTimeout(2000); }
};

// Every row of Sql, cells joined by "|"; empty when the file is busy or not there yet.
std::vector<std::string> Rows(const std::string& file, const std::string& sql)
{
    std::vector<std::string> rows;
    try {
        auto db = TSQLiteDB::Create<TPeekDb>(file);
        TSQLiteDB::TStatementScope statement(*db, sql);
        while (db->Step()) {
            std::string row;
            for (int i = 0; i < static_cast<int>(db->ColumnNames().size()); ++i)
                row += (i ? "|" : "") + db->ColumnText(i);
            rows.push_back(row);
        }
    } catch (const ESQLiteException&) {
        rows.clear();
    }
    return rows;
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

// The program, started in the scanner's namespace with private folders.
class TProgram {
public:
    TProgram(const std::string& ns, const std::string& root, const std::string& log)
    {
        Pid_ = fork();
        if (Pid_ == 0) {
            const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            const int in = open("/dev/null", O_RDONLY);
            dup2(in, 0);
            dup2(out, 1);
            dup2(out, 2);
            setpgid(0, 0);
            const std::vector<std::string> env = {
                "PATH=/usr/sbin:/usr/bin:/sbin:/bin", "HOME=" + root + "/home",
                "XDG_RUNTIME_DIR=" + root + "/run", "XDG_CONFIG_HOME=" + root + "/config",
                "XDG_DATA_HOME=" + root + "/data", "XDG_STATE_HOME=" + root + "/state",
                "XDG_CACHE_HOME=" + root + "/cache", "QT_QPA_PLATFORM=offscreen", "LANG=C.UTF-8"};
            std::vector<std::string> args = {"ip", "netns", "exec", ns, "env", "-i"};
            args.insert(args.end(), env.begin(), env.end());
            args.push_back(CORVANE_PROGRAM_PATH);
            args.push_back("-scan");
            std::vector<char*> argv;
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execvp("ip", argv.data());
            _exit(127);
        }
    }
    ~TProgram() { Stop(); }

    bool Running()
    {
        if (Pid_ <= 0)
            return false;
        int status = 0;
        if (waitpid(Pid_, &status, WNOHANG) == Pid_) {
            Pid_ = -1;
            ExitStatus_ = status;
            return false;
        }
        return true;
    }
    // Asks it to end as the desktop session would, then insists.
    int Stop()
    {
        if (Pid_ > 0) {
            ::kill(Pid_, SIGTERM);
            if (!WaitFor([this] { return !Running(); }, 15s)) {
                ::kill(-Pid_, SIGKILL);
                waitpid(Pid_, &ExitStatus_, 0);
                Pid_ = -1;
            }
        }
        return ExitStatus_;
    }

private:
    pid_t Pid_ = -1;
    int ExitStatus_ = -1;
};

} // namespace

TEST(ScanLab, ProgramScansTheSubnetAndProbesADhcpClient)
{
    CORVANE_REQUIRE_ROOT();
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

    lab.Spawn("web", "exec python3 " + PeerScripts() + "web.py '80:200:Lab Web'");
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
    const std::string root = dir + "/user";
    for (const char* sub : {"home", "run", "config", "data", "state", "cache"})
        std::filesystem::create_directories(root + "/" + sub);
    std::filesystem::permissions(root + "/run", std::filesystem::perms::owner_all);
    const std::string dbFile = root + "/data/Quillon/Corvane/Corvane.DB";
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
    TProgram program(lab.ScannerNamespace(), root, dir + "/program.log");
    // The end of the scan saves the settings, with the next scan's time in them.
    const auto scanned = [&] {
        const auto rows = Rows(dbFile, "SELECT VALUE FROM CONFIG WHERE NAME = 'GenNextRescan'");
        return !rows.empty() && rows.front().rfind("1899", 0) != 0 && !rows.front().empty();
    };
    ASSERT_TRUE(WaitFor([&] { return scanned() || !program.Running(); }, 90s));
    ASSERT_TRUE(program.Running()) << ReadFile(dir + "/program.log");
    ASSERT_TRUE(scanned()) << ReadFile(dir + "/program.log");
    const double scanSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    RecordProperty("scan_seconds", std::to_string(scanSeconds));

    // Every live host, this computer and the gateway approved, the others not.
    const auto mac = [&](const std::string& peer) { return Upper(lab.PeerMAC(peer)); };
    std::set<std::string> expected = {Upper(lab.ScannerMAC()) + "|1|This computer", mac("gw") + "|1|Internet gateway"};
    for (const char* peer : {"web", "nb", "mdns", "snmp", "dhcpd"})
        expected.insert(mac(peer) + "|0|");
    const auto devices = Rows(dbFile, "SELECT HWADDR, KNOWN, INFO FROM DEVICE");
    EXPECT_EQ(std::set<std::string>(devices.begin(), devices.end()), expected);
    std::set<std::string> activity = {Upper(lab.ScannerMAC()) + "|" + lab.ScannerIP()};
    for (const auto& [name, host] : peers)
        activity.insert(mac(name) + "|" + lab.PeerIP(name));
    const auto recorded = Rows(dbFile, "SELECT HWADDR, IPADDR FROM ACTIVITY");
    EXPECT_EQ(std::set<std::string>(recorded.begin(), recorded.end()), activity);

    // A device joins by DHCP: the program notices its request and probes it.
    const std::string clientMac = "02:16:3e:79:00:99";
    lab.AddBarePeer("client", clientMac);
    WriteFile(dir + "/udhcpc.sh", "#!/bin/sh\ncase \"$1\" in bound|renew) ip addr add \"$ip/24\" dev \"$interface\";; "
                                  "esac\nexit 0\n");
    std::filesystem::permissions(dir + "/udhcpc.sh", std::filesystem::perms::owner_all);
    const auto joined = std::chrono::steady_clock::now();
    lab.Spawn("client", "exec busybox udhcpc -f -i eth0 -s " + dir + "/udhcpc.sh");
    const std::string clientRow = "SELECT IPADDR FROM ACTIVITY WHERE HWADDR = '" + Upper(clientMac) + "'";
    ASSERT_TRUE(WaitFor([&] { return !Rows(dbFile, clientRow).empty() || !program.Running(); }, 30s))
        << "client: " << lab.Log("client") << "\nprogram: " << ReadFile(dir + "/program.log");
    const auto clientIp = Rows(dbFile, clientRow);
    ASSERT_EQ(clientIp.size(), 1u) << ReadFile(dir + "/program.log");
    EXPECT_EQ(clientIp.front().rfind(std::string(Prefix) + ".1", 0), 0u) << clientIp.front();
    RecordProperty("dhcp_seconds",
                   std::to_string(std::chrono::duration<double>(std::chrono::steady_clock::now() - joined).count()));
    EXPECT_EQ(Rows(dbFile, "SELECT KNOWN FROM DEVICE WHERE HWADDR = '" + Upper(clientMac) + "'"),
              std::vector<std::string>{"0"});

    // The session ends: the program saves and leaves by itself.
    const int status = program.Stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << ReadFile(dir + "/program.log");
}
