/*
 * Linux probe for the DHCP confirmer. Locate checks through a route lookup that an address is an
 * on-link neighbour, records its interface and our source address, and caches our MAC for that
 * link in Links_ when ARP can be used there. Ask then sends an ARP who-has on the shared packet
 * socket. Otherwise it sends an ICMP echo on a lazily opened socket, or an empty UDP send that
 * makes the kernel resolve the address. The caller waits on Descriptors() and calls Read, which
 * turns ARP replies and then echo replies into answers. Locate must run before Ask for a target so
 * that Links_ holds the link's MAC.
 */
#include "net/linux/PlatformConfirmProbe.h"
#include "net/linux/Datagram.h"
#include "net/linux/Echo.h"
#include "net/linux/NeighbourSolicit.h"

#include <algorithm>
#include <cerrno>
#include <linux/neighbour.h>
#include <linux/rtnetlink.h>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <sys/socket.h>

namespace corvane {

std::unique_ptr<TConfirmProbe> TConfirmProbe::New()
{
    return std::make_unique<TPlatformConfirmProbe>();
}

// One ARP socket for every link and every sender. It is -1 without CAP_NET_RAW, and each use
// checks Get() >= 0.
TPlatformConfirmProbe::TPlatformConfirmProbe() : Arp_(arp::OpenReplySocket(0, 0)) {}

bool TPlatformConfirmProbe::Locate(std::uint32_t ipv4, TConfirmTarget& target)
{
    rtnl::TRoute route;
    if (!Route_.Ok() || !rtnl::LookupRoute(Route_, MakeIPv4Addr(ipv4), route))
        return false;
    // A neighbour on a link where we hold an address of its subnet: no
    // gateway between, not one of our own addresses, not a broadcast.
    if (route.Type != RTN_UNICAST || route.ViaGateway || route.OutInterface == 0 ||
        route.Source.AddrType != atIPv4 || route.Source.IPv4 == 0)
        return false;
    target.IPv4 = ipv4;
    target.IfIndex = route.OutInterface;
    target.Source = route.Source.IPv4;
    THWAddr own;
    // False without an ARP socket or on a link without Ethernet-style addresses; Ask then takes
    // the echo path.
    target.Resolves = Arp_.Get() >= 0 && arp::LinkAddress(Arp_.Get(), target.IfIndex, own);
    if (target.Resolves)
        Links_[target.IfIndex] = own;
    return true;
}

void TPlatformConfirmProbe::Ask(const TConfirmTarget& target)
{
    if (target.Resolves) {
        const auto link = Links_.find(target.IfIndex);
        // A link missing from Links_ sends nothing.
        if (link != Links_.end())
            arp::SendRequest(Arp_.Get(), target.IfIndex, link->second, target.Source, target.IPv4);
        return;
    }
    // Opened on the first echo-path Ask only. A failed open is kept as -1, so later calls go
    // straight to TriggerBySending without trying again.
    if (!Echo_) {
        bool raw = false;
        Echo_.emplace(echo::OpenSocket(AF_INET, raw));
        EchoRaw_ = raw;
        EchoId_ = echo::NextIdentifier();
    }
    const TIPAddr address = MakeIPv4Addr(target.IPv4);
    if (Echo_->Get() < 0) {
        echo::TriggerBySending(address);
        return;
    }
    // The echo also has the kernel resolve the address; its entry then names the MAC.
    const echo::TRequest request = echo::Request(true, EchoRaw_, EchoId_, ++EchoSeq_);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = target.IPv4;
    sendto(Echo_->Get(), request.data(), request.size(), MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&to),
           sizeof to);
}

bool TPlatformConfirmProbe::SystemMAC(const TConfirmTarget& target, THWAddr& mac)
{
    rtnl::TNeighbour entry;
    // Only an entry the kernel has just confirmed, never one it merely remembers.
    if (!Route_.Ok() || !rtnl::GetNeighbour(Route_, MakeIPv4Addr(target.IPv4), target.IfIndex, entry) ||
        (entry.State & (NUD_REACHABLE | NUD_PERMANENT)) == 0 || !arp::UnicastMAC(entry.MAC.Bytes.data()))
        return false;
    mac = entry.MAC;
    return true;
}

