/*
 * Speaks route netlink through libnl to ask the kernel for the route to an address and for its
 * neighbour entries, and to delete or refresh those entries. Each request is built as an nl_msg
 * holding a fixed header (rtmsg or ndmsg) and usually a destination attribute. It is then handed
 * to Transact, which sends it and runs libnl callbacks until an ACK, the end of a dump or an error
 * reply arrives. Reply messages are turned into TRoute or TNeighbour by the callers' lambdas.
 * Every call needs a TSocket whose Ok() is true.
 */
#include "net/linux/RtNetlink.h"

#include <cstring>
#include <linux/neighbour.h>
#include <linux/rtnetlink.h>
#include <netinet/in.h>
#include <netlink/msg.h>
#include <netlink/netlink.h>
#include <netlink/socket.h>
#include <sys/socket.h>

namespace corvane::rtnl {
namespace {

// Owns one nl_msg for the length of a request and frees it on scope exit; copying is deleted so
// the message is freed only once. Msg is null when allocation failed, and every builder below
// checks that before appending.
struct TMsg {
    explicit TMsg(int type, int flags) : Msg(nlmsg_alloc_simple(type, flags)) {}
    ~TMsg()
    {
        if (Msg)
            nlmsg_free(Msg);
    }
    TMsg(const TMsg&) = delete;
    TMsg& operator=(const TMsg&) = delete;
    nl_msg* Msg;
};

std::size_t AddrSize(int family)
{
    // 0 for any other family.
    return family == AF_INET ? 4 : family == AF_INET6 ? 16 : 0;
}

// Appends the address's bytes as attribute `type`.
bool PutAddress(nl_msg* msg, int type, const TIPAddr& address)
{
    const int family = FamilyOf(address);
    // Any family other than IPv4 points at the IPv6 bytes; LookupRoute, GetNeighbour and
    // ModifyNeighbour reject family 0 before they get here.
    const void* data = family == AF_INET ? static_cast<const void*>(&address.IPv4)
                                         : static_cast<const void*>(&address.IPv6);
    return nla_put(msg, type, static_cast<int>(AddrSize(family)), data) == 0;
}

bool MakeAddress(int family, const nlattr* attr, TIPAddr& out)
{
    // Rejects a missing attribute or one whose length does not match the family, such as a 16-byte
    // value in an AF_INET entry.
    if (!attr || static_cast<std::size_t>(nla_len(attr)) != AddrSize(family))
        return false;
    if (family == AF_INET) {
        std::uint32_t v4;
        // memcpy avoids an unaligned read from the attribute payload.
        std::memcpy(&v4, nla_data(attr), 4);
        out = MakeIPv4Addr(v4);
    } else {
        TIn6_addr v6;
        static_assert(sizeof(v6) == 16);
        std::memcpy(v6.Bytes, nla_data(attr), 16);
        out = MakeIPv6Addr(v6);
    }
    return true;
}

bool ParseNeighbour(nlmsghdr* hdr, TNeighbour& entry)
{
    // Only new-neighbour messages carry an entry; any other type is skipped by returning false.
    if (hdr->nlmsg_type != RTM_NEWNEIGH)
        return false;
    // tb is indexed by attribute type; nlmsg_parse fills the slots of attributes found after the
    // ndmsg header and leaves the rest null.
    nlattr* tb[NDA_MAX + 1] = {};
    if (nlmsg_parse(hdr, sizeof(ndmsg), tb, NDA_MAX, nullptr) < 0)
        return false;
    const auto* ndm = static_cast<const ndmsg*>(nlmsg_data(hdr));
    // Clears the entry so that nothing from an earlier use survives when an attribute is absent.
    entry = {};
    if (!MakeAddress(ndm->ndm_family, tb[NDA_DST], entry.IP))
        return false;
    entry.InterfaceIndex = static_cast<std::uint32_t>(ndm->ndm_ifindex);
    entry.State = ndm->ndm_state;
    entry.Flags = ndm->ndm_flags;
    if (tb[NDA_LLADDR]) {
        const int len = nla_len(tb[NDA_LLADDR]);
        // The length is clamped to 0..255 to fit the 8-bit field, and the copy to the MAC buffer's
        // size, so a longer link-layer address keeps its full length in MACLength but only its
        // first bytes in MAC.
        entry.MACLength = static_cast<std::uint8_t>(len < 0 ? 0 : len > 255 ? 255 : len);
        std::memcpy(entry.MAC.Bytes.data(), nla_data(tb[NDA_LLADDR]),
                    std::min<std::size_t>(entry.MACLength, entry.MAC.Bytes.size()));
    }
    return true;
}

// Sends `msg` and feeds every reply message to `onMessage` until the kernel's
// ACK or end of dump; returns 0 or a negative libnl error (a kernel error
// reply included). Requests other than dumps must ask for an ACK.
int Transact(TSocket& sock, nl_msg* msg, const std::function<void(nlmsghdr*)>& onMessage)
{
    // A failed socket or a null message is reported with the same code as a failed allocation.
    if (!sock.Ok() || !msg)
        return -NLE_NOMEM;
    int rc = nl_send_auto(sock.Get(), msg);
    if (rc < 0)
        return rc;
    // A fresh callback set per call keeps the state local to this exchange; every path past this
    // point reaches nl_cb_put.
    nl_cb* cb = nl_cb_alloc(NL_CB_DEFAULT);
    if (!cb)
        return -NLE_NOMEM;
    // The state lives on the stack and reaches the C callbacks through the arg pointer; the
    // lambdas capture nothing, so they convert to plain function pointers.
    struct TState {
        const std::function<void(nlmsghdr*)>* OnMessage;
        int Error = 0;
        bool Done = false;
    } state{&onMessage};
    nl_cb_set(
        cb, NL_CB_VALID, NL_CB_CUSTOM,
        [](nl_msg* m, void* arg) -> int {
            auto* s = static_cast<TState*>(arg);
            // An empty std::function, as ModifyNeighbour passes, lets valid messages go by
            // unhandled.
            if (*s->OnMessage)
                (*s->OnMessage)(nlmsg_hdr(m));
            return NL_OK;
        },
        &state);
    // The end of a dump and the ACK of a request both end the exchange.
    const nl_recvmsg_msg_cb_t done = [](nl_msg*, void* arg) -> int {
        static_cast<TState*>(arg)->Done = true;
        return NL_STOP;
    };
    nl_cb_set(cb, NL_CB_FINISH, NL_CB_CUSTOM, done, &state);
    nl_cb_set(cb, NL_CB_ACK, NL_CB_CUSTOM, done, &state);
    nl_cb_err(
        cb, NL_CB_CUSTOM,
        [](sockaddr_nl*, nlmsgerr* err, void* arg) -> int {
            auto* s = static_cast<TState*>(arg);
            // The errno in the kernel's error reply is mapped to a libnl error code and ends the
            // loop.
            s->Error = nl_syserr2nlerr(err->error);
            s->Done = true;
            return NL_STOP;
        },
        &state);
    // nl_recvmsgs may return after one batch of datagrams, so it is repeated until a callback sets
    // Done; a receive failure ends the loop with its own code.
    while (!state.Done) {
        rc = nl_recvmsgs(sock.Get(), cb);
        if (rc < 0) {
            state.Error = rc;
            break;
        }
    }
    nl_cb_put(cb);
    return state.Error;
}

} // namespace

// On connect failure the socket is freed and left null, so Ok() is false and Transact refuses
// every request on it.
TSocket::TSocket()
{
    Sock_ = nl_socket_alloc();
    if (Sock_ && nl_connect(Sock_, NETLINK_ROUTE) < 0) {
        nl_socket_free(Sock_);
        Sock_ = nullptr;
    }
}

TSocket::~TSocket()
{
    if (Sock_)
        nl_socket_free(Sock_);
}

int FamilyOf(TAddrType type)
{
    return type == TAddrType::atIPv4 ? AF_INET : type == TAddrType::atIPv6 ? AF_INET6 : 0;
}

int FamilyOf(const TIPAddr& address)
{
    return FamilyOf(address.AddrType);
}

bool LookupRoute(TSocket& sock, const TIPAddr& address, TRoute& route)
{
    const int family = FamilyOf(address);
    if (!family)
        return false;
    // The ACK gives Transact an end to wait for; the route reply comes before it.
    TMsg req(RTM_GETROUTE, NLM_F_REQUEST | NLM_F_ACK);
    rtmsg rtm{};
    rtm.rtm_family = static_cast<unsigned char>(family);
    // The prefix covers the whole address, 32 bits for IPv4 or 128 for IPv6, asking for the route
    // to this single host.
    rtm.rtm_dst_len = static_cast<unsigned char>(AddrSize(family) * 8);
    if (!req.Msg || nlmsg_append(req.Msg, &rtm, sizeof rtm, NLMSG_ALIGNTO) < 0 || !PutAddress(req.Msg, RTA_DST, address))
        return false;
    bool found = false;
    const int rc = Transact(sock, req.Msg, [&](nlmsghdr* hdr) {
        if (hdr->nlmsg_type != RTM_NEWROUTE)
            return;
        nlattr* tb[RTA_MAX + 1] = {};
        if (nlmsg_parse(hdr, sizeof(rtmsg), tb, RTA_MAX, nullptr) < 0)
            return;
        const auto* r = static_cast<const rtmsg*>(nlmsg_data(hdr));
        route.Type = r->rtm_type;
        // Without an output interface attribute the interface is 0; either a gateway or a via
        // attribute means the packet goes through a next hop.
        route.OutInterface = tb[RTA_OIF] ? nla_get_u32(tb[RTA_OIF]) : 0;
        route.ViaGateway = tb[RTA_GATEWAY] != nullptr || tb[RTA_VIA] != nullptr;
        // An absent or wrongly sized preferred source leaves Source empty.
        if (!MakeAddress(family, tb[RTA_PREFSRC], route.Source))
            route.Source = {};
        found = true;
    });
    // Success needs both a clean exchange and at least one route reply.
    return rc == 0 && found;
}

bool GetNeighbour(TSocket& sock, const TIPAddr& address, std::uint32_t ifIndex, TNeighbour& entry)
{
    const int family = FamilyOf(address);
    if (!family)
        return false;
    TMsg req(RTM_GETNEIGH, NLM_F_REQUEST | NLM_F_ACK);
    ndmsg ndm{};
    ndm.ndm_family = static_cast<std::uint8_t>(family);
    ndm.ndm_ifindex = static_cast<int>(ifIndex);
    if (!req.Msg || nlmsg_append(req.Msg, &ndm, sizeof ndm, NLMSG_ALIGNTO) < 0 || !PutAddress(req.Msg, NDA_DST, address))
        return false;
    bool found = false;
    const int rc = Transact(sock, req.Msg, [&](nlmsghdr* hdr) { found = ParseNeighbour(hdr, entry); });
    return rc == 0 && found;
}

bool DumpNeighbours(TSocket& sock, int family, const std::function<void(const TNeighbour&)>& each)
{
    // A dump asks for no ACK; the kernel's end-of-dump message stops Transact.
    TMsg req(RTM_GETNEIGH, NLM_F_REQUEST | NLM_F_DUMP);
    ndmsg ndm{};
    ndm.ndm_family = static_cast<std::uint8_t>(family);
    if (!req.Msg || nlmsg_append(req.Msg, &ndm, sizeof ndm, NLMSG_ALIGNTO) < 0)
        return false;
    const int rc = Transact(sock, req.Msg, [&](nlmsghdr* hdr) {
        TNeighbour entry;
        // Entries are checked again against the requested family before each is handed on.
        if (ParseNeighbour(hdr, entry) && FamilyOf(entry.IP) == family)
            each(entry);
    });
    return rc == 0;
}

namespace {

int ModifyNeighbour(TSocket& sock, int type, int flags, const TIPAddr& address, std::uint32_t ifIndex,
                    std::uint8_t ndmFlags, std::uint16_t state)
{
    const int family = FamilyOf(address);
    if (!family)
        return -NLE_INVAL;
    // The caller's extra flags are merged with request and ACK; the ACK or an error reply is what
    // ends Transact for a change.
    TMsg req(type, NLM_F_REQUEST | NLM_F_ACK | flags);
    ndmsg ndm{};
    ndm.ndm_family = static_cast<std::uint8_t>(family);
    ndm.ndm_ifindex = static_cast<int>(ifIndex);
    ndm.ndm_flags = ndmFlags;
    ndm.ndm_state = state;
    if (!req.Msg || nlmsg_append(req.Msg, &ndm, sizeof ndm, NLMSG_ALIGNTO) < 0 || !PutAddress(req.Msg, NDA_DST, address))
        return -NLE_NOMEM;
    // No reply handler is passed: only the ACK or the error code matters.
    return Transact(sock, req.Msg, {});
}

} // namespace

int DeleteNeighbour(TSocket& sock, const TIPAddr& address, std::uint32_t ifIndex)
{
    return ModifyNeighbour(sock, RTM_DELNEIGH, 0, address, ifIndex, 0, 0);
}

int UseNeighbour(TSocket& sock, const TIPAddr& address, std::uint32_t ifIndex)
{
    return ModifyNeighbour(sock, RTM_NEWNEIGH, NLM_F_CREATE, address, ifIndex, NTF_USE, NUD_NONE);
}

}
