#pragma once
#include "net/HWAddr.h"
#include "net/IPAddr.h"

#include <cstdint>
#include <functional>

struct nl_sock;

namespace corvane::rtnl {

// One route-netlink socket of the calling thread's network namespace.
class TSocket {
public:
    TSocket();
    ~TSocket();
    TSocket(const TSocket&) = delete;
    TSocket& operator=(const TSocket&) = delete;
    bool Ok() const { return Sock_ != nullptr; }
    nl_sock* Get() const { return Sock_; }

private:
    nl_sock* Sock_ = nullptr;
};

// A neighbour entry as the kernel reports it.
struct TNeighbour {
    TIPAddr IP{};
    THWAddr MAC{};
    std::uint8_t MACLength = 0; // bytes of link-layer address the kernel holds
    std::uint32_t InterfaceIndex = 0;
    std::uint16_t State = 0;    // NUD_*
    std::uint8_t Flags = 0;     // NTF_*
};

// How the kernel would send to an address.
struct TRoute {
    std::uint8_t Type = 0;      // RTN_*
    std::uint32_t OutInterface = 0;
    bool ViaGateway = false;
    TIPAddr Source{};           // the preferred source address; empty when the kernel gives none
};

// The address family number of a TIPAddr; 0 for anything else.
int FamilyOf(const TIPAddr& address);
int FamilyOf(TAddrType type);

// Kernel route lookup; false when the kernel knows no route.
bool LookupRoute(TSocket& sock, const TIPAddr& address, TRoute& route);
// The neighbour entry of the address on the interface; false when there is none.
bool GetNeighbour(TSocket& sock, const TIPAddr& address, std::uint32_t ifIndex, TNeighbour& entry);
// Every neighbour entry of the family, in the kernel's order. False when the dump failed.
bool DumpNeighbours(TSocket& sock, int family, const std::function<void(const TNeighbour&)>& each);
// Drops the entry (0 on success, else a negative libnl error such as -NLE_PERM).
int DeleteNeighbour(TSocket& sock, const TIPAddr& address, std::uint32_t ifIndex);
// Creates the entry when missing and has the kernel resolve it, as a packet to
// the address would (needs CAP_NET_ADMIN). 0 on success, else a negative libnl error.
int UseNeighbour(TSocket& sock, const TIPAddr& address, std::uint32_t ifIndex);

}
