#pragma once
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace corvane::test {

// A throw-away network for tests that need real peers: network namespaces joined
// by one bridge, all on one /24. The calling thread enters the "scanner"
// namespace for the lab's lifetime (threads it starts later inherit it), so the
// code under test sees only the lab: an adapter eth0 and the peers. Nothing can
// leave: the namespaces have no route to the machine's real networks.
//
//   TNetLab lab;                                  // needs root; see Usable()
//   lab.AddPeer("web", 20);                       // 10.77.0.20 in its own namespace
//   lab.Spawn("web", "python3 -m http.server 80");
//   ... probe lab.PeerIP("web") from this thread ...
//
// With TLink::Ports the links end in the switch namespace without a bridge, so
// that a program started there (tests/net/peers/lossyswitch.py) forwards
// between Ports() as it likes: a lossy or slow link.
class TNetLab {
public:
    enum class TLink { Bridge, Ports };
    // `prefix` is the first three octets of the lab's /24; the scanner is <prefix>.<scannerHost>.
    explicit TNetLab(std::string prefix = "10.77.0", int scannerHost = 1, TLink link = TLink::Bridge);
    ~TNetLab();
    TNetLab(const TNetLab&) = delete;
    TNetLab& operator=(const TNetLab&) = delete;

    // False when the lab could not be built (not root, no `ip`); Error() says why.
    bool Usable() const { return Usable_; }
    const std::string& Error() const { return Error_; }

    // Adds a peer <prefix>.<host>/24 with its own namespace and interface eth0.
    // An empty `mac` gives 00:16:3e:77:<host/256>:<host%256> (globally administered).
    void AddPeer(const std::string& name, int host, const std::string& mac = "");
    // A namespace joined to the link without an address (for DHCP clients).
    void AddBarePeer(const std::string& name, const std::string& mac = "");
    // Joins a further interface `card` of the peer to the link (a second network
    // card), up, with `mac` and without an address.
    void AddCard(const std::string& peer, const std::string& card, const std::string& mac);
    void RemovePeer(const std::string& name);

    std::string PeerIP(const std::string& name) const;
    std::string PeerMAC(const std::string& name) const;
    std::string Namespace(const std::string& name) const; // "" = the scanner's
    std::string ScannerIP() const;
    std::string ScannerMAC() const;
    std::string ScannerNamespace() const { return Prefix_ + "-scan"; }
    // Where the links meet: the bridge's namespace, or the switch program's.
    std::string SwitchNamespace() const { return Prefix_ + "-sw"; }
    // Every link's end in the switch namespace, the scanner's first, then in the
    // order the peers and cards were added.
    std::vector<std::string> Ports() const;
    static constexpr const char* ScannerInterface = "eth0";
    const std::string& Subnet() const { return Subnet_; }
    // A folder for the peers' configuration files and logs; removed with the lab.
    const std::string& Dir() const { return Dir_; }

    // Runs `sh -c command` inside the peer's namespace (the scanner's for "") and
    // waits; returns the exit status. Output goes to `output` when given.
    int Exec(const std::string& peer, const std::string& command, std::string* output = nullptr);
    // Starts `sh -c command` in the peer's namespace in a process group of its
    // own, output appended to <Dir>/<peer>.log; stopped at teardown (or by Kill).
    pid_t Spawn(const std::string& peer, const std::string& command);
    void Kill(pid_t pid);
    // Waits until `sh -c check` succeeds in the peer's namespace (polling), up to `ms`.
    bool WaitUntil(const std::string& peer, const std::string& check, int ms);
    // The content of a peer's log (for failure messages).
    std::string Log(const std::string& peer) const;
    // The datagrams the kernel dropped, for want of buffer room, at the UDP
    // sockets bound to `port` in the peer's namespace (the scanner's for "");
    // -1 when none is bound there.
    long UdpDrops(const std::string& peer, int port);

private:
    int Run(const std::vector<std::string>& argv, std::string* output = nullptr);
    // A new veth pair: one end a port of the link, the other `card` in namespace `ns`, with `mac`.
    void Join(const std::string& ns, const std::string& card, const std::string& mac);
    void Teardown();
    void DeleteNamespace(const std::string& ns);
    // Moves `vs` (made in the current namespace, its other end in `ns`) to the
    // switch namespace, where it is one of the lab's ports.
    int Attach(const std::string& vs, const std::string& ns);

    std::string Prefix_;
    std::string Subnet_;
    int ScannerHost_;
    TLink Link_;
    std::string Dir_;
    bool Usable_ = false;
    std::string Error_;
    int OriginalNs_ = -1;
    std::map<std::string, std::pair<int, std::string>> Peers_; // name -> (host, mac)
    std::vector<pid_t> Spawned_;
    std::vector<std::pair<std::string, std::string>> Ports_; // (port, namespace of its other end)
    int PeersAdded_ = 0;
};

}
