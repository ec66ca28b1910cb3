#include "net/DhcpPacket.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>

// Any datagram that reaches port 67 is read; a request it accepts must carry a
// usable address pair.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const corvane::TDhcpRequest r = corvane::ParseDhcpRequest(std::span<const std::uint8_t>(data, size));
    if (r.Verdict == corvane::EDhcpVerdict::Request) {
        const bool noMac = std::all_of(r.MAC.begin(), r.MAC.end(), [](std::uint8_t b) { return b == 0; });
        if (r.IPv4 == 0 || noMac || size < corvane::DhcpFixedHeaderSize + 4)
            std::abort();
    }
    return 0;
}
