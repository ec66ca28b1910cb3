#pragma once
#include "base/DateTime.h"
#include "net/HWAddr.h"

#include <string>

namespace corvane {

// One device ever seen, as the DEVICE table keeps it. Whoever changes a
// record writes it back with TDatabase::SaveDevice; the store never saves.
class TDeviceItem {
public:
    // Info empty, Known and Emailed false, both times now.
    explicit TDeviceItem(const THWAddr& hwAddr);

    THWAddr HWAddr;      // equal to its key in the store
    std::string Info;    // the user's comment, or one set by an approval rule
    bool Known = false;  // approved: raises no alert
    bool Emailed = false; // an alert e-mail has named it already
    TDateTime LastSeen;
    TDateTime FirstSeen;
};

}
