#include "net/linux/NeighbourSolicit.h"
#include "net/linux/Datagram.h"
#include "net/MacConsensus.h"
#include "base/FileDescriptor.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <linux/filter.h>
#include <net/if_arp.h>
#include <netpacket/packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvane {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint8_t NdHopLimit = 255; // neighbour discovery messages never cross a router

using arp::LinkAddress;
using arp::UnicastMAC;

// What one read of the socket gave.
enum class ERead {
    Empty,  // nothing (more) to read
    Other,  // a datagram that tells nothing about the asked address
    Answer, // an answer about the asked address
};

// One answer about the asked address: when it came in, the MAC it names and
// the socket's count of dropped datagrams when it was queued.
struct TAnswer {
    Clock::time_point Arrived;
    THWAddr MAC;
    std::uint32_t Drops = 0;
};

// Datagrams read at one go before the clock is looked at again, so that a
// flood cannot keep the exchange past its time.
constexpr int ReadBurst = 256;

// Sends `send` now and then every Interval, and hands each answer that
// `receive` reads to the consensus, sending one more request at once when the
// consensus owes one. Ends once the consensus has taken a MAC, or at its
// deadline: Quiet after the start while nothing has been heard, Patience after
// the first answer heard (a MAC agreed by then still has its Settle). When the
// socket has dropped answers, one we never saw may have named another MAC:
// the exchange starts afresh.
template <typename Send, typename Receive>
TSolicitResult Exchange(int fd, const TNeighbourSolicit& pace, Send send, Receive receive, THWAddr& mac)
{
    constexpr auto never = Clock::time_point::max();
    TMacConsensus consensus;
    std::uint32_t drops = 0; // the socket's count when the exchange (re)started
    // The time is taken before the send, so that no answer to it can seem older.
    const auto ask = [&] {
        const auto at = Clock::now();
        if (!send())
            return false;
        consensus.Asked(at);
        return true;
    };
    const auto start = Clock::now();
    auto deadline = start + pace.Quiet;
    auto nextAsk = start;
    bool heard = false;
    for (;;) {
        // Read what has come in. Everything that arrived before `readAt` has
        // been read once the socket is empty, else everything before the
        // newest answer read: the consensus may decide on that.
        const auto readAt = Clock::now();
        auto decideAt = never;
        bool drained = false;
        for (int n = 0; n < ReadBurst; ++n) {
            TAnswer answer;
            const ERead read = receive(answer);
            if (read == ERead::Empty) {
                drained = true;
                decideAt = readAt;
                break;
            }
            if (answer.Drops != drops) {
                drops = answer.Drops;
                consensus.Reset(); // the next request starts it again
                continue;
            }
            if (read != ERead::Answer)
                continue;
            consensus.Replied(answer.Arrived, answer.MAC);
            decideAt = answer.Arrived;
            if (consensus.Heard() && !heard) {
                heard = true;
                deadline = std::max(deadline, answer.Arrived + pace.Patience);
            }
            if (consensus.OwesRequest() && !ask())
                return TSolicitResult::Silent;
        }
        if (decideAt != never && consensus.Decide(decideAt) == TMacConsensus::EState::Agreed) {
            mac = consensus.MAC();
            return TSolicitResult::Answered;
        }

        const auto now = Clock::now();
        const auto settles = consensus.DecideAt();
        const auto end = settles == never ? deadline : std::max(deadline, settles);
        if (now >= end)
            return TSolicitResult::Silent;
        // Past the deadline only a MAC's Settle is waited for, without asking.
        const auto askAt = now < deadline ? nextAsk : never;
        if (now >= askAt) {
            if (!ask())
                return TSolicitResult::Silent;
            nextAsk = now + pace.Interval;
            continue;
        }
        if (!drained)
            continue;
        pollfd pfd{fd, POLLIN, 0};
        const auto wake = std::min({askAt, end, settles});
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(wake - now);
        if (poll(&pfd, 1, static_cast<int>(std::max<std::int64_t>(wait.count(), 0))) < 0 && errno != EINTR)
            return TSolicitResult::Silent;
    }
}

