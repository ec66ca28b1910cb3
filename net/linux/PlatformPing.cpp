#include "net/linux/PlatformPing.h"
#include "net/linux/Echo.h"
#include "net/linux/Datagram.h"
#include "base/FileDescriptor.h"

#include "net/SockInfo.h"
#include "net/linux/NeighbourSolicit.h"
#include "net/linux/RtNetlink.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <linux/errqueue.h>
#include <linux/neighbour.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/icmp6.h>
#include <netinet/ip_icmp.h>
#include <netinet/in.h>
#include <netlink/errno.h>
#include <poll.h>
#include <random>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace corvane {

std::unique_ptr<TPing> TPing::NewPlatform()
{
    return std::make_unique<TPlatformPing>();
}

namespace {

using Clock = std::chrono::steady_clock;

// ICMP_FILTER of <linux/icmp.h>, whose other declarations clash with <net/if.h>.
constexpr int IcmpFilterOption = 1;

struct TEcho {
    int Family = 0;
    bool Raw = false;
    std::uint16_t Id = 0;  // for datagram sockets the kernel's, learnt after sending
    std::uint16_t Seq = 0;
    const TSockInfo* Target = nullptr;
};

bool SameSource(const TEcho& echo, const sockaddr_storage& from)
{
    if (from.ss_family != echo.Family)
        return false;
    if (echo.Family == AF_INET)
        return reinterpret_cast<const sockaddr_in&>(from).sin_addr.s_addr ==
               reinterpret_cast<const sockaddr_in*>(echo.Target->SockAddr())->sin_addr.s_addr;
    return std::memcmp(&reinterpret_cast<const sockaddr_in6&>(from).sin6_addr,
                       &reinterpret_cast<const sockaddr_in6*>(echo.Target->SockAddr())->sin6_addr, 16) == 0;
}

bool SameDestination(const TEcho& echo, const std::uint8_t* dst)
{
    if (echo.Family == AF_INET)
        return std::memcmp(dst, &reinterpret_cast<const sockaddr_in*>(echo.Target->SockAddr())->sin_addr, 4) == 0;
    return std::memcmp(dst, &reinterpret_cast<const sockaddr_in6*>(echo.Target->SockAddr())->sin6_addr, 16) == 0;
}

enum class EReply { Other, Echo, Error };

// Classifies one ICMP message (starting at its type byte) that reached us.
// An error counts only when the request it quotes is ours.
EReply Classify(const TEcho& echo, const std::uint8_t* icmp, std::size_t len, bool fromTarget)
{
    if (len < 8)
        return EReply::Other;
    const std::uint8_t type = icmp[0];
    const std::uint16_t id = static_cast<std::uint16_t>((icmp[4] << 8) | icmp[5]);
    const std::uint16_t seq = static_cast<std::uint16_t>((icmp[6] << 8) | icmp[7]);
    const bool v4 = echo.Family == AF_INET;
    if (type == (v4 ? int(ICMP_ECHOREPLY) : int(ICMP6_ECHO_REPLY)))
        return fromTarget && seq == echo.Seq && (!echo.Raw || id == echo.Id) ? EReply::Echo : EReply::Other;
    const bool error = v4 ? (type == ICMP_DEST_UNREACH || type == ICMP_TIME_EXCEEDED || type == ICMP_PARAMETERPROB)
                          : (type >= ICMP6_DST_UNREACH && type <= ICMP6_PARAM_PROB);
    if (!error || !echo.Raw)
        return EReply::Other;
    // The quoted request: its IP header, then the first 8 bytes of our echo.
    const std::uint8_t* inner = icmp + 8;
    const std::size_t innerLen = len - 8;
    std::size_t headerLen = 40;
    const std::uint8_t* dst = inner + 24;
    if (v4) {
        if (innerLen < 20)
            return EReply::Other;
        headerLen = std::size_t(inner[0] & 0x0F) * 4;
        dst = inner + 16;
    }
    if (headerLen < 20 || innerLen < headerLen + 8)
        return EReply::Other;
    const std::uint8_t* req = inner + headerLen;
    const std::uint16_t rid = static_cast<std::uint16_t>((req[4] << 8) | req[5]);
    const std::uint16_t rseq = static_cast<std::uint16_t>((req[6] << 8) | req[7]);
    return req[0] == (v4 ? int(ICMP_ECHO) : int(ICMP6_ECHO_REQUEST)) && rid == echo.Id && rseq == echo.Seq &&
                   SameDestination(echo, dst)
               ? EReply::Error
               : EReply::Other;
}

bool Echo(const TIPAddr& address, std::uint32_t timeoutMs, std::uint32_t& roundTripMs, std::int32_t& ttl)
{
    const TSockInfo target(address, 0);
    TEcho echo;
    echo.Family = target.Family();
    echo.Target = &target;
    if (echo.Family != AF_INET && echo.Family != AF_INET6)
        return false;
    const bool v4 = echo.Family == AF_INET;
    TFileDescriptor fd(echo::OpenSocket(echo.Family, echo.Raw));
    if (fd.Get() < 0)
        return false;
    const int on = 1;
    if (v4) {
        setsockopt(fd.Get(), IPPROTO_IP, IP_RECVTTL, &on, sizeof on);
        if (!echo.Raw)
            setsockopt(fd.Get(), IPPROTO_IP, IP_RECVERR, &on, sizeof on);
    } else if (!echo.Raw) {
        setsockopt(fd.Get(), IPPROTO_IPV6, IPV6_RECVERR, &on, sizeof on);
    }

    static std::atomic<std::uint16_t> sequence{1};
    echo.Seq = sequence.fetch_add(1);
    echo.Id = echo.Raw ? echo::NextIdentifier() : 0;
    const echo::TRequest packet = echo::Request(v4, echo.Raw, echo.Id, echo.Seq);

    const auto start = Clock::now();
    const auto deadline = start + std::chrono::milliseconds(timeoutMs);
    if (sendto(fd.Get(), packet.data(), packet.size(), 0, target.SockAddr(), target.SockAddrLen()) !=
        static_cast<ssize_t>(packet.size()))
        return false;

    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd pfd{fd.Get(), POLLIN, 0};
        const int pr = poll(&pfd, 1, static_cast<int>(left));
        if (pr < 0 && errno == EINTR)
            continue;
        if (pr <= 0)
            return false;
        if (pfd.revents & POLLERR) {
            // A datagram socket's queued ICMP error for our request: an answer that is no echo.
            TDatagram err;
            if (err.Receive(fd.Get(), MSG_ERRQUEUE) >= 0) {
                for (cmsghdr* c = CMSG_FIRSTHDR(&err.Msg); c; c = CMSG_NXTHDR(&err.Msg, c)) {
                    if ((c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_RECVERR) ||
                        (c->cmsg_level == IPPROTO_IPV6 && c->cmsg_type == IPV6_RECVERR)) {
                        sock_extended_err ee;
                        std::memcpy(&ee, CMSG_DATA(c), sizeof ee);
                        if (ee.ee_origin == SO_EE_ORIGIN_ICMP || ee.ee_origin == SO_EE_ORIGIN_ICMP6 ||
                            ee.ee_origin == SO_EE_ORIGIN_LOCAL)
                            return false;
                    }
                }
            }
            if (!(pfd.revents & POLLIN))
                continue;
        }
        TDatagram in;
        const ssize_t n = in.Receive(fd.Get(), 0);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            return false;
        }
        const std::uint8_t* icmp = in.Data;
        std::size_t len = static_cast<std::size_t>(n);
        int replyTtl = -1;
        if (v4 && echo.Raw) {
            // Raw IPv4 sockets see the IP header first.
            if (!echo::SkipIPv4Header(icmp, len))
                continue;
            replyTtl = in.Data[8];
        }
        if (v4 && !echo.Raw) {
            for (cmsghdr* c = CMSG_FIRSTHDR(&in.Msg); c; c = CMSG_NXTHDR(&in.Msg, c))
                if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_TTL && c->cmsg_len >= CMSG_LEN(sizeof(int)))
                    std::memcpy(&replyTtl, CMSG_DATA(c), sizeof replyTtl);
        }
        switch (Classify(echo, icmp, len, SameSource(echo, in.From))) {
        case EReply::Echo:
            roundTripMs = static_cast<std::uint32_t>(
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
            ttl = v4 ? (replyTtl < 0 ? 0 : replyTtl) : 0;
            return true;
        case EReply::Error:
            return false;
        case EReply::Other:
            break;
        }
    }
}

