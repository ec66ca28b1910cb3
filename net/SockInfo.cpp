/*
 * Fills a zeroed sockaddr_storage with a sockaddr_in or sockaddr_in6 for the address and port, and
 * records its length; an address of any other family leaves the storage zeroed and the length 0.
 */
#include "net/SockInfo.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>

namespace corvane {

TSockInfo::TSockInfo(const TIPAddr& address, std::uint16_t port)
{
    if (address.AddrType == TAddrType::atIPv4) {
        auto* sa = reinterpret_cast<sockaddr_in*>(&Storage_);
        sa->sin_family = AF_INET;
        sa->sin_port = htons(port);
        // The IPv4 value is stored without htonl, so TIPAddr must already hold it in network byte
        // order.
        sa->sin_addr.s_addr = address.IPv4;
        Len_ = sizeof(sockaddr_in);
    } else if (address.AddrType == TAddrType::atIPv6) {
        auto* sa = reinterpret_cast<sockaddr_in6*>(&Storage_);
        sa->sin6_family = AF_INET6;
        sa->sin6_port = htons(port);
        static_assert(sizeof(address.IPv6) == sizeof(sa->sin6_addr));
        std::memcpy(&sa->sin6_addr, &address.IPv6, sizeof(sa->sin6_addr));
        Len_ = sizeof(sockaddr_in6);
    }
}

}
