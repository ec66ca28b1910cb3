#include "net/linux/PlatformPhysMap.h"

#include "net/linux/RtNetlink.h"

#include <linux/neighbour.h>
#include <vector>

namespace corvane {

std::unique_ptr<TPhysMap> TPhysMap::New()
{
    return std::make_unique<TPlatformPhysMap>();
}

void TPlatformPhysMap::Populate()
{
    const int family = rtnl::FamilyOf(Family);
    if (!family)
        return;
    rtnl::TSocket sock;
    if (!sock.Ok())
        return;
    // Resolved entries only: not the incomplete or failed ones, nor the static
    // ones (permanent, and the no-ARP mappings of multicast and broadcast).
    constexpr std::uint16_t kept = NUD_REACHABLE | NUD_STALE | NUD_DELAY | NUD_PROBE;
    std::vector<rtnl::TNeighbour> entries;
    const bool ok = rtnl::DumpNeighbours(sock, family, [&entries](const rtnl::TNeighbour& e) {
        if ((e.State & kept) != 0 && (e.State & (NUD_PERMANENT | NUD_NOARP)) == 0)
            entries.push_back(e);
    });
    if (!ok)
        return; // a dump cut short is no snapshot
    for (const rtnl::TNeighbour& e : entries)
        AddEntry(e.IP, e.MAC, e.InterfaceIndex);
}

}
