#pragma once
#include "net/HWAddr.h"
#include "net/IPAddr.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace corvane {

// One network adapter as the scan and the settings window see it.
class TIfItem {
public:
    explicit TIfItem(std::string name) : Name(std::move(name)) {}
    virtual ~TIfItem() = default;
    TIfItem(const TIfItem&) = delete;
    TIfItem& operator=(const TIfItem&) = delete;

    // The system's name of the adapter (on Linux the interface name).
    std::string Name;
    // What the user calls it (on Linux the interface alias), may be empty.
    std::string Caption;
    std::uint32_t IfIndex = 0;
    THWAddr MAC;
    bool IsWireless = false;
    // Traffic counters; 32 bits wide, so they wrap like the system's old counters.
    std::uint32_t InOctets = 0;
    std::uint32_t OutOctets = 0;
    std::uint32_t InPackets = 0;
    std::uint32_t OutPackets = 0;
    // IPv4 unicast addresses (network order, system order) and their masks at the same index.
    std::vector<std::uint32_t> Addresses;
    std::vector<std::uint32_t> Masks;
    std::vector<TIn6_addr> Addresses6;
    // Default gateways of both families through this adapter.
    TIPAddrList Gateways;

    // The caption, else the system name; the windows match the chosen adapter by it.
    std::string DisplayName() const;
    // The display name, and for a wireless adapter on a network "<name> → <network>".
    virtual std::string ToString() const;
    // The name of the wireless network the adapter is connected to, or "".
    virtual std::string GetNetworkName() const = 0;
};

// The adapters that are up and have a hardware address, in the system's order.
// It owns its items; every refresh replaces them with new objects, so items of an
// earlier refresh must not be used afterwards.
class TIfList {
public:
    virtual ~TIfList() = default;
    TIfList(const TIfList&) = delete;
    TIfList& operator=(const TIfList&) = delete;

    // A new platform list, already filled.
    static std::unique_ptr<TIfList> New();

    // Refreshes the list (the main window calls it before each full scan).
    void Update() { Refresh(); }
    // Drops every item; platform lists then read the system's adapters.
    virtual void Refresh() { Items_.clear(); }

    // The item named exactly `name` (case matters), else a new one appended.
    TIfItem& FindOrAdd(const std::string& name);

    std::size_t Count() const { return Items_.size(); }
    bool Empty() const { return Items_.empty(); }
    TIfItem& operator[](std::size_t index) const { return *Items_.at(index); }
    auto begin() const { return Items_.begin(); }
    auto end() const { return Items_.end(); }

protected:
    TIfList() = default;
    virtual std::unique_ptr<TIfItem> CreateItem(const std::string& name) = 0;

private:
    std::vector<std::unique_ptr<TIfItem>> Items_;
};

// An IPv4 mask (network order) from a prefix length: 0 gives 0.0.0.0, anything
// above 32 gives 255.255.255.255.
std::uint32_t PrefixLengthToMask(unsigned prefixLength);

}