// How long the kernel may take to settle a new neighbour entry: its multicast
// and application probes for a new entry plus unicast probes, each one
// retransmission time apart, and some slack for scheduling.
std::chrono::milliseconds ResolutionLimit(int family, std::uint32_t ifIndex)
{
    char name[IF_NAMESIZE] = {};
    const std::string dir = std::string("/proc/sys/net/") + (family == AF_INET ? "ipv4" : "ipv6") + "/neigh/" +
                            (if_indextoname(ifIndex, name) ? name : "default") + "/";
    auto read = [&](const char* key, long fallback) {
        std::ifstream in(dir + key);
        long v = fallback;
        if (!(in >> v) || v < 0)
            v = fallback;
        return v;
    };
    const long retrans = std::min(read("retrans_time_ms", 1000), 60000L);
    const long probes = std::min(read("mcast_solicit", 3) + read("app_solicit", 0) + read("ucast_solicit", 3), 100L);
    return std::chrono::milliseconds(retrans * probes + 1000);
}

// Without a socket of our own the kernel is asked: only an entry it has just
// confirmed (or marked failed) counts, never a stale one that it merely remembers.
bool Settled(std::uint16_t state)
{
    return (state & (NUD_REACHABLE | NUD_PERMANENT | NUD_NOARP | NUD_FAILED)) != 0;
}

