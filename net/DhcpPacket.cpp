/*
 * Turns one datagram received on the DHCP server port into a verdict and, for a request, an
 * address and MAC pair. The fixed header is checked first, then ciaddr and chaddr are copied, then
 * the options after the magic cookie are walked. Option 50 overrides ciaddr, and any message type
 * other than DHCPREQUEST ends the walk early.
 */
#include "net/DhcpPacket.h"

#include <algorithm>
#include <cstring>

namespace corvane {
namespace {

constexpr std::uint8_t BootRequest = 1;
constexpr std::uint8_t HwTypeEthernet = 1;
// Offsets in the fixed header: ciaddr, then chaddr (16 bytes in BOOTP, of which at most six are
// kept).
constexpr std::size_t CiaddrOffset = 12;
constexpr std::size_t ChaddrOffset = 28;
constexpr std::uint8_t MagicCookie[4] = {0x63, 0x82, 0x53, 0x63};

constexpr std::uint8_t OptPad = 0;
constexpr std::uint8_t OptEnd = 255;
constexpr std::uint8_t OptRequestedIP = 50;
constexpr std::uint8_t OptMessageType = 53;
constexpr std::uint8_t DhcpRequestType = 3;

TDhcpRequest With(TDhcpRequest r, EDhcpVerdict v)
{
    r.Verdict = v;
    return r;
}

} // namespace

TDhcpRequest ParseDhcpRequest(std::span<const std::uint8_t> packet) noexcept
{
    TDhcpRequest r;
    if (packet.size() < DhcpFixedHeaderSize)
        return With(r, EDhcpVerdict::TooShort);
    if (packet[0] != BootRequest || packet[1] != HwTypeEthernet)
        return With(r, EDhcpVerdict::NotRequest);

    // hlen is clamped to six, so a claimed 16 copies six bytes. This stays in bounds because the
    // packet is at least 236 bytes long.
    const std::size_t hlen = std::min<std::size_t>(packet[2], r.MAC.size());
    std::memcpy(r.MAC.data(), packet.data() + ChaddrOffset, hlen);
    // Copied before the options so that option 50, if present, replaces it.
    std::memcpy(&r.IPv4, packet.data() + CiaddrOffset, sizeof r.IPv4);

    std::size_t pos = DhcpFixedHeaderSize;
    if (packet.size() < pos + sizeof MagicCookie)
        return With(r, EDhcpVerdict::TooShort);
    if (std::memcmp(packet.data() + pos, MagicCookie, sizeof MagicCookie) != 0)
        return With(r, EDhcpVerdict::BadCookie);
    pos += sizeof MagicCookie;

    // Running off the end without an End option is accepted, as is a message with no type option.
    while (pos < packet.size()) {
        const std::uint8_t code = packet[pos++];
        if (code == OptPad)
            continue;
        if (code == OptEnd)
            break;
        if (pos >= packet.size())
            return With(r, EDhcpVerdict::Malformed);
        const std::size_t len = packet[pos++];
        // pos is at most size here, so the subtraction cannot wrap: with size 300 and pos 299, a
        // len of 2 is Malformed.
        if (len > packet.size() - pos)
            return With(r, EDhcpVerdict::Malformed);
        const std::uint8_t* data = packet.data() + pos;
        if (code == OptRequestedIP) {
            if (len != sizeof r.IPv4)
                return With(r, EDhcpVerdict::Malformed);
            std::memcpy(&r.IPv4, data, sizeof r.IPv4);
        } else if (code == OptMessageType) {
            if (len != 1)
                return With(r, EDhcpVerdict::Malformed);
            if (data[0] != DhcpRequestType)
                return With(r, EDhcpVerdict::OtherType);
        }
        pos += len;
    }

    const bool noMac = std::all_of(r.MAC.begin(), r.MAC.end(), [](std::uint8_t b) { return b == 0; });
    if (r.IPv4 == 0 || noMac)
        return With(r, EDhcpVerdict::NoAddress);
    return With(r, EDhcpVerdict::Request);
}

}
