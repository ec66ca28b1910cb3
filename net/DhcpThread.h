#pragma once
#include "base/WaitableThread.h"
#include "net/DhcpConfirmPool.h"
#include "net/HWAddr.h"
#include "net/IPAddr.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <vector>

namespace corvane {

class TPhysMap;

// Receives one sighting (IPv4 address, MAC) on the user-interface thread.
using TDhcpDeviceEvent = std::function<void(const TIPAddr& ip, const THWAddr& mac)>;

// Notices devices joining the network: listens for DHCP requests on the server
// port, confirms that the device answers at the address it asked for, and hands
// the pair to the user-interface thread. Once a second it also reads the IPv4
// neighbour table and hands over every MAC address not seen before.
//
// Requests are confirmed side by side on a small bounded pool, so that one for an
// address nobody answers never holds up another; the listener itself only reads
// and parses packets, and the pool drops what it cannot keep up with.
//
// Runs from its creation until it is destroyed; the destructor stops it and waits
// (on the user-interface thread that wait keeps serving hand-overs).
class TDhcpThread final : public TWaitableThread {
public:
    static constexpr std::uint16_t ServerPort = 67;

    explicit TDhcpThread(TDhcpDeviceEvent onDevice,
                         TDhcpConfirmPool::TLimits limits = TDhcpConfirmPool::TLimits{});
    ~TDhcpThread() override;

    // Whether the listening socket could be bound (without it only the
    // neighbour table is watched).
    bool Listening() const { return Socket_ >= 0; }

protected:
    void TerminatedSet() override;
    void DoExecute() override;

private:
    // Waits up to a second for one datagram; false on time-out, error or stop.
    bool Receive(std::vector<std::uint8_t>& packet);
    void HandlePacket(std::span<const std::uint8_t> packet);
    // On a pool thread.
    void Confirm(const TDhcpCandidate& candidate);
    void ScanNeighbourTable();
    void Report(const TIPAddr& ip, const THWAddr& mac);
    void NotifyDevice(const TIPAddr& ip, const THWAddr& mac);
    void CloseDescriptors();

    TDhcpDeviceEvent OnDevice;
    // Written by the pool's confirmations and the neighbour-table pass.
    std::mutex SeenLock_;
    std::set<THWAddr> SeenList;
    TDhcpConfirmPool Confirmations_;
    std::unique_ptr<TPhysMap> NeighbourTable;
    int Socket_ = -1;
    // Becomes readable once a stop is requested; ends a pending receive.
    int StopFd_ = -1;
    std::vector<std::uint8_t> Buffer_;
};

}
