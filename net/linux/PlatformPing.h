#pragma once
#include "net/Ping.h"

namespace corvane {

// Echo over an ICMP datagram socket where the system allows it (the ping
// group range), else over a raw socket; MAC resolution by asking the neighbour
// on the wire, through the kernel's neighbour table only where that cannot be done.
class TPlatformPing : public TPing {
public:
    bool SendEcho(const TIPAddr& address, std::uint32_t timeoutMs, std::uint32_t& roundTripMs,
                  std::int32_t& ttl) override;
    bool QueryMAC(const TIPAddr& address, THWAddr& mac) override;
};

}
