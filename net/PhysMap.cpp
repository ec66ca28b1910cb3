/*
 * Refresh rebuilds the snapshot through the platform's Populate, whose entries pass AddEntry's
 * filter.
 */
#include "net/PhysMap.h"

namespace corvane {

void TPhysMap::Refresh()
{
    Items_.clear();
    Populate();
}

void TPhysMap::AddEntry(const TIPAddr& ip, const THWAddr& mac, std::uint32_t interfaceIndex)
{
    if (ip.IsEmpty() || mac.IsEmpty())
        return;
    Items_.push_back({ip, mac, interfaceIndex});
}

}
