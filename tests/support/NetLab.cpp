/*
 * Builds a throwaway Ethernet lab from Linux network namespaces by running the ip tool. A switch
 * namespace holds either a bridge or plain ports, a scanner namespace has an eth0 in the given
 * /24, and peer namespaces are joined through veth pairs. The constructor also moves the calling
 * thread into the scanner namespace, so the test's own sockets act as the scanner, and Teardown
 * moves it back. Peers_, Ports_ and Spawned_ record what was made so RemovePeer, Kill and Teardown
 * can undo it. Every name carries Prefix_, so labs in parallel processes do not collide.
 */
#include "tests/support/NetLab.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sched.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace corvane::test {
namespace {

std::string Mac(int host)
{
    char buf[32];
    // The last two bytes are the host number, high byte then low byte. For example, host 5 ends in
    // 00:05 and host 300 ends in 01:2c.
    std::snprintf(buf, sizeof buf, "00:16:3e:77:%02x:%02x", (host >> 8) & 0xff, host & 0xff);
    return buf;
}

// Numbers the labs within one process. It is atomic so labs made on several threads still get
// distinct prefixes.
std::atomic<int> labCounter{0};

} // namespace

TNetLab::TNetLab(std::string prefix, int scannerHost, TLink link)
    : Subnet_(std::move(prefix)), ScannerHost_(scannerHost), Link_(link)
{
    // Unique per process and lab, short enough for interface names (15 chars).
    Prefix_ = "cvl" + std::to_string(getpid() % 100000) + "x" + std::to_string(labCounter++);
    char dir[] = "/tmp/corvane-lab-XXXXXX";
    if (!mkdtemp(dir)) {
        Error_ = "mkdtemp failed";
        return;
    }
    Dir_ = dir;
    if (geteuid() != 0) {
        Error_ = "needs root (network namespaces)";
        return;
    }
    const std::string sw = SwitchNamespace();
    const std::string scan = ScannerNamespace();
    // On failure, Teardown deletes whichever namespace was already made.
    if (Run({"ip", "netns", "add", sw}) != 0 || Run({"ip", "netns", "add", scan}) != 0) {
        Error_ = "ip netns add failed";
        Teardown();
        return;
    }
    Run({"ip", "-n", sw, "link", "add", "br0", "type", "bridge"});
    Run({"ip", "-n", sw, "link", "set", "br0", "up"});
    Run({"ip", "-n", sw, "link", "set", "lo", "up"});
    // A switch program's ports carry only what it forwards.
    if (Link_ == TLink::Ports)
        Run({"ip", "netns", "exec", sw, "sysctl", "-qw", "net.ipv6.conf.all.disable_ipv6=1",
             "net.ipv6.conf.default.disable_ipv6=1"});
    // The scanner's own adapter.
    const std::string vs = Prefix_ + "s";
    // eth0 is created directly in the scanner namespace, and Attach moves the prefixed end to the
    // switch. Return codes are OR-ed, so any nonzero step fails the build.
    int rc = Run({"ip", "link", "add", vs, "type", "veth", "peer", "name", "eth0", "netns", scan});
    rc |= Attach(vs, scan);
    rc |= Run({"ip", "-n", scan, "link", "set", "eth0", "address", Mac(ScannerHost_)});
    rc |= Run({"ip", "-n", scan, "addr", "add", ScannerIP() + "/24", "dev", "eth0"});
    rc |= Run({"ip", "-n", scan, "link", "set", "eth0", "up"});
    rc |= Run({"ip", "-n", scan, "link", "set", "lo", "up"});
    if (rc != 0) {
        Error_ = "building the scanner's link failed";
        Teardown();
        return;
    }
    // Let unprivileged ICMP sockets work in the lab as on a desktop system.
    Run({"ip", "netns", "exec", scan, "sysctl", "-qw", "net.ipv4.ping_group_range=0 2147483647"});

    // The thread's current namespace is kept open so Teardown can return to it. setns changes the
    // namespace of the calling thread only.
    OriginalNs_ = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    const int target = open(("/run/netns/" + scan).c_str(), O_RDONLY | O_CLOEXEC);
    if (OriginalNs_ < 0 || target < 0 || setns(target, CLONE_NEWNET) != 0) {
        Error_ = "setns into the scanner namespace failed";
        if (target >= 0)
            close(target);
        Teardown();
        return;
    }
    close(target);
    Usable_ = true;
}

