#pragma once
#include "net/IPAddr.h"

#include <cstdint>
#include <string>

namespace corvane {

// The reverse-lookup name of an address: "4.3.2.1.in-addr.arpa" for 1.2.3.4,
// the 32 nibbles in reverse order and ".ip6.arpa" for IPv6; empty otherwise.
std::string ReverseLookupName(const TIPAddr& address);

// One DNS PTR query for the address's reverse name, sent over UDP to `port` of
// the address itself (not to any configured server); waits up to timeoutMs for
// the answer. True with the first PTR answer's target, dotted and unchanged.
bool QueryPtrAt(const TIPAddr& address, std::uint16_t port, int timeoutMs, std::string& name);

}
