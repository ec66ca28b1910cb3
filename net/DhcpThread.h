#pragma once
#include "base/WaitableThread.h"
#include "net/HWAddr.h"
#include "net/IPAddr.h"

#include <cstdint>
#include <functional>
#include <memory>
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
// Runs from its creation until it is destroyed; the destructor stops it and waits
// (on the user-interface thread that wait keeps serving hand-overs).
class TDhcpThread final : public TWaitableThread {
public:
    static constexpr std::uint16_t ServerPort = 67;

    explicit TDhcpThread(TDhcpDeviceEvent onDevice);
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
    void Confirm(std::uint32_t ipv4, THWAddr mac);
    void ScanNeighbourTable();
    void Report(const TIPAddr& ip, const THWAddr& mac);
    void NotifyDevice();
    void CloseDescriptors();

    THWAddr MAC;
    TIPAddr IP;
    TDhcpDeviceEvent OnDevice;
    std::set<THWAddr> SeenList;
    std::unique_ptr<TPhysMap> NeighbourTable;
    int Socket_ = -1;
    // Becomes readable once a stop is requested; ends a pending receive.
    int StopFd_ = -1;
    std::vector<std::uint8_t> Buffer_;
};

}
