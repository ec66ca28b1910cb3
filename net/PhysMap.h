#pragma once
#include "net/HWAddr.h"
#include "net/IPAddr.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace corvane {

// One entry of the system's neighbour table.
struct TPhysMapItem {
    TIPAddr IP;
    THWAddr MAC;
    std::uint32_t InterfaceIndex = 0;
};

// A snapshot of the system's neighbour table of one address family (the ARP
// table for IPv4, the neighbour cache for IPv6), in the order the entries were
// added. Each Refresh replaces every item.
class TPhysMap {
public:
    virtual ~TPhysMap() = default;

    TAddrType Family = TAddrType::atIPv4;

    // Drops every item, then reads the system's current entries.
    void Refresh();
    // Appends an entry unless its address is empty or its MAC all zero.
    void AddEntry(const TIPAddr& ip, const THWAddr& mac, std::uint32_t interfaceIndex);

    std::size_t Count() const { return Items_.size(); }
    const TPhysMapItem& operator[](std::size_t index) const { return Items_.at(index); }
    std::vector<TPhysMapItem>::const_iterator begin() const { return Items_.begin(); }
    std::vector<TPhysMapItem>::const_iterator end() const { return Items_.end(); }

    static std::unique_ptr<TPhysMap> New();

protected:
    // Adds the system's entries of Family that are resolved (reachable, stale,
    // delay, probe); static, incomplete and failed ones are left out. Adds
    // nothing when the system cannot be asked.
    virtual void Populate() = 0;

private:
    std::vector<TPhysMapItem> Items_;
};

}
