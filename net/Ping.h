#pragma once
#include "net/HWAddr.h"
#include "net/IPAddr.h"

#include <cstdint>
#include <memory>

namespace corvane {

// ICMP echo and MAC resolution of one address. Each class function works on an
// object of its own for the length of the call, so any thread may call them
// at the same time. Nothing here throws: every failure gives false.
class TPing {
public:
    virtual ~TPing() = default;

    // Echo with the 32-byte payload "abcdefghijklmnopqrstuvwabcdefghi". True only
    // for an echo reply; round-trip time and TTL are written only on a reply
    // (IPv6 replies give TTL 0).
    virtual bool SendEcho(const TIPAddr& address, std::uint32_t timeoutMs, std::uint32_t& roundTripMs,
                          std::int32_t& ttl) = 0;
    // The neighbour's hardware address through the system's neighbour resolution.
    // True when the resolution ends in any state but unreachable; MAC then holds
    // what the entry holds (possibly all zero). False leaves MAC all zero.
    virtual bool QueryMAC(const TIPAddr& address, THWAddr& mac) = 0;

    static bool PingWithTTL(const TIPAddr& address, std::uint32_t timeoutMs, std::uint32_t& roundTripMs,
                            std::int32_t& ttl);
    static bool Ping(const TIPAddr& address, std::uint32_t timeoutMs, std::uint32_t& roundTripMs);
    static bool ResolveMAC(const TIPAddr& address, THWAddr& mac);

protected:
    // The platform's implementation (defined beside it).
    static std::unique_ptr<TPing> NewPlatform();
};

// The 32 bytes every echo request carries.
inline constexpr char EchoPayload[] = "abcdefghijklmnopqrstuvwabcdefghi";
inline constexpr std::size_t EchoPayloadSize = sizeof(EchoPayload) - 1;

}
