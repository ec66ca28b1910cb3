#pragma once
#include "net/HWAddr.h"
#include "net/IPAddr.h"
#include "net/Ping.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace corvane {

// Pieces of the ICMP echo and the kernel's neighbour resolution, shared by
// the one-shot ping and the DHCP request confirmer (defined in PlatformPing.cpp).
namespace echo {

using TRequest = std::array<std::uint8_t, 8 + EchoPayloadSize>;

// An ICMP datagram socket when the ping group range allows it, else a raw one
// (needs CAP_NET_RAW); -1 when neither opens. `raw` says which.
int OpenSocket(int family, bool& raw);
// An identifier for raw-socket echoes: unique among this process's echoes in
// flight, hard to guess for anyone else.
std::uint16_t NextIdentifier();
// An echo request with the program's payload; raw IPv4 requests get their
// checksum (the kernel fills in the others).
TRequest Request(bool v4, bool raw, std::uint16_t id, std::uint16_t seq);

// Moves Data and Len past the IPv4 header a raw socket delivers first; false
// when no whole header is there.
bool SkipIPv4Header(const std::uint8_t*& data, std::size_t& len);

// Sends one empty datagram to the discard port: the kernel resolves the
// neighbour before it can leave. For callers without CAP_NET_ADMIN.
void TriggerBySending(const TIPAddr& address);

}

}