TNetLab::~TNetLab()
{
    Teardown();
}

void TNetLab::Teardown()
{
    // Iterates over a copy because Kill erases each pid from Spawned_.
    for (pid_t pid : std::vector<pid_t>(Spawned_))
        Kill(pid);
    if (OriginalNs_ >= 0) {
        setns(OriginalNs_, CLONE_NEWNET);
        close(OriginalNs_);
        OriginalNs_ = -1;
    }
    // Without root no namespace was made, so the deletions are skipped.
    if (geteuid() == 0) {
        std::vector<std::string> namespaces = {SwitchNamespace(), ScannerNamespace()};
        for (const auto& [name, info] : Peers_)
            namespaces.push_back(Namespace(name));
        for (const std::string& ns : namespaces)
            DeleteNamespace(ns);
    }
    Peers_.clear();
    Ports_.clear();
    Usable_ = false;
    if (!Dir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(Dir_, ec);
    }
}

int TNetLab::Run(const std::vector<std::string>& argv, std::string* output)
{
    int pipefd[2] = {-1, -1};
    // The pipe is made only when output is wanted. O_CLOEXEC keeps the read end out of the tool,
    // and the dup2 copies of the write end survive exec.
    if (output && pipe2(pipefd, O_CLOEXEC) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        const int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        dup2(output ? pipefd[1] : devnull, 1);
        dup2(output ? pipefd[1] : devnull, 2);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    if (output) {
        // The parent closes its write end first, or read would never see end of file.
        close(pipefd[1]);
        char buf[4096];
        ssize_t n;
        while ((n = read(pipefd[0], buf, sizeof buf)) > 0)
            output->append(buf, static_cast<std::size_t>(n));
        close(pipefd[0]);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A tool killed by a signal gives 128 plus the signal number, as a shell reports it.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

void TNetLab::AddPeer(const std::string& name, int host, const std::string& mac)
{
    AddBarePeer(name, mac.empty() ? Mac(host) : mac);
    // AddBarePeer stores host 0, and setting the host here lets PeerIP return an address. A bare
    // peer keeps host 0, so PeerIP returns "" for it.
    Peers_[name].first = host;
    const std::string ns = Namespace(name);
    Run({"ip", "-n", ns, "addr", "add", PeerIP(name) + "/24", "dev", "eth0"});
}

void TNetLab::AddBarePeer(const std::string& name, const std::string& mac)
{
    const std::string ns = Namespace(name);
    // The default MAC uses the link counter before Join increments it. For example, with
    // PeersAdded_ at 1 the peer gets Mac(201).
    Peers_[name] = {0, mac.empty() ? Mac(200 + PeersAdded_) : mac};
    Run({"ip", "netns", "add", ns});
    Join(ns, "eth0", Peers_[name].second);
    Run({"ip", "-n", ns, "link", "set", "lo", "up"});
}

void TNetLab::AddCard(const std::string& peer, const std::string& card, const std::string& mac)
{
    // An unknown peer is ignored.
    if (Peers_.count(peer))
        Join(Namespace(peer), card, mac);
}

void TNetLab::Join(const std::string& ns, const std::string& card, const std::string& mac)
{
    // Numbered by a counter, not by the peer count: a peer added after a removal
    // must not take a link name (or default MAC) that another peer still holds.
    const std::string vs = Prefix_ + "p" + std::to_string(PeersAdded_++);
    Run({"ip", "link", "add", vs, "type", "veth", "peer", "name", card, "netns", ns});
    Attach(vs, ns);
    Run({"ip", "-n", ns, "link", "set", card, "address", mac});
    Run({"ip", "-n", ns, "link", "set", card, "up"});
}

int TNetLab::Attach(const std::string& vs, const std::string& ns)
{
    const std::string sw = SwitchNamespace();
    int rc = Run({"ip", "link", "set", vs, "netns", sw});
    if (Link_ == TLink::Bridge)
        rc |= Run({"ip", "-n", sw, "link", "set", vs, "master", "br0"});
    rc |= Run({"ip", "-n", sw, "link", "set", vs, "up"});
    // Every attached link is recorded, the scanner's included, for Ports() and RemovePeer.
    Ports_.emplace_back(vs, ns);
    return rc;
}

std::vector<std::string> TNetLab::Ports() const
{
    std::vector<std::string> ports;
    for (const auto& [port, ns] : Ports_)
        ports.push_back(port);
    return ports;
}

void TNetLab::RemovePeer(const std::string& name)
{
    auto it = Peers_.find(name);
    if (it == Peers_.end())
        return;
    DeleteNamespace(Namespace(name));
    Peers_.erase(it);
    // Drops the records of every link into that namespace, extra cards included.
    std::erase_if(Ports_, [&](const auto& port) { return port.second == Namespace(name); });
}

void TNetLab::DeleteNamespace(const std::string& ns)
{
    // Anything still running in there (daemons that forked away) goes first.
    std::string pids;
    // ip netns pids lists the namespace's processes, which are all killed before the namespace is
    // deleted.
    Run({"ip", "netns", "pids", ns}, &pids);
    std::istringstream in(pids);
    for (pid_t p; in >> p;)
        ::kill(p, SIGKILL);
    Run({"ip", "netns", "del", ns});
}

std::string TNetLab::PeerIP(const std::string& name) const
{
    auto it = Peers_.find(name);
    return it == Peers_.end() || it->second.first == 0 ? "" : Subnet_ + "." + std::to_string(it->second.first);
}

std::string TNetLab::PeerMAC(const std::string& name) const
{
    auto it = Peers_.find(name);
    return it == Peers_.end() ? "" : it->second.second;
}

std::string TNetLab::Namespace(const std::string& name) const
{
    return name.empty() ? ScannerNamespace() : Prefix_ + "-" + name;
}

std::string TNetLab::ScannerIP() const
{
    return Subnet_ + "." + std::to_string(ScannerHost_);
}

std::string TNetLab::ScannerMAC() const
{
    return Mac(ScannerHost_);
}

int TNetLab::Exec(const std::string& peer, const std::string& command, std::string* output)
{
    return Run({"ip", "netns", "exec", Namespace(peer), "sh", "-c", command}, output);
}

long TNetLab::UdpDrops(const std::string& peer, int port)
{
    // /proc/net/udp: the local address (hex, ":PORT") second, the drops last.
    char local[16];
    // Port 53, for example, gives ":0035$", which matches the four hex digits that end the local
    // address field. The largest port still fits the 16-byte buffer.
    std::snprintf(local, sizeof local, ":%04X$", port);
    std::string out;
    // awk sums the drop column over every socket bound to that port. With no match it prints
    // nothing, and the result is -1.
    if (Exec(peer, std::string("awk '$2 ~ /") + local + "/ { n++; d += $NF } END { if (n) print d }' /proc/net/udp",
             &out) != 0 ||
        out.empty())
        return -1;
    return std::strtol(out.c_str(), nullptr, 10);
}

pid_t TNetLab::Spawn(const std::string& peer, const std::string& command)
{
    // An empty peer means the scanner. Output is appended to that peer's log, which Log reads
    // back.
    const std::string log = Dir_ + "/" + (peer.empty() ? "scanner" : peer) + ".log";
    const std::string ns = Namespace(peer);
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        setpgid(0, 0);
        const int devnull = open("/dev/null", O_RDONLY);
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        dup2(devnull, 0);
        dup2(out, 1);
        dup2(out, 2);
        execlp("ip", "ip", "netns", "exec", ns.c_str(), "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // setpgid runs in both parent and child, so the group exists whichever runs first. Kill
    // signals the whole group through the negative pid.
    setpgid(pid, pid);
    Spawned_.push_back(pid);
    return pid;
}

void TNetLab::Kill(pid_t pid)
{
    // Each only once: a process reaped already would only be waited for in vain,
    // and its number may since belong to another.
    const auto it = std::find(Spawned_.begin(), Spawned_.end(), pid);
    if (pid <= 0 || it == Spawned_.end())
        return;
    Spawned_.erase(it);
    ::kill(-pid, SIGTERM);
    // Up to 50 polls of 20 ms, about one second, before the group gets SIGKILL.
    for (int i = 0; i < 50; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

bool TNetLab::WaitUntil(const std::string& peer, const std::string& check, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The check runs at least once, even when ms is 0.
    do {
        if (Exec(peer, check) == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

std::string TNetLab::Log(const std::string& peer) const
{
    std::ifstream in(Dir_ + "/" + (peer.empty() ? "scanner" : peer) + ".log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}
