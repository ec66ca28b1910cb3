/*
 * Each call builds a platform object for that call alone and turns any exception it raises into
 * false, so callers on any thread only see success or failure.
 */
#include "net/Ping.h"

namespace corvane {

bool TPing::PingWithTTL(const TIPAddr& address, std::uint32_t timeoutMs, std::uint32_t& roundTripMs,
                        std::int32_t& ttl)
{
    try {
        return NewPlatform()->SendEcho(address, timeoutMs, roundTripMs, ttl);
    } catch (...) {
        return false;
    }
}

bool TPing::Ping(const TIPAddr& address, std::uint32_t timeoutMs, std::uint32_t& roundTripMs)
{
    // The TTL is received and dropped; only the round-trip time reaches the caller.
    std::int32_t ttl = 0;
    return PingWithTTL(address, timeoutMs, roundTripMs, ttl);
}

bool TPing::ResolveMAC(const TIPAddr& address, THWAddr& mac)
{
    try {
        return NewPlatform()->QueryMAC(address, mac);
    } catch (...) {
        // A throwing lookup still leaves the MAC all zero, as a plain false does.
        mac = EmptyHWAddr;
        return false;
    }
}

}