// Has the kernel resolve the neighbour afresh and reads its entry: for a
// process without CAP_NET_RAW or a link that the request cannot be sent on.
bool ResolveThroughKernel(rtnl::TSocket& sock, const TIPAddr& address, std::uint32_t ifIndex, THWAddr& mac)
{
    // Drop what the kernel remembers, then have it ask the neighbour again;
    // without the right to do so, send to it instead. A resolution already
    // under way (an echo just sent to the address starts one) is waited for
    // rather than started again.
    rtnl::TNeighbour entry;
    const bool known = rtnl::GetNeighbour(sock, address, ifIndex, entry);
    if (!known || entry.State != NUD_INCOMPLETE) {
        if (known && (entry.State & (NUD_PERMANENT | NUD_NOARP)) == 0)
            rtnl::DeleteNeighbour(sock, address, ifIndex);
        if (rtnl::UseNeighbour(sock, address, ifIndex) != 0)
            echo::TriggerBySending(address);
    }

    const auto deadline = Clock::now() + ResolutionLimit(rtnl::FamilyOf(address), ifIndex);
    for (;;) {
        if (rtnl::GetNeighbour(sock, address, ifIndex, entry) && Settled(entry.State)) {
            if (entry.State == NUD_FAILED)
                return false;
            mac = entry.MAC;
            return true;
        }
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
}

bool Resolve(const TIPAddr& address, THWAddr& mac)
{
    rtnl::TSocket sock;
    rtnl::TRoute route;
    if (!sock.Ok() || !rtnl::LookupRoute(sock, address, route))
        return false;
    // Only an address on one of our links is a neighbour; our own addresses and
    // those behind a gateway have no entry of their own.
    if (route.Type != RTN_UNICAST || route.ViaGateway || route.OutInterface == 0)
        return false;
    // The neighbour itself is asked, so a device that has left is not answered
    // for by the kernel's memory of it. An exchange that agrees on no MAC
    // gives none; the kernel is not asked then, as it would believe whichever
    // answer came first.
    switch (TNeighbourSolicit().Ask(address, route.OutInterface, route.Source, mac)) {
    case TSolicitResult::Answered:
        return true;
    case TSolicitResult::Silent:
        return false;
    case TSolicitResult::Unavailable:
        return ResolveThroughKernel(sock, address, route.OutInterface, mac);
    }
    return false;
}

} // namespace

