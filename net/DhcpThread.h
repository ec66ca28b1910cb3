#pragma once
#include "base/WaitableThread.h"
#include "net/DhcpConfirmer.h"
#include "net/HWAddr.h"
#include "net/IPAddr.h"
#include "net/SightingQueue.h"
#include "net/SightingSource.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <span>
#include <vector>

namespace corvane {

class TPhysMap;

// MAC addresses already handed over or present at the start. Anyone on the
// link can make up MACs, so it keeps at most Limit of them and forgets the one
// least recently met first; a forgotten MAC seen again is only handed over again.
class TSeenList {
public:
    explicit TSeenList(std::size_t limit) : Limit_(limit < 1 ? 1 : limit) {}
    bool Contains(const THWAddr& mac) const { return Index_.contains(mac); }
    // Adds the MAC, or marks it as just met.
    void Add(const THWAddr& mac);
    std::size_t Count() const { return Index_.size(); }

private:
    std::size_t Limit_;
    std::list<THWAddr> Order_; // least recently met first
    std::map<THWAddr, std::list<THWAddr>::iterator> Index_;
};

// Notices devices joining the network: listens for DHCP requests on the server
// port, confirms that the device answers at the address it asked for, and hands
// the address with the MAC it answers with to the user-interface thread. Once a
// second it also reads the IPv4 neighbour table; an entry whose MAC was not seen
// before is only a hint (anyone's ARP request makes one), confirmed the same way
// before it is handed over.
//
// One thread does it all without ever blocking on the network: it waits on the
// server socket and both lanes' sockets together, reads at most a burst of
// requests per turn, and confirms every pending address at once (see
// TDhcpConfirmer), so a flood of requests neither holds it nor hides a real
// client. Requests and hints have lanes of their own: hints are asked at once,
// a few times, at most HintLimits().MaxPending at a time, and a hint that finds
// its lane full is left for a later pass; a flood of made-up neighbours thus
// costs a bounded number of our own ARP requests and never delays a request.
//
// Confirmed sightings are queued for the user-interface thread (TSightingQueue);
// the listener never waits for that thread, so its sockets are read on time
// whatever the window is doing.
//
// Runs from its creation until it is destroyed; the destructor stops it, waits
// for it, and on the user-interface thread delivers the sightings still queued.
class TDhcpThread final : public TWaitableThread {
public:
    static constexpr std::uint16_t ServerPort = 67;
    // More than the kernel's neighbour table holds by default (1,024 entries),
    // so devices still present are never the ones forgotten.
    static constexpr std::size_t SeenLimit = 4096;
    // How long one pass may read requests before the confirmer and the table
    // get their turn: a burst is read whole, a flood cannot starve them.
    static constexpr std::chrono::milliseconds ReceivePass{20};

    // The requests' lane. A client takes its address only after the server's
    // answer and its own set-up, which on a busy machine takes seconds: the
    // first try waits a second, and each try gives the device two (a second's
    // wait and a second for its echo) before the next, four tries in all, so
    // a device has about 9 s to answer at its new address.
    static TDhcpConfirmer::TLimits RequestLimits()
    {
        return {.MaxPending = 4096,
                .Tries = 4,
                .Interval = std::chrono::milliseconds(2000),
                .FirstTry = std::chrono::milliseconds(1000)};
    }

    // The neighbour-table hints' lane: asked at once, a few times; when full a
    // new hint is refused, not an older one pushed out, and stays unseen so
    // that a later pass offers it again.
    static TDhcpConfirmer::TLimits HintLimits()
    {
        return {.MaxPending = 128, .Tries = 3, .FirstTry = std::chrono::milliseconds(0), .RefuseWhenFull = true};
    }

    explicit TDhcpThread(TDhcpDeviceEvent onDevice, TDhcpConfirmer::TLimits limits = RequestLimits(),
                         TDhcpConfirmer::TLimits hintLimits = HintLimits());
    ~TDhcpThread() override;

    // Whether the listening socket could be bound (without it only the
    // neighbour table is watched).
    bool Listening() const { return Socket_ >= 0; }

protected:
    void TerminatedSet() override;
    void DoExecute() override;

private:
    void ReceiveRequests();
    void HandlePacket(std::span<const std::uint8_t> packet);
    void ScanNeighbourTable();
    void Report(const TIPAddr& ip, const THWAddr& mac, TSightingSource source);
    void CloseDescriptors();

    // Bounded by what the two lanes can confirm at once.
    const std::shared_ptr<TSightingQueue> Sightings_;
    // Touched by the listener thread only.
    TSeenList SeenList{SeenLimit};
    TDhcpConfirmer Confirmer_; // DHCP requests
    TDhcpConfirmer Hints_;     // new neighbour-table entries
    std::unique_ptr<TPhysMap> NeighbourTable;
    int Socket_ = -1;
    // Becomes readable once a stop is requested; ends a pending wait.
    int StopFd_ = -1;
    std::vector<std::uint8_t> Buffer_;
};

}
