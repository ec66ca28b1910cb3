#pragma once
#include "net/IPAddr.h"

#include <cstdint>
#include <sys/socket.h>

namespace corvane {

// The system's socket address of an address and port: a sockaddr_in for IPv4,
// a sockaddr_in6 for IPv6 (flow information and scope 0). An address of any
// other family gives length 0.
class TSockInfo {
public:
    TSockInfo(const TIPAddr& address, std::uint16_t port);

    const sockaddr* SockAddr() const { return reinterpret_cast<const sockaddr*>(&Storage_); }
    socklen_t SockAddrLen() const { return Len_; }
    int Family() const { return Storage_.ss_family; }

private:
    sockaddr_storage Storage_{};
    socklen_t Len_ = 0;
};

}