TSolicitResult AskArp(const TIPAddr& target, std::uint32_t ifIndex, const TIPAddr& source,
                      const TNeighbourSolicit& pace, THWAddr& mac)
{
    // The kernel passes on only replies whose sender is the target, so a flood
    // of other ARP traffic never wakes the probe.
    TFileDescriptor fd(arp::OpenReplySocket(ifIndex, target.IPv4));
    THWAddr own{};
    if (fd.Get() < 0 || !LinkAddress(fd.Get(), ifIndex, own))
        return TSolicitResult::Unavailable;
    const std::uint32_t from = source.AddrType == atIPv4 ? source.IPv4 : 0;
    return Exchange(
        fd.Get(), pace, [&] { return arp::SendRequest(fd.Get(), ifIndex, own, from, target.IPv4); },
        [&](TAnswer& answer) {
            arp::TReply reply;
            const arp::TRead read = arp::ReadReply(fd.Get(), reply);
            if (read == arp::TRead::Empty)
                return ERead::Empty;
            // Any datagram tells of drops before it.
            answer.Drops = reply.Drops;
            if (read != arp::TRead::Reply || reply.IfIndex != ifIndex || reply.Sender != target.IPv4 ||
                !reply.AddressedTo(own, from))
                return ERead::Other;
            answer.Arrived = reply.Arrived;
            answer.MAC = reply.MAC;
            return ERead::Answer;
        },
        mac);
}

TSolicitResult AskNdp(const TIPAddr& target, std::uint32_t ifIndex, const TNeighbourSolicit& pace, THWAddr& mac)
{
    TFileDescriptor fd(socket(AF_INET6, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMPV6));
    THWAddr own{};
    if (fd.Get() < 0 || !LinkAddress(fd.Get(), ifIndex, own))
        return TSolicitResult::Unavailable;
    icmp6_filter filter;
    ICMP6_FILTER_SETBLOCKALL(&filter);
    ICMP6_FILTER_SETPASS(ND_NEIGHBOR_ADVERT, &filter);
    const int hops = NdHopLimit;
    const int on = 1;
    const int off = 0;
    const int index = static_cast<int>(ifIndex);
    if (setsockopt(fd.Get(), IPPROTO_ICMPV6, ICMP6_FILTER, &filter, sizeof filter) != 0 ||
        setsockopt(fd.Get(), IPPROTO_IPV6, IPV6_MULTICAST_HOPS, &hops, sizeof hops) != 0 ||
        setsockopt(fd.Get(), IPPROTO_IPV6, IPV6_MULTICAST_IF, &index, sizeof index) != 0 ||
        setsockopt(fd.Get(), IPPROTO_IPV6, IPV6_MULTICAST_LOOP, &off, sizeof off) != 0 ||
        setsockopt(fd.Get(), IPPROTO_IPV6, IPV6_RECVHOPLIMIT, &on, sizeof on) != 0 ||
        setsockopt(fd.Get(), IPPROTO_IPV6, IPV6_RECVPKTINFO, &on, sizeof on) != 0)
        return TSolicitResult::Unavailable;
    StampArrivals(fd.Get());
    CountDrops(fd.Get());

    // Neighbour solicitation with our source link-layer address option.
    std::uint8_t request[24 + 8] = {ND_NEIGHBOR_SOLICIT};
    std::memcpy(request + 8, target.IPv6.Bytes, 16);
    request[24] = ND_OPT_SOURCE_LINKADDR;
    request[25] = 1;
    std::memcpy(request + 26, own.Bytes.data(), 6);
    // To the target's solicited-node multicast group ff02::1:ffXX:XXXX.
    sockaddr_in6 to{};
    to.sin6_family = AF_INET6;
    to.sin6_scope_id = ifIndex;
    const std::uint8_t group[13] = {0xff, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0xff};
    std::memcpy(to.sin6_addr.s6_addr, group, sizeof group);
    std::memcpy(to.sin6_addr.s6_addr + 13, target.IPv6.Bytes + 13, 3);

    return Exchange(
        fd.Get(), pace,
        [&] {
            return sendto(fd.Get(), request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
                   static_cast<ssize_t>(sizeof request);
        },
        [&](TAnswer& answer) {
            TDatagram in;
            const ssize_t n = in.Receive(fd.Get(), 0);
            if (n < 0)
                return errno == EAGAIN || errno == EWOULDBLOCK ? ERead::Empty : ERead::Other;
            answer.Drops = in.Drops();
            const std::uint8_t* reply = in.Data;
            if (n < 24 || reply[0] != ND_NEIGHBOR_ADVERT || reply[1] != 0 ||
                std::memcmp(reply + 8, target.IPv6.Bytes, 16) != 0)
                return ERead::Other;
            int hopLimit = -1;
            int arrivedOn = -1;
            for (cmsghdr* c = CMSG_FIRSTHDR(&in.Msg); c; c = CMSG_NXTHDR(&in.Msg, c)) {
                if (c->cmsg_level != IPPROTO_IPV6)
                    continue;
                if (c->cmsg_type == IPV6_HOPLIMIT && c->cmsg_len >= CMSG_LEN(sizeof(int)))
                    std::memcpy(&hopLimit, CMSG_DATA(c), sizeof hopLimit);
                if (c->cmsg_type == IPV6_PKTINFO && c->cmsg_len >= CMSG_LEN(sizeof(in6_pktinfo))) {
                    in6_pktinfo info;
                    std::memcpy(&info, CMSG_DATA(c), sizeof info);
                    arrivedOn = static_cast<int>(info.ipi6_ifindex);
                }
            }
            // A forged advertisement from beyond the link arrives with a lower hop limit.
            if (hopLimit != NdHopLimit || arrivedOn != index)
                return ERead::Other;
            // The target link-layer address option; an answer to a multicast solicitation must carry it.
            for (std::size_t at = 24; at + 8 <= static_cast<std::size_t>(n);) {
                const std::size_t len = std::size_t(reply[at + 1]) * 8;
                if (len == 0 || at + len > static_cast<std::size_t>(n))
                    return ERead::Other;
                if (reply[at] == ND_OPT_TARGET_LINKADDR && len == 8 && UnicastMAC(reply + at + 2)) {
                    answer.Arrived = in.Arrived();
                    std::memcpy(answer.MAC.Bytes.data(), reply + at + 2, 6);
                    return ERead::Answer;
                }
                at += len;
            }
            return ERead::Other;
        },
        mac);
}

} // namespace

