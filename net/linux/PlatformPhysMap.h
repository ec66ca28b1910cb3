#pragma once
#include "net/PhysMap.h"

namespace corvane {

// The kernel's neighbour table, dumped over route netlink.
class TPlatformPhysMap : public TPhysMap {
protected:
    void Populate() override;
};

}
