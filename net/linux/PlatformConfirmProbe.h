#pragma once
#include "net/DhcpConfirmer.h"
#include "base/FileDescriptor.h"
#include "net/linux/RtNetlink.h"

#include <cstdint>
#include <map>
#include <optional>

namespace corvane {

// Asks pending addresses with ARP requests on one packet socket for every
// link (CAP_NET_RAW); where that cannot be done (no right to it, or a link
// without hardware addresses) with echo requests on one ICMP socket, or by
// having the kernel resolve the address, whose entry then names the MAC.
// Every socket is non-blocking; the routes and neighbour entries are read
// on a route-netlink socket of its own. An ARP answer carries the kernel's
// time of its arrival.
class TPlatformConfirmProbe final : public TConfirmProbe {
public:
    TPlatformConfirmProbe();

    bool Locate(std::uint32_t ipv4, TConfirmTarget& target) override;
    void Ask(const TConfirmTarget& target) override;
    bool SystemMAC(const TConfirmTarget& target, THWAddr& mac) override;
    std::vector<int> Descriptors() const override;
    std::chrono::steady_clock::time_point Read(std::size_t limit,
                                               const std::function<void(const TConfirmAnswer&)>& answer) override;
    std::uint32_t Drops() const override { return Drops_; }

private:
    std::chrono::steady_clock::time_point ReadArp(std::size_t limit,
                                                  const std::function<void(const TConfirmAnswer&)>& answer);
    void ReadEcho(std::size_t limit, const std::function<void(const TConfirmAnswer&)>& answer);

    rtnl::TSocket Route_;
    TFileDescriptor Arp_;
    // Our hardware address on each link the ARP requests go out on.
    std::map<std::uint32_t, THWAddr> Links_;
    std::uint32_t Drops_ = 0; // the ARP socket's, as of the latest datagram read
    // Opened on first use only: a raw ICMP socket sees every echo reply of the system.
    std::optional<TFileDescriptor> Echo_;
    bool EchoRaw_ = false;
    std::uint16_t EchoId_ = 0;
    std::uint16_t EchoSeq_ = 0;
};

}
