#pragma once
#include "gui/LazVirtualStringTree.h"
#ifndef Q_MOC_RUN
#include "net/HWAddr.h"
#include "net/IPAddr.h"
#endif

#include <cstdint>
#include <memory>
#include <string>

namespace corvane {

class TDeviceId;

// One row of the main list for the current scan; the row owns it.
class TFoundDeviceItem : public TNodeObject {
public:
    TFoundDeviceItem();
    ~TFoundDeviceItem() override;

    THWAddr MAC;
    TIPAddr IP;
    // Echo round-trip time in milliseconds; negative when none was answered.
    std::int32_t PingTime = -1;
    std::string HostName;
    // A web server's port; 0 when none.
    std::uint16_t HttpPort = 0;
    // The row's own copy of the identification, never the probe's object.
    std::unique_ptr<TDeviceId> DeviceId;

    // A copy of Source (nothing when Source is null).
    void SetDeviceId(const TDeviceId* source);
};

}