TSolicitResult TNeighbourSolicit::Ask(const TIPAddr& target, std::uint32_t ifIndex, const TIPAddr& source,
                                      THWAddr& mac) const
{
    THWAddr found{};
    const TSolicitResult result = target.AddrType == atIPv4 ? AskArp(target, ifIndex, source, *this, found)
                                                            : AskNdp(target, ifIndex, *this, found);
    if (result == TSolicitResult::Answered)
        mac = found;
    return result;
}

namespace arp {

bool LinkAddress(int fd, std::uint32_t ifIndex, THWAddr& own)
{
    ifreq ifr{};
    if (!if_indextoname(ifIndex, ifr.ifr_name))
        return false;
    if (ioctl(fd, SIOCGIFFLAGS, &ifr) != 0 || (ifr.ifr_flags & (IFF_NOARP | IFF_LOOPBACK | IFF_POINTOPOINT)) != 0)
        return false;
    if (ioctl(fd, SIOCGIFHWADDR, &ifr) != 0 || ifr.ifr_hwaddr.sa_family != ARPHRD_ETHER)
        return false;
    std::memcpy(own.Bytes.data(), ifr.ifr_hwaddr.sa_data, own.Bytes.size());
    return true;
}

bool UnicastMAC(const std::uint8_t* bytes)
{
    static const std::uint8_t zero[6] = {};
    return (bytes[0] & 1) == 0 && std::memcmp(bytes, zero, 6) != 0;
}

int OpenReplySocket(std::uint32_t ifIndex, std::uint32_t sender)
{
    // Opened without a protocol, so nothing is queued before the filter is in place.
    TFileDescriptor fd(socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.Get() < 0)
        return -1;
    // Ethernet/IPv4 ARP replies only, and from `sender` when one is given.
    sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_H | BPF_ABS, 0), BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ARPHRD_ETHER, 0, 9),
        BPF_STMT(BPF_LD | BPF_H | BPF_ABS, 2), BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ETH_P_IP, 0, 7),
        BPF_STMT(BPF_LD | BPF_H | BPF_ABS, 4), BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0x0604, 0, 5),
        BPF_STMT(BPF_LD | BPF_H | BPF_ABS, 6), BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ARPOP_REPLY, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, 14), BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ntohl(sender), 0, 1),
        BPF_STMT(BPF_RET | BPF_K, PacketSize), BPF_STMT(BPF_RET | BPF_K, 0),
    };
    if (sender == 0) // any sender: a reply goes straight to the accept
        code[7] = BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ARPOP_REPLY, 2, 3);
    const sock_fprog program{static_cast<unsigned short>(std::size(code)), code};
    if (setsockopt(fd.Get(), SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) != 0)
        return -1;
    StampArrivals(fd.Get());
    CountDrops(fd.Get());
    sockaddr_ll link{};
    link.sll_family = AF_PACKET;
    link.sll_protocol = htons(ETH_P_ARP);
    link.sll_ifindex = static_cast<int>(ifIndex);
    if (bind(fd.Get(), reinterpret_cast<const sockaddr*>(&link), sizeof link) != 0)
        return -1;
    return fd.Release();
}

