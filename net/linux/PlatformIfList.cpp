/*
 * Builds the adapter list from three rtnetlink caches (links, addresses, routes) loaded on a fresh
 * socket at each refresh, plus the set of wireless indexes from nl80211. Links that pass IsListed
 * are sorted by index. Each is found or added by name, then filled with caption, index, wireless
 * flag, counters, MAC, addresses and default gateways, the last two filtered by index from the
 * shared caches. If any cache fails to load, the list stays as TIfList::Refresh left it. The
 * network name is read only when asked for.
 */
#include "net/linux/PlatformIfList.h"

#include "net/linux/Nl80211.h"
#include "net/linux/RtNetlink.h"

#include <net/if.h>
#include <netlink/addr.h>
#include <netlink/cache.h>
#include <netlink/netlink.h>
#include <netlink/route/addr.h>
#include <netlink/route/link.h>
#include <netlink/route/nexthop.h>
#include <netlink/route/route.h>

#include <algorithm>
#include <cstring>
#include <set>

namespace corvane {
namespace {

struct TCacheDeleter {
    void operator()(nl_cache* c) const { nl_cache_free(c); }
};
using TCache = std::unique_ptr<nl_cache, TCacheDeleter>;

// The pointers belong to the cache and are valid only while it lives. The TCache objects in
// EnumAdapters outlive every use of them.
template <typename T>
std::vector<T*> Objects(nl_cache* cache)
{
    std::vector<T*> result;
    for (nl_object* o = nl_cache_get_first(cache); o; o = nl_cache_get_next(o))
        result.push_back(reinterpret_cast<T*>(o));
    return result;
}

// An IPv4 or IPv6 address of the kernel's; false for anything else.
bool ToIPAddr(nl_addr* addr, TIPAddr& ip)
{
    const void* bytes = nl_addr_get_binary_addr(addr);
    // Family and length are both checked before copying. The bytes stay in network order.
    if (nl_addr_get_family(addr) == AF_INET && nl_addr_get_len(addr) == 4) {
        std::uint32_t v4;
        std::memcpy(&v4, bytes, 4);
        ip = MakeIPv4Addr(v4);
        return true;
    }
    if (nl_addr_get_family(addr) == AF_INET6 && nl_addr_get_len(addr) == 16) {
        TIn6_addr v6;
        std::memcpy(v6.Bytes, bytes, 16);
        ip = MakeIPv6Addr(v6);
        return true;
    }
    return false;
}

bool IsListed(rtnl_link* link)
{
    const unsigned flags = rtnl_link_get_flags(link);
    // Loopback links, links that are down and links that are not running are left out, as are
    // links without a non-empty link-layer address.
    if ((flags & IFF_LOOPBACK) || !(flags & IFF_UP) || !(flags & IFF_RUNNING))
        return false;
    nl_addr* hw = rtnl_link_get_addr(link);
    return hw && nl_addr_get_len(hw) > 0;
}

void ReadCounters(TIfItem& item, rtnl_link* link)
{
    // Kept 32 bits wide: the counters wrap as the adapter's old counters did.
    item.InOctets = static_cast<std::uint32_t>(rtnl_link_get_stat(link, RTNL_LINK_RX_BYTES));
    item.OutOctets = static_cast<std::uint32_t>(rtnl_link_get_stat(link, RTNL_LINK_TX_BYTES));
    item.InPackets = static_cast<std::uint32_t>(rtnl_link_get_stat(link, RTNL_LINK_RX_PACKETS));
    item.OutPackets = static_cast<std::uint32_t>(rtnl_link_get_stat(link, RTNL_LINK_TX_PACKETS));
}

void ReadAddresses(TIfItem& item, const std::vector<rtnl_addr*>& addrs)
{
    for (rtnl_addr* a : addrs) {
        // The address cache holds every link's addresses, so only this item's are kept.
        if (static_cast<std::uint32_t>(rtnl_addr_get_ifindex(a)) != item.IfIndex)
            continue;
        // IFA_LOCAL: the adapter's own address also on point-to-point links.
        nl_addr* local = rtnl_addr_get_local(a);
        TIPAddr ip;
        if (!local || !ToIPAddr(local, ip))
            continue;
        if (ip.AddrType == atIPv4) {
            item.Addresses.push_back(ip.IPv4);
            // Masks stays parallel to Addresses, index for index.
            item.Masks.push_back(PrefixLengthToMask(static_cast<unsigned>(rtnl_addr_get_prefixlen(a))));
        } else {
            item.Addresses6.push_back(ip.IPv6);
        }
    }
}

void ReadGateways(TIfItem& item, const std::vector<rtnl_route*>& routes)
{
    for (rtnl_route* r : routes) {
        if (rtnl_route_get_table(r) != RT_TABLE_MAIN || rtnl_route_get_type(r) != RTN_UNICAST)
            continue;
        nl_addr* dst = rtnl_route_get_dst(r);
        // A default route has no destination or a prefix length of 0; anything longer is skipped.
        if (dst && nl_addr_get_prefixlen(dst) != 0)
            continue;
        const int n = rtnl_route_get_nnexthops(r);
        // Each nexthop is checked on its own, so a multipath default route across links gives each
        // item only its own gateways.
        for (int i = 0; i < n; ++i) {
            rtnl_nexthop* nh = rtnl_route_nexthop_n(r, i);
            if (!nh || static_cast<std::uint32_t>(rtnl_route_nh_get_ifindex(nh)) != item.IfIndex)
                continue;
            nl_addr* gw = rtnl_route_nh_get_gateway(nh);
            TIPAddr addr;
            if (!gw || !ToIPAddr(gw, addr))
                continue;
            // Several default routes (metrics, multipath) may name the same router.
            if (std::find(item.Gateways.begin(), item.Gateways.end(), addr) == item.Gateways.end())
                item.Gateways.push_back(addr);
        }
    }
}

} // namespace

std::unique_ptr<TIfList> TIfList::New()
{
    return std::make_unique<TPlatformIfList>();
}

std::string TPlatformIfItem::GetNetworkName() const
{
    if (!IsWireless)
        return {};
    try {
        return nl80211::ConnectedSsid(IfIndex);
    } catch (...) {
        return {};
    }
}

std::unique_ptr<TIfItem> TPlatformIfList::CreateItem(const std::string& name)
{
    return std::make_unique<TPlatformIfItem>(name);
}

void TPlatformIfList::Refresh()
{
    TIfList::Refresh();
    EnumAdapters();
}

void TPlatformIfList::EnumAdapters()
{
    rtnl::TSocket sock;
    if (!sock.Ok())
        return;
    nl_cache *links = nullptr, *addrs = nullptr, *routes = nullptr;
    // Each cache is wrapped as soon as it loads, so an early return frees the ones already loaded.
    if (rtnl_link_alloc_cache(sock.Get(), AF_UNSPEC, &links) < 0)
        return;
    TCache linkCache(links);
    if (rtnl_addr_alloc_cache(sock.Get(), &addrs) < 0)
        return;
    TCache addrCache(addrs);
    if (rtnl_route_alloc_cache(sock.Get(), AF_UNSPEC, 0, &routes) < 0)
        return;
    TCache routeCache(routes);

    std::vector<rtnl_link*> listed;
    for (rtnl_link* link : Objects<rtnl_link>(links))
        if (IsListed(link))
            listed.push_back(link);
    std::sort(listed.begin(), listed.end(),
              [](rtnl_link* a, rtnl_link* b) { return rtnl_link_get_ifindex(a) < rtnl_link_get_ifindex(b); });

    const auto addrList = Objects<rtnl_addr>(addrs);
    const auto routeList = Objects<rtnl_route>(routes);
    const std::set<std::uint32_t> wireless = nl80211::WirelessInterfaces();

    for (rtnl_link* link : listed) {
        const char* name = rtnl_link_get_name(link);
        // A link with no name is filed under "".
        TIfItem& item = FindOrAdd(name ? name : "");
        const char* alias = rtnl_link_get_ifalias(link);
        // An empty alias falls back to the name.
        item.Caption = alias && *alias ? alias : item.Name;
        item.IfIndex = static_cast<std::uint32_t>(rtnl_link_get_ifindex(link));
        item.IsWireless = wireless.count(item.IfIndex) > 0;
        ReadCounters(item, link);
        nl_addr* hw = rtnl_link_get_addr(link);
        // The MAC is cleared, then at most its own size is copied. A shorter address leaves
        // trailing zeros, and a longer one is cut. IsListed has already ensured `hw` is non-null.
        item.MAC = THWAddr{};
        std::memcpy(item.MAC.Bytes.data(), nl_addr_get_binary_addr(hw),
                    std::min<std::size_t>(nl_addr_get_len(hw), item.MAC.Bytes.size()));
        ReadAddresses(item, addrList);
        ReadGateways(item, routeList);
    }
}

}
