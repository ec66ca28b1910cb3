#pragma once
#include "net/HWAddr.h"
#include "net/IPAddr.h"

#include <chrono>
#include <cstdint>

namespace corvane {

enum class TSolicitResult {
    Answered,    // the neighbour answered; the MAC is its own
    Silent,      // no answer from the asked address in time
    Unavailable, // no socket (no CAP_NET_RAW) or a link without hardware addresses
};

// Asks a neighbour on one link for its hardware address, on the wire rather
// than from the kernel's neighbour cache, so that a device that has left is
// not answered for by a stale entry: an ARP request on a packet socket for
// IPv4, a neighbour solicitation on a raw ICMPv6 socket for IPv6 (both need
// CAP_NET_RAW only). Only an answer about the asked address, received on that
// link, counts; anything else that arrives is read and dropped, and the wait
// never outlasts Tries × Interval.
class TNeighbourSolicit {
public:
    int Tries = 3;
    std::chrono::milliseconds Interval{500};

    // `source` is our address on the link (the route's preferred source); an
    // empty one asks with the unspecified address.
    TSolicitResult Ask(const TIPAddr& target, std::uint32_t ifIndex, const TIPAddr& source, THWAddr& mac) const;
};

}