std::vector<int> TPlatformConfirmProbe::Descriptors() const
{
    std::vector<int> fds;
    if (Arp_.Get() >= 0)
        fds.push_back(Arp_.Get());
    if (Echo_ && Echo_->Get() >= 0)
        fds.push_back(Echo_->Get());
    return fds;
}

std::chrono::steady_clock::time_point TPlatformConfirmProbe::Read(
    std::size_t limit, const std::function<void(const TConfirmAnswer&)>& answer)
{
    // Only ARP answers resolve; echo answers need no such account.
    const auto readUpTo = ReadArp(limit, answer);
    ReadEcho(limit, answer);
    return readUpTo;
}

std::chrono::steady_clock::time_point TPlatformConfirmProbe::ReadArp(
    std::size_t limit, const std::function<void(const TConfirmAnswer&)>& answer)
{
    const auto began = std::chrono::steady_clock::now();
    // When the queue runs empty, every reply that arrived before `began` has been read, so `began`
    // is returned. When `limit` cuts the batch short, only the latest reply seen is vouched for,
    // or min() if no datagram was a reply.
    auto last = std::chrono::steady_clock::time_point::min();
    if (Arp_.Get() < 0)
        return began;
    for (std::size_t n = 0; n < limit; ++n) {
        arp::TReply reply;
        const arp::TRead read = arp::ReadReply(Arp_.Get(), reply);
        if (read == arp::TRead::Empty)
            return began;
        if (read == arp::TRead::Reply)
            last = std::max(last, reply.Arrived);
        // Drops_ keeps the largest drop count seen.
        Drops_ = std::max(Drops_, reply.Drops); // a failed read leaves it 0
        const auto link = Links_.find(reply.IfIndex);
        // Only the target MAC is compared with the link's own here. The target address is passed
        // on for the confirmer to check.
        if (read != arp::TRead::Reply || link == Links_.end() || !reply.AddressedTo(link->second, reply.Target))
            continue;
        TConfirmAnswer a;
        a.IPv4 = reply.Sender;
        a.IfIndex = reply.IfIndex;
        a.Resolved = true;
        a.MAC = reply.MAC;
        a.Target = reply.Target; // the confirmer holds it against our address on the link
        a.Arrived = reply.Arrived;
        a.Drops = reply.Drops;
        answer(a);
    }
    return last;
}

void TPlatformConfirmProbe::ReadEcho(std::size_t limit, const std::function<void(const TConfirmAnswer&)>& answer)
{
    if (!Echo_ || Echo_->Get() < 0)
        return;
    for (std::size_t n = 0; n < limit; ++n) {
        TDatagram in;
        const ssize_t got = in.Receive(Echo_->Get(), 0);
        if (got < 0) {
            // The socket is non-blocking, so EAGAIN ends the batch.
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return;
            continue; // a queued error, now cleared
        }
        const std::uint8_t* icmp = in.Data;
        std::size_t len = static_cast<std::size_t>(got);
        if (EchoRaw_ && !echo::SkipIPv4Header(icmp, len))
            continue;
        if (len < 8 || icmp[0] != ICMP_ECHOREPLY || in.From.ss_family != AF_INET)
            continue;
        // The identifier sits in bytes 4–5, in network order.
        const std::uint16_t id = static_cast<std::uint16_t>((icmp[4] << 8) | icmp[5]);
        // The identifier is checked only on a raw socket.
        if (EchoRaw_ && id != EchoId_)
            continue; // someone else's echo
        TConfirmAnswer a;
        a.IPv4 = reinterpret_cast<const sockaddr_in&>(in.From).sin_addr.s_addr;
        // An echo answer carries only the sender; Resolved keeps its default.
        answer(a);
    }
}

}
