#pragma once
#include <cstddef>
#include <cstdint>
#include <set>
#include <span>
#include <string>

namespace corvane::nl80211 {

// The kernel's wireless view (nl80211) of the calling thread's network namespace.
// Every failure (no wireless stack, no such interface) gives the empty answer.

// Interface indexes of every wireless interface.
std::set<std::uint32_t> WirelessInterfaces();

// The SSID of the network the interface is connected to: the interface's own
// report, else the BSS it is associated with; "" when not connected.
std::string ConnectedSsid(std::uint32_t ifIndex);

// The SSID element among a BSS's information elements (as received over the
// air); "" when there is none or the elements run past their end.
std::string SsidFromElements(std::span<const std::uint8_t> elements);

}
