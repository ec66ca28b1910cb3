/*
 * FirstSeen copies LastSeen, so both times come from one clock reading.
 */
#include "core/DeviceItem.h"

#include "base/Clock.h"

namespace corvane {

TDeviceItem::TDeviceItem(const THWAddr& hwAddr) : HWAddr(hwAddr), LastSeen(Now()), FirstSeen(LastSeen) {}

}
