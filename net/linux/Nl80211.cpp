/*
 * Talks to the kernel's nl80211 generic-netlink family through libnl. Dump opens a fresh socket
 * for each call, resolves the family, sends one dump request (narrowed to an interface when one is
 * given) and passes each valid message through OnValid, which parses the top-level attributes and
 * calls the caller's handler. WirelessInterfaces collects interface indexes from an interface
 * dump. ConnectedSsid looks for the SSID in that same dump and otherwise reads it from the
 * associated BSS's information elements in a scan dump. Dump's result is not checked, so a failed
 * dump leaves only what the handler gathered, often nothing.
 */
#include "net/linux/Nl80211.h"

#include <linux/nl80211.h>
#include <netlink/attr.h>
#include <netlink/genl/ctrl.h>
#include <netlink/genl/genl.h>
#include <netlink/msg.h>
#include <netlink/netlink.h>

#include <functional>
#include <memory>

namespace corvane::nl80211 {
namespace {

// The SSID element's ID among 802.11 information elements.
constexpr std::uint8_t IeSsid = 0;

// These deleters let every early return in Dump free the socket and the message.
struct TSockDeleter {
    void operator()(nl_sock* s) const { nl_socket_free(s); }
};
struct TMsgDeleter {
    void operator()(nl_msg* m) const { nlmsg_free(m); }
};

using TAttrs = nlattr* [NL80211_ATTR_MAX + 1];
using THandler = std::function<void(TAttrs&)>;

// The attributes follow the generic-netlink header. A message whose attributes fail to parse is
// skipped, and returning NL_OK keeps the receive loop going. `arg` is the THandler that Dump
// registers.
int OnValid(nl_msg* msg, void* arg)
{
    auto* gh = static_cast<genlmsghdr*>(nlmsg_data(nlmsg_hdr(msg)));
    TAttrs tb{};
    if (nla_parse(tb, NL80211_ATTR_MAX, genlmsg_attrdata(gh, 0), genlmsg_attrlen(gh, 0), nullptr) == 0)
        (*static_cast<THandler*>(arg))(tb);
    return NL_OK;
}

// Sends one nl80211 dump request and hands each answer's attributes to `handler`.
bool Dump(std::uint8_t command, std::uint32_t ifIndex, THandler handler)
{
    std::unique_ptr<nl_sock, TSockDeleter> sock(nl_socket_alloc());
    if (!sock || genl_connect(sock.get()) < 0)
        return false;
    const int family = genl_ctrl_resolve(sock.get(), "nl80211");
    if (family < 0)
        return false;
    std::unique_ptr<nl_msg, TMsgDeleter> msg(nlmsg_alloc());
    // NLM_F_DUMP asks for every object of the command rather than one.
    if (!msg || !genlmsg_put(msg.get(), NL_AUTO_PORT, NL_AUTO_SEQ, family, 0, NLM_F_DUMP, command, 0))
        return false;
    // An `ifIndex` of 0 adds no filter, so every interface answers.
    if (ifIndex != 0 && nla_put_u32(msg.get(), NL80211_ATTR_IFINDEX, ifIndex) < 0)
        return false;
    // `&handler` points at Dump's by-value parameter, which lives until nl_recvmsgs_default below
    // has returned.
    if (nl_socket_modify_cb(sock.get(), NL_CB_VALID, NL_CB_CUSTOM, OnValid, &handler) < 0)
        return false;
    if (nl_send_auto(sock.get(), msg.get()) < 0)
        return false;
    return nl_recvmsgs_default(sock.get()) >= 0;
}

// Copies exactly the payload's length, so an SSID with zero bytes or no terminator keeps all of
// its bytes.
std::string AttrText(nlattr* attr)
{
    return std::string(static_cast<const char*>(nla_data(attr)), static_cast<std::size_t>(nla_len(attr)));
}

} // namespace

// Each element is an ID byte, a length byte and that many bytes. For example {0,3,'a','b','c'}
// gives "abc", while {1,8,…} moves on 10 bytes. `pos` never passes the size, so the subtractions
// cannot wrap.
std::string SsidFromElements(std::span<const std::uint8_t> elements)
{
    std::size_t pos = 0;
    while (elements.size() - pos >= 2) {
        const std::uint8_t id = elements[pos];
        const std::size_t size = elements[pos + 1];
        // An element that claims more bytes than remain ends the walk with "".
        if (elements.size() - pos - 2 < size)
            break;
        if (id == IeSsid)
            return std::string(reinterpret_cast<const char*>(elements.data() + pos + 2), size);
        pos += 2 + size;
    }
    return {};
}

std::set<std::uint32_t> WirelessInterfaces()
{
    std::set<std::uint32_t> result;
    Dump(NL80211_CMD_GET_INTERFACE, 0, [&](TAttrs& tb) {
        if (tb[NL80211_ATTR_IFINDEX])
            result.insert(nla_get_u32(tb[NL80211_ATTR_IFINDEX]));
    });
    return result;
}

std::string ConnectedSsid(std::uint32_t ifIndex)
{
    // With 0 the scan dump below would be unfiltered and could report another interface's BSS.
    if (ifIndex == 0)
        return {};
    std::string ssid;
    Dump(NL80211_CMD_GET_INTERFACE, 0, [&](TAttrs& tb) {
        if (tb[NL80211_ATTR_IFINDEX] && nla_get_u32(tb[NL80211_ATTR_IFINDEX]) == ifIndex && tb[NL80211_ATTR_SSID])
            ssid = AttrText(tb[NL80211_ATTR_SSID]);
    });
    // An empty SSID attribute is treated like a missing one and falls back to the scan.
    if (!ssid.empty())
        return ssid;

    // Older kernels leave the SSID out of the interface report: take it from the
    // scan result of the BSS the interface is associated with.
    Dump(NL80211_CMD_GET_SCAN, ifIndex, [&](TAttrs& tb) {
        if (!tb[NL80211_ATTR_BSS])
            return;
        nlattr* bss[NL80211_BSS_MAX + 1] = {};
        if (nla_parse_nested(bss, NL80211_BSS_MAX, tb[NL80211_ATTR_BSS], nullptr) != 0)
            return;
        if (!bss[NL80211_BSS_STATUS] || !bss[NL80211_BSS_INFORMATION_ELEMENTS])
            return;
        const std::uint32_t status = nla_get_u32(bss[NL80211_BSS_STATUS]);
        // Only the BSS that is associated, or the ad hoc network joined, counts. If several match,
        // the last one read wins.
        if (status != NL80211_BSS_STATUS_ASSOCIATED && status != NL80211_BSS_STATUS_IBSS_JOINED)
            return;
        nlattr* ies = bss[NL80211_BSS_INFORMATION_ELEMENTS];
        ssid = SsidFromElements({static_cast<const std::uint8_t*>(nla_data(ies)), static_cast<std::size_t>(nla_len(ies))});
    });
    return ssid;
}

}
