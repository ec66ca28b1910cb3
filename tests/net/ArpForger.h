#pragma once
#include "tests/net/DhcpForger.h"

#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

namespace corvane::test {

// Sends raw ARP frames from a lab peer's namespace: the socket is made there
// (it stays there) and bound to the peer's eth0. Every frame is broadcast and
// carries the peer's own Ethernet source, so the lab's bridge learns no forged
// MAC; only the ARP payload says what the forger claims.
class TArpForger {
public:
    using TMac = std::array<std::uint8_t, 6>;

    explicit TArpForger(const std::string& ns)
    {
        InNamespace(ns, [this] {
            Fd_ = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(ETH_P_ARP));
            sockaddr_ll at{};
            at.sll_family = AF_PACKET;
            at.sll_protocol = htons(ETH_P_ARP);
            at.sll_ifindex = static_cast<int>(if_nametoindex("eth0"));
            if (Fd_ >= 0 && (at.sll_ifindex == 0 || bind(Fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0)) {
                close(Fd_);
                Fd_ = -1;
            }
        });
    }
    ~TArpForger()
    {
        if (Fd_ >= 0)
            close(Fd_);
    }
    TArpForger(const TArpForger&) = delete;
    TArpForger& operator=(const TArpForger&) = delete;

    bool Usable() const { return Fd_ >= 0; }

    // "Who has `target`" from `senderMac` at `sender` (addresses in network byte order).
    bool Request(const TMac& senderMac, std::uint32_t sender, std::uint32_t target)
    {
        return Send(1, senderMac, sender, TMac{}, target);
    }

    // "`sender` is at `senderMac`", addressed to `targetMac` at `target`.
    bool Reply(const TMac& senderMac, std::uint32_t sender, const TMac& targetMac, std::uint32_t target)
    {
        return Send(2, senderMac, sender, targetMac, target);
    }

private:
    bool Send(std::uint8_t op, const TMac& senderMac, std::uint32_t sender, const TMac& targetMac,
              std::uint32_t target)
    {
        std::array<std::uint8_t, 42> frame{};
        std::fill_n(frame.begin(), 6, 0xFF); // destination: broadcast; source: filled in below
        frame[12] = 0x08;
        frame[13] = 0x06;
        const std::uint8_t header[] = {0, 1, 8, 0, 6, 4, 0, op}; // Ethernet, IPv4
        std::copy(std::begin(header), std::end(header), frame.begin() + 14);
        std::copy(senderMac.begin(), senderMac.end(), frame.begin() + 22);
        std::memcpy(frame.data() + 28, &sender, 4);
        std::copy(targetMac.begin(), targetMac.end(), frame.begin() + 32);
        std::memcpy(frame.data() + 38, &target, 4);
        sockaddr_ll self{};
        socklen_t length = sizeof self;
        if (Fd_ < 0 || getsockname(Fd_, reinterpret_cast<sockaddr*>(&self), &length) != 0)
            return false;
        std::copy_n(self.sll_addr, 6, frame.begin() + 6);
        return send(Fd_, frame.data(), frame.size(), 0) == static_cast<ssize_t>(frame.size());
    }

    int Fd_ = -1;
};

// A unicast, globally administered MAC, as a real card's (so no approval rule applies to it).
inline TArpForger::TMac RandomMac(std::mt19937& random)
{
    TArpForger::TMac mac;
    for (std::uint8_t& b : mac)
        b = static_cast<std::uint8_t>(random());
    mac[0] &= 0xFC;
    return mac;
}

}
