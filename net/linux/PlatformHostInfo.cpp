/*
 * Wraps the system resolver. AddrToName builds a port-0 socket address and asks getnameinfo for a
 * required name, optionally without its domain, then trims blanks and control characters from both
 * ends. NameToAddrs asks getaddrinfo for one family and copies out every IPv4 or IPv6 result. Both
 * clear their output first, so a false return leaves it empty.
 */
#include "net/linux/PlatformHostInfo.h"

#include "net/SockInfo.h"
#include "net/linux/RtNetlink.h"

#include <cstring>
#include <netdb.h>
#include <netinet/in.h>

namespace corvane {

std::unique_ptr<THostInfo> THostInfo::New()
{
    return std::make_unique<TPlatformHostInfo>();
}

namespace {

// Space, the control bytes and DEL. Bytes of 128 and above pass through, so UTF-8 names stay
// intact.
bool IsBlankOrControl(char c)
{
    return static_cast<unsigned char>(c) <= 32 || c == 127;
}

}

bool TPlatformHostInfo::AddrToName(const TIPAddr& address, std::string& name, bool shortName)
{
    name.clear();
    const TSockInfo sock(address, 0);
    if (sock.SockAddrLen() == 0)
        return false;
    // The extra byte stays zero, since only NI_MAXHOST bytes are offered to getnameinfo.
    char host[NI_MAXHOST + 1] = {};
    // NI_NAMEREQD makes a failed reverse lookup an error instead of returning the numeric address
    // as text.
    const int flags = NI_NAMEREQD | (shortName ? NI_NOFQDN : 0);
    if (getnameinfo(sock.SockAddr(), sock.SockAddrLen(), host, NI_MAXHOST, nullptr, 0, flags) != 0)
        return false;
    std::string text(host, strnlen(host, NI_MAXHOST));
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && IsBlankOrControl(text[first]))
        ++first;
    while (last > first && IsBlankOrControl(text[last - 1]))
        --last;
    name = text.substr(first, last - first);
    return true;
}

bool TPlatformHostInfo::NameToAddrs(const std::string& name, TAddrType family, TIPAddrList& list)
{
    list.clear();
    addrinfo hints{};
    hints.ai_family = rtnl::FamilyOf(family);
    // An address type that FamilyOf maps to 0 is not looked up.
    if (hints.ai_family == 0)
        return false;
    addrinfo* chain = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &chain) == 0 && chain) {
        for (const addrinfo* ai = chain; ai; ai = ai->ai_next) {
            // Lengths are checked before each cast to the family's socket address.
            if (ai->ai_family == AF_INET && ai->ai_addrlen >= sizeof(sockaddr_in)) {
                list.push_back(MakeIPv4Addr(reinterpret_cast<const sockaddr_in*>(ai->ai_addr)->sin_addr.s_addr));
            } else if (ai->ai_family == AF_INET6 && ai->ai_addrlen >= sizeof(sockaddr_in6)) {
                TIn6_addr v6;
                std::memcpy(v6.Bytes, &reinterpret_cast<const sockaddr_in6*>(ai->ai_addr)->sin6_addr, 16);
                list.push_back(MakeIPv6Addr(v6));
            }
        }
    }
    if (chain)
        freeaddrinfo(chain);
    return !list.empty();
}

}
