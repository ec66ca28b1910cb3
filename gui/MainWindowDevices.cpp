// The main window's "All Devices" command.
#include "gui/MainWindow.h"

#include "gui/AllDevicesWindow.h"
#include "gui/LazVirtualStringTree.h"
#include "net/VendorDict.h"

namespace corvane {

void TfmCVNMain::acDeviceManagerExecute()
{
    // The first look-up loads the vendor table: that wait comes before the window shows.
    (void)Vendors().GetVendor(EmptyHWAddr);
    {
        // Modal, yet the event loop keeps the timer and the DHCP listener going.
        TfmDeviceManager window(this, ilDevices);
        window.exec();
    }
    // Comments, known flags and the MAC format may have changed.
    stMainView->Invalidate();
}

}
