// The main window's commands that open the device and about windows.
#include "gui/MainWindow.h"

#include "core/Database.h"
#include "core/DeviceDict.h"
#include "gui/AboutWindow.h"
#include "gui/ActivityWindow.h"
#include "gui/FoundDeviceItem.h"
#include "gui/PropertiesWindow.h"

#include <QAction>

namespace corvane {

namespace {

// Columns of the main list that the windows show as the list shows them.
constexpr int IPColumn = 0;
constexpr int MACColumn = 1;
constexpr int VendorColumn = 6;

} // namespace

THWAddr TfmCVNMain::SelectedHWAddr(TNodeObject* node) const
{
    if (const auto* item = dynamic_cast<const TFoundDeviceItem*>(node))
        return item->MAC;
    // Any other row: the MAC column in any of the display formats reads back as the address.
    return StrToMAC(stMainViewGetText(node, MACColumn).toStdString());
}

void TfmCVNMain::UpdateWindowActions()
{
    const bool selected = stMainView->FirstSelected() != nullptr;
    acProperties->setEnabled(selected);
    acActivity->setEnabled(selected);
    acAbout->setEnabled(true);
}

void TfmCVNMain::acPropertiesExecute()
{
    TNodeObject* node = stMainView->FirstSelected();
    if (!node)
        return;
    const THWAddr hwAddr = SelectedHWAddr(node);
    const auto dialog =
        TfmProperties::CreateFound(this, hwAddr, stMainViewGetText(node, IPColumn),
                                   stMainViewGetText(node, MACColumn), stMainViewGetText(node, VendorColumn));
    if (!EditDeviceProperties(*dialog, DeviceList().GetOrAdd(hwAddr)))
        return;
    stMainView->InvalidateNode(node);
    UpdateStatusBar();
}

void TfmCVNMain::acActivityExecute()
{
    TNodeObject* node = stMainView->FirstSelected();
    if (!node)
        return;
    auto* window = new TfmActivity(this, SelectedHWAddr(node), stMainViewGetText(node, MACColumn),
                                   stMainViewGetText(node, VendorColumn));
    window->show();
}

void TfmCVNMain::acAboutExecute()
{
    TfmAbout dialog(this);
    dialog.exec();
}

}
