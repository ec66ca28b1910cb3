/*
 * Gives a row its own identification by filling a fresh TDeviceId from the source through
 * AssignTo.
 */
#include "gui/FoundDeviceItem.h"

#include "net/DeviceId.h"

namespace corvane {

TFoundDeviceItem::TFoundDeviceItem() = default;
TFoundDeviceItem::~TFoundDeviceItem() = default;

void TFoundDeviceItem::SetDeviceId(const TDeviceId* source)
{
    if (!source)
        return;
    DeviceId = std::make_unique<TDeviceId>();
    source->AssignTo(*DeviceId);
}

}
