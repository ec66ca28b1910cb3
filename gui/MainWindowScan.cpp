// The scan engine of the main window: when a scan runs, the probe threads,
// the main list's texts and the status bar.
#include "gui/MainWindow.h"

#include "gui/Translate.h"

#include <QAction>
#include <QLabel>
#include <QProgressBar>

namespace corvane {

void TfmCVNMain::tmMainTimer()
{
    if (!TimerArmed)
        return;
    UpdateStatusBar();
}

bool TfmCVNMain::IsScheduled() const
{
    return static_cast<long long>(GenNextRescan) != 0 && GenRescanFreq > 0;
}

bool TfmCVNMain::IsScanning() const
{
    return false;
}

bool TfmCVNMain::IsAdapterAvailable()
{
    return false;
}

void TfmCVNMain::ScheduleNextScan() {}

void TfmCVNMain::StartFullScan(bool silent)
{
    (void)silent;
}

void TfmCVNMain::StartNextWorker() {}

void TfmCVNMain::WorkerDone(TThread& sender)
{
    (void)sender;
}

void TfmCVNMain::StopScan() {}

void TfmCVNMain::DhcpDeviceSeen(const TIPAddr& ip, const THWAddr& mac)
{
    (void)ip;
    (void)mac;
}

void TfmCVNMain::acScanNowExecute()
{
    if (!IsScanning())
        StartFullScan(false);
    else
        StopScan();
}

void TfmCVNMain::ShowStopButton()
{
    acScanNow->setIcon(ilToolbar.value(4));
    acScanNow->setText(L("Stop Now"));
    acScanNow->setToolTip(L("Stop scanning network"));
}

void TfmCVNMain::ShowScanButton()
{
    acScanNow->setIcon(ilToolbar.value(0));
    acScanNow->setText(L("Scan Now"));
    acScanNow->setToolTip(L("Scan network (refresh display)"));
}

void TfmCVNMain::UpdateStatusBar()
{
    sbPanels[1]->setText(DeviceCountText());
}

QString TfmCVNMain::DeviceCountText() const
{
    return QStringLiteral("0 / 0");
}

QString TfmCVNMain::stMainViewGetText(TNodeObject* node, int column) const
{
    (void)node;
    (void)column;
    return {};
}

int TfmCVNMain::stMainViewGetImageIndex(TNodeObject* node, int column) const
{
    (void)node;
    (void)column;
    return -1;
}

void TfmCVNMain::stMainViewFreeNode(TNodeObject* node)
{
    delete node;
}

void TfmCVNMain::stMainViewNodeDblClick(TNodeObject* node, int column)
{
    (void)node;
    (void)column;
}

}
