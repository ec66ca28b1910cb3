#pragma once
#include "tests/net/DhcpPacketBuilder.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

namespace corvane::test {

// A DHCPREQUEST for `ipv4` (network byte order) from the client `mac`.
inline TDhcpPacket DhcpRequestFor(std::uint32_t ipv4, const std::array<std::uint8_t, 6>& mac)
{
    TDhcpPacket p;
    p.Chaddr.assign(mac.begin(), mac.end());
    const std::uint8_t* a = reinterpret_cast<const std::uint8_t*>(&ipv4);
    p.Options = Cat({OptTypeRequest, OptRequested(a[0], a[1], a[2], a[3]), OptEnd});
    return p;
}

// Runs `make` (which opens sockets: they stay in that namespace) on a
// short-lived thread inside a lab peer's network namespace, so that the
// calling thread stays where it is. Does nothing when the namespace cannot be entered.
template <typename Make>
void InNamespace(const std::string& ns, Make make)
{
    std::thread([&] {
        const int nsFd = open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
        if (nsFd < 0)
            return;
        const bool entered = setns(nsFd, CLONE_NEWNET) == 0;
        close(nsFd);
        if (entered)
            make();
    }).join();
}

// Broadcasts DHCP messages on a lab link as a client would, from a peer's
// namespace: the socket is made there (it stays there) and bound to its eth0.
class TDhcpForger {
public:
    explicit TDhcpForger(const std::string& ns)
    {
        InNamespace(ns, [this] {
            Fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            const int on = 1;
            const char device[] = "eth0";
            sockaddr_in from{};
            from.sin_family = AF_INET;
            from.sin_port = htons(68);
            if (Fd_ >= 0 && (setsockopt(Fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 ||
                             setsockopt(Fd_, SOL_SOCKET, SO_BINDTODEVICE, device, sizeof device) != 0 ||
                             bind(Fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0)) {
                close(Fd_);
                Fd_ = -1;
            }
        });
    }
    ~TDhcpForger()
    {
        if (Fd_ >= 0)
            close(Fd_);
    }
    TDhcpForger(const TDhcpForger&) = delete;
    TDhcpForger& operator=(const TDhcpForger&) = delete;

    bool Usable() const { return Fd_ >= 0; }

    // To 255.255.255.255 port 67, as a client without an address sends.
    bool Send(const TDhcpPacket& packet)
    {
        const Bytes data = packet.Build();
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(67);
        to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
        return Fd_ >= 0 && sendto(Fd_, data.data(), data.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                                  sizeof to) == static_cast<ssize_t>(data.size());
    }

private:
    int Fd_ = -1;
};

}