bool SendRequest(int fd, std::uint32_t ifIndex, const THWAddr& own, std::uint32_t source, std::uint32_t target)
{
    std::uint8_t request[PacketSize] = {0x00, 0x01, 0x08, 0x00, 6, 4, 0x00, ARPOP_REQUEST};
    std::memcpy(request + 8, own.Bytes.data(), 6);
    std::memcpy(request + 14, &source, 4);
    std::memcpy(request + 24, &target, 4);
    sockaddr_ll to{};
    to.sll_family = AF_PACKET;
    to.sll_protocol = htons(ETH_P_ARP);
    to.sll_ifindex = static_cast<int>(ifIndex);
    to.sll_halen = 6;
    std::memset(to.sll_addr, 0xFF, 6);
    return sendto(fd, request, sizeof request, MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
           static_cast<ssize_t>(sizeof request);
}

bool ParseReply(std::span<const std::uint8_t> packet, TReply& reply) noexcept
{
    static const std::uint8_t header[8] = {0x00, 0x01, 0x08, 0x00, 6, 4, 0x00, ARPOP_REPLY};
    if (packet.size() < PacketSize || std::memcmp(packet.data(), header, sizeof header) != 0 ||
        !UnicastMAC(packet.data() + 8))
        return false;
    std::memcpy(reply.MAC.Bytes.data(), packet.data() + 8, 6);
    std::memcpy(&reply.Sender, packet.data() + 14, 4);
    std::memcpy(reply.TargetMAC.Bytes.data(), packet.data() + 18, 6);
    std::memcpy(&reply.Target, packet.data() + 24, 4);
    return true;
}

TRead ReadReply(int fd, TReply& reply)
{
    TDatagram in;
    const ssize_t n = in.Receive(fd, 0);
    if (n < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK ? TRead::Empty : TRead::Other;
    reply.Drops = in.Drops();
    sockaddr_ll from{};
    std::memcpy(&from, &in.From, sizeof from);
    // The filter already checked the header; checked again so that nothing rests on it alone.
    if (from.sll_pkttype == PACKET_OUTGOING || from.sll_ifindex <= 0 ||
        !ParseReply(std::span<const std::uint8_t>(in.Data, static_cast<std::size_t>(n)), reply))
        return TRead::Other;
    reply.IfIndex = static_cast<std::uint32_t>(from.sll_ifindex);
    reply.Arrived = in.Arrived();
    return TRead::Reply;
}

}

}
