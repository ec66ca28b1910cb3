#pragma once
#include "net/HWAddr.h"
#include "net/IPAddr.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

namespace corvane {

enum class TSolicitResult {
    Answered,    // the neighbour answered; the MAC is its own
    Silent,      // no MAC agreed in time
    Unavailable, // no socket (no CAP_NET_RAW) or a link without hardware addresses
};

// Asks a neighbour on one link for its hardware address, on the wire rather
// than from the kernel's neighbour cache, so that a device that has left is
// not answered for by a stale entry: an ARP request on a packet socket for
// IPv4, a neighbour solicitation on a raw ICMPv6 socket for IPv6 (both need
// CAP_NET_RAW only). Only an answer about the asked address, received on that
// link, counts; anything else that arrives is read and dropped. Anyone on the
// link can send such answers, so TMacConsensus decides which MAC to believe.
// Requests go out every Interval. An exchange in which nothing was heard ends
// after Quiet; once an answer has been heard it goes on asking, for up to
// Patience after that answer, so that a slow or lossy link can confirm it.
class TNeighbourSolicit {
public:
    std::chrono::milliseconds Interval{250};
    std::chrono::milliseconds Quiet{1500};
    std::chrono::milliseconds Patience{2000};

    // The longest an exchange can take.
    std::chrono::milliseconds Longest() const { return Quiet + Patience; }

    // `source` is our address on the link (the route's preferred source); an
    // empty one asks with the unspecified address.
    TSolicitResult Ask(const TIPAddr& target, std::uint32_t ifIndex, const TIPAddr& source, THWAddr& mac) const;
};

// ARP over Ethernet/IPv4 on packet sockets (CAP_NET_RAW), shared by the
// one-shot solicitation and the DHCP request confirmer.
namespace arp {

inline constexpr std::size_t PacketSize = 28;
using TPacket = std::array<std::uint8_t, PacketSize>;

// The link's own hardware address; false unless it is an Ethernet-style link
// that resolves neighbours (no loopback, point-to-point or NOARP links).
bool LinkAddress(int fd, std::uint32_t ifIndex, THWAddr& own);
// A hardware address a neighbour can have: not zero, not broadcast or multicast.
bool UnicastMAC(const std::uint8_t* bytes);

// A packet socket that receives only Ethernet/IPv4 ARP replies, on one link
// (`ifIndex` 0: every link), only from `sender` when it is not 0 (network
// order), each stamped with the time it came in (TReply::Arrived) and the
// socket's count of dropped replies (TReply::Drops). -1 when it cannot be
// opened (no CAP_NET_RAW).
int OpenReplySocket(std::uint32_t ifIndex, std::uint32_t sender);
// A broadcast who-has for `target` from our `own` MAC and `source` address
// (network order; 0 asks with the unspecified address). Never waits.
bool SendRequest(int fd, std::uint32_t ifIndex, const THWAddr& own, std::uint32_t source, std::uint32_t target);

// One ARP reply as it came in.
struct TReply {
    std::uint32_t IfIndex = 0;
    std::uint32_t Sender = 0; // the answering address (network order)
    THWAddr MAC;              // its hardware address
    THWAddr TargetMAC;        // whom it answers
    std::uint32_t Target = 0;
    // When the kernel received it (on the steady clock): an answer counts only
    // when it came after our request went out.
    std::chrono::steady_clock::time_point Arrived{};
    // How many replies the socket had dropped, its queue full, when this one
    // was queued: a rise means an answer may have gone unseen.
    std::uint32_t Drops = 0;

    // Only a reply to our own hardware address and our address on the link
    // counts: one to a broadcast or zero target was never sent in answer to us.
    bool AddressedTo(const THWAddr& own, std::uint32_t address) const
    {
        return TargetMAC == own && Target == address;
    }
};
// Reads the ARP payload of one datagram: true for an Ethernet/IPv4 ARP reply
// from a unicast sender MAC (IfIndex is left to the caller). Any bytes are safe.
bool ParseReply(std::span<const std::uint8_t> packet, TReply& reply) noexcept;

enum class TRead {
    Empty, // nothing (more) to read
    Other, // a datagram that is no usable reply, dropped
    Reply,
};
// Reads one datagram without waiting. A Reply is an Ethernet/IPv4 ARP reply
// that came in on a link (not one we sent) from a unicast sender MAC; its
// Arrived is the kernel's receive stamp, or the time of the read without one.
TRead ReadReply(int fd, TReply& reply);

}

}
