#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace corvane {

// What the listener makes of one datagram received on the DHCP server port.
enum class EDhcpVerdict {
    Request,     // a DHCPREQUEST (or a BOOTP request without a message type) worth confirming
    TooShort,    // ends before the fixed header or the magic cookie
    NotRequest,  // op is not BOOTREQUEST or the hardware type is not Ethernet
    BadCookie,   // no DHCP magic cookie after the fixed header
    Malformed,   // an option runs past the end, or option 50 or 53 has the wrong size
    OtherType,   // a DHCP message other than DHCPREQUEST (DISCOVER, INFORM, RELEASE ...)
    NoAddress,   // neither a client address nor a MAC to report
};

struct TDhcpRequest {
    EDhcpVerdict Verdict = EDhcpVerdict::TooShort;
    // The address asked for (option 50, the last one wins) else ciaddr; network byte order.
    std::uint32_t IPv4 = 0;
    // The first min(hlen, 6) bytes of chaddr, the rest zero.
    std::array<std::uint8_t, 6> MAC{};
};

inline constexpr std::size_t DhcpFixedHeaderSize = 236;

// Reads a BOOTP/DHCP message as a server sees it. Pure: no allocation, never throws,
// any byte sequence is safe. Only a verdict of Request carries a usable address pair.
TDhcpRequest ParseDhcpRequest(std::span<const std::uint8_t> packet) noexcept;

}
