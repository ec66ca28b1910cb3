#pragma once
#include "net/HostInfo.h"

namespace corvane {

// Name lookup through the system resolver (getnameinfo, getaddrinfo).
class TPlatformHostInfo : public THostInfo {
public:
    bool AddrToName(const TIPAddr& address, std::string& name, bool shortName) override;
    bool NameToAddrs(const std::string& name, TAddrType family, TIPAddrList& list) override;
};

}