bool TPlatformPing::SendEcho(const TIPAddr& address, std::uint32_t timeoutMs, std::uint32_t& roundTripMs,
                             std::int32_t& ttl)
{
    try {
        return Echo(address, timeoutMs, roundTripMs, ttl);
    } catch (...) {
        return false;
    }
}

bool TPlatformPing::QueryMAC(const TIPAddr& address, THWAddr& mac)
{
    mac = EmptyHWAddr;
    try {
        THWAddr found = EmptyHWAddr;
        if (!Resolve(address, found))
            return false;
        mac = found;
        return true;
    } catch (...) {
        mac = EmptyHWAddr;
        return false;
    }
}

namespace echo {

namespace {

std::uint16_t Checksum(const std::uint8_t* data, std::size_t len)
{
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < len; i += 2)
        sum += (std::uint32_t(data[i]) << 8) | data[i + 1];
    if (len & 1)
        sum += std::uint32_t(data[len - 1]) << 8;
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return htons(static_cast<std::uint16_t>(~sum));
}

} // namespace

std::uint16_t NextIdentifier()
{
    static std::atomic<std::uint32_t> counter{std::random_device{}()};
    return static_cast<std::uint16_t>(counter.fetch_add(1));
}

int OpenSocket(int family, bool& raw)
{
    const int proto = family == AF_INET ? int(IPPROTO_ICMP) : int(IPPROTO_ICMPV6);
    raw = false;
    int fd = socket(family, SOCK_DGRAM | SOCK_CLOEXEC, proto);
    if (fd >= 0)
        return fd;
    raw = true;
    fd = socket(family, SOCK_RAW | SOCK_CLOEXEC, proto);
    if (fd < 0)
        return -1;
    if (family == AF_INET) {
        // Only echo replies and the errors that may quote our request.
        std::uint32_t mask = ~((1u << ICMP_ECHOREPLY) | (1u << ICMP_DEST_UNREACH) | (1u << ICMP_TIME_EXCEEDED) |
                               (1u << ICMP_PARAMETERPROB));
        setsockopt(fd, SOL_RAW, IcmpFilterOption, &mask, sizeof mask);
    } else {
        icmp6_filter filter;
        ICMP6_FILTER_SETBLOCKALL(&filter);
        for (int t : {ICMP6_ECHO_REPLY, ICMP6_DST_UNREACH, ICMP6_PACKET_TOO_BIG, ICMP6_TIME_EXCEEDED, ICMP6_PARAM_PROB})
            ICMP6_FILTER_SETPASS(t, &filter);
        setsockopt(fd, IPPROTO_ICMPV6, ICMP6_FILTER, &filter, sizeof filter);
    }
    return fd;
}

TRequest Request(bool v4, bool raw, std::uint16_t id, std::uint16_t seq)
{
    TRequest packet{};
    packet[0] = static_cast<std::uint8_t>(v4 ? int(ICMP_ECHO) : int(ICMP6_ECHO_REQUEST));
    packet[4] = static_cast<std::uint8_t>(id >> 8);
    packet[5] = static_cast<std::uint8_t>(id);
    packet[6] = static_cast<std::uint8_t>(seq >> 8);
    packet[7] = static_cast<std::uint8_t>(seq);
    std::memcpy(packet.data() + 8, EchoPayload, EchoPayloadSize);
    if (v4 && raw) {
        const std::uint16_t sum = Checksum(packet.data(), packet.size());
        std::memcpy(packet.data() + 2, &sum, 2);
    }
    return packet;
}

bool SkipIPv4Header(const std::uint8_t*& data, std::size_t& len)
{
    const std::size_t ihl = len >= 20 ? std::size_t(data[0] & 0x0F) * 4 : 0;
    if (ihl < 20 || len < ihl)
        return false;
    data += ihl;
    len -= ihl;
    return true;
}

void TriggerBySending(const TIPAddr& address)
{
    const TSockInfo target(address, 9);
    TFileDescriptor fd(socket(target.Family(), SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (fd.Get() >= 0)
        sendto(fd.Get(), "", 0, MSG_DONTWAIT, target.SockAddr(), target.SockAddrLen());
}

}

}
