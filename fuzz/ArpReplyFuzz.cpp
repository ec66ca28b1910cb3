#include "net/linux/NeighbourSolicit.h"

#include <cstdint>
#include <cstdlib>
#include <span>

// Any ARP datagram on the link is read; a reply it accepts must name a unicast
// sender and have come with the whole fixed layout.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    corvane::arp::TReply reply;
    if (corvane::arp::ParseReply(std::span<const std::uint8_t>(data, size), reply) &&
        (size < corvane::arp::PacketSize || (reply.MAC.Bytes[0] & 1) != 0 || reply.MAC == corvane::THWAddr{}))
        std::abort();
    return 0;
}
