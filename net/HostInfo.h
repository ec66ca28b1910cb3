#pragma once
#include "net/IPAddr.h"

#include <memory>
#include <string>

namespace corvane {

// Reverse and forward name lookup through the system's resolver. Failures are
// reported by the result only.
class THostInfo {
public:
    virtual ~THostInfo() = default;

    // The registered name of an address, never its numeric form; with shortName
    // only the host part of a local name. Leading and trailing blanks and
    // control characters are removed.
    virtual bool AddrToName(const TIPAddr& address, std::string& name, bool shortName) = 0;
    // Every address of the name in the family, in the system's order, repeats kept.
    virtual bool NameToAddrs(const std::string& name, TAddrType family, TIPAddrList& list) = 0;

    static std::unique_ptr<THostInfo> New();
};

}
