#pragma once
#include "net/IPAddr.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace corvane {

// NetBIOS node status (RFC 1002) as the probe speaks it on UDP port 137.
namespace NetBiosStatus {

inline constexpr std::uint16_t Port = 137;
inline constexpr std::size_t RequestSize = 50;

// The one request the probe sends: transaction id 0, broadcast flag, one NBSTAT
// question for the wildcard name "*".
const std::array<std::uint8_t, RequestSize>& Request();

// The device's own unique name from a node-status reply: the first entry with
// suffix 0 that is not a group name, up to its first zero byte, blank padding
// kept, bytes read as Windows-1252 and returned as UTF-8 without control
// characters. False for a reply that
// is too short, refused by its header, has no such entry, or ends inside an entry.
bool ParseReplyName(std::span<const std::uint8_t> reply, std::string& name);

// Sends the request to UDP port 137 of the address and gathers every datagram
// that comes back until silenceMs pass without one (so it lasts at least that
// long), then parses them as one reply. Gathering stops early at 64 KiB or after
// maxWaitMs, so that a chatty device cannot hold the probe.
bool Query(const TIPAddr& address, int silenceMs, int maxWaitMs, std::string& name);

}

}
