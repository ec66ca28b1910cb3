#pragma once
#include "net/IfList.h"

namespace corvane {

// An adapter read from the kernel; its network name comes from nl80211.
class TPlatformIfItem final : public TIfItem {
public:
    using TIfItem::TIfItem;
    std::string GetNetworkName() const override;
};

// The adapters of the calling thread's network namespace, read over rtnetlink:
// links that are up and running with a link-layer address (loopback excluded), in
// interface-index order, with their IPv4 and IPv6 addresses and the gateways of
// the main table's default routes through them.
class TPlatformIfList final : public TIfList {
public:
    TPlatformIfList() { Refresh(); }
    void Refresh() override;

protected:
    std::unique_ptr<TIfItem> CreateItem(const std::string& name) override;

private:
    void EnumAdapters();
};

}
