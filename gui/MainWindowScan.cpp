// The scan engine of the main window: when a scan runs, the queue and the
// probe threads, turning results into device records and list rows, DHCP
// sightings, the main list's texts and the status bar.
#include "gui/MainWindow.h"

#include "base/Clock.h"
#include "base/Language.h"
#include "core/Database.h"
#include "core/DeviceDict.h"
#include "core/PartialList.h"
#include "gui/ErrorBox.h"
#include "gui/FoundDeviceItem.h"
#include "gui/ProbeTracker.h"
#include "gui/Translate.h"
#include "net/DeviceId.h"
#include "net/Formatter.h"
#include "net/IfList.h"
#include "net/VendorDict.h"
#include "net/WorkerThread.h"

#include <QAction>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QTime>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <functional>
#include <utility>

namespace corvane {

namespace {

bool ListHolds(const TIPAddrList& list, const TIPAddr& address)
{
    return std::any_of(list.begin(), list.end(), [&](const TIPAddr& a) { return a == address; });
}

// Nothing left once blanks and control characters are trimmed from both ends.
bool IsBlankText(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

QString Utf8(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

// ---- schedule ---------------------------------------------------------------------

void TfmCVNMain::tmMainTimer()
{
    if (!TimerArmed)
        return;
    TellDatabaseFallback(); // a file found damaged while running
    UpdateStatusBar();
    if (!IsScheduled())
        return;
    // The adapter is looked at only once the time has come.
    if (Now() > GenNextRescan && IsAdapterAvailable()) {
        if (!IsScanning())
            StartFullScan(true);
        else if (OneAddressScan_)
            FullScanWaiting_ = true; // a sighting's scan never costs the full scan its turn
        else
            ScheduleNextScan(); // this due time is skipped
    }
}

bool TfmCVNMain::IsScheduled() const
{
    return static_cast<long long>(GenNextRescan) != 0 && GenRescanFreq > 0;
}

bool TfmCVNMain::IsScanning() const
{
    return !Workers.empty();
}

bool TfmCVNMain::IsAdapterAvailable()
{
    const std::unique_ptr<TIfList> fresh = NewIfList();
    for (const auto& adapter : *fresh)
        if (adapter->DisplayName() == GenIfName && !adapter->Addresses.empty())
            return adapter->Addresses.front() != 0;
    return false;
}

bool TfmCVNMain::FindAdapterIndex(std::size_t& index) const
{
    if (!Adapters)
        return false;
    for (std::size_t i = 0; i < Adapters->Count(); ++i)
        if ((*Adapters)[i].DisplayName() == GenIfName) {
            index = i;
            return true;
        }
    return false;
}

void TfmCVNMain::ScheduleNextScan()
{
    TDateTimeParts parts = DecodeDateTime(Now() + GenRescanFreq / 1440.0);
    parts.Second = 0;
    GenNextRescan = EncodeDateTime(parts);
}

// ---- starting -----------------------------------------------------------------------

void TfmCVNMain::StartFullScan(bool silent)
{
    StartScan(silent, TIPAddr{});
}

void TfmCVNMain::StartScan(bool silent, const TIPAddr& address)
{
    if (!Adapters)
        Adapters = NewIfList();
    else
        Adapters->Update();
    ScanFailureReported_ = false;
    stMainView->Clear();
    ScanQueue->Clear();
    OneAddressScan_ = !address.IsEmpty();
    if (!OneAddressScan_)
        FullScanWaiting_ = false;

    // Sightings may add one round of probes to a scan, or as many addresses as
    // it holds itself: whatever arrives, a scan takes at most about twice as long.
    SightingRoom_ = static_cast<std::uint64_t>(std::max(GenMaxThreads, 1));

    if (!address.IsEmpty()) {
        // One sighted address; the lists of the last full scan stay as they are.
        EnqueueAddress(address);
        TakeCarriedRequests();
        ShowStopButton();
        StartNextWorker();
        return;
    }

    std::size_t index = 0;
    if (!FindAdapterIndex(index)) {
        if (!silent)
            ShowError(GenIfName.empty() ? L("No network adapter is chosen")
                                        : LFormat("Selected network adapter is unavailable: %s", {Utf8(GenIfName)}));
        return;
    }
    const TIfItem& adapter = (*Adapters)[index];

    ThisComputerMAC = adapter.MAC;
    if (!DeviceList().ContainsKey(ThisComputerMAC)) {
        TDeviceItem& self = DeviceList().GetOrAdd(ThisComputerMAC);
        self.Known = true;
        self.Info = L("This computer").toStdString();
        try {
            Database().SaveDevice(self);
        } catch (...) {
            // As for any probe result: the scan goes on, the user hears once.
            ReportScanFailure(CurrentExceptionText());
        }
    }

    OwnAddresses.clear();
    Gateways.clear();
    for (const auto& item : *Adapters) {
        Gateways.insert(Gateways.end(), item->Gateways.begin(), item->Gateways.end());
        for (const std::uint32_t a : item->Addresses)
            OwnAddresses.push_back(MakeIPv4Addr(a));
        for (const TIn6_addr& a : item->Addresses6)
            OwnAddresses.push_back(MakeIPv6Addr(a));
    }

    if (!adapter.Addresses.empty() && !adapter.Masks.empty()) {
        std::uint32_t first = 0;
        std::uint32_t last = 0;
        const bool subnet = GetSubnetRange(adapter.Addresses.front(), adapter.Masks.front(), first, last);
        // Ranges go in whole: the queue hands out their addresses as it drains,
        // skipping those EnqueueAddress would drop (last octet 0 or 255).
        if (CustomRanges->empty()) {
            if (subnet)
                ScanQueue->EnqueueRange(NetToHost32(first), NetToHost32(last));
        } else {
            for (const TIPAddrPair& pair : *CustomRanges)
                if (pair.First.AddrType == atIPv4 && pair.Last.AddrType == atIPv4 && pair.IsValid())
                    ScanQueue->EnqueueRange(IPv4ToHostOrder(pair.First.IPv4), IPv4ToHostOrder(pair.Last.IPv4));
        }
    }

    TakeCarriedRequests();
    SightingRoom_ = std::max(SightingRoom_, ScanQueue->Count());
    pbMain->setRange(0, static_cast<int>(std::min<std::uint64_t>(ScanQueue->Count(), INT_MAX)));
    pbMain->setValue(0);
    ShowStopButton();
    StartNextWorker();
}

void TfmCVNMain::TakeCarriedRequests()
{
    for (const TIPAddr& ip : std::exchange(CarriedRequests_, {}))
        if (!ScanQueue->Contains(ip))
            EnqueueAddress(ip, true);
}

bool TfmCVNMain::EnqueueAddress(const TIPAddr& address, bool first)
{
    if (address.IsNetwork() || address.IsBroadcast())
        return false;
    if (first)
        ScanQueue->EnqueueFirst(address);
    else
        ScanQueue->Enqueue(address);
    return true;
}

void TfmCVNMain::StartNextWorker()
{
    // A stored limit below one would leave the scan neither running nor
    // finished; one probe at a time is the least that completes it.
    const std::size_t threads = static_cast<std::size_t>(std::max(GenMaxThreads, 1));
    // A one-address scan takes no further sighting once a full scan waits for
    // it: the full scan probes the subnet anyway.
    const bool yield = OneAddressScan_ && FullScanWaiting_;
    // Every free place is filled, so sightings added to any scan are probed
    // side by side, never one after another.
    while (!StopRequested && !Quitting && !yield && !ScanQueue->IsEmpty() && Workers.size() < threads) {
        const TIPAddr address = ScanQueue->Dequeue();
        TWorkerThread* worker = nullptr;
        try {
            worker = NewWorker(address, AdvOnlineRecog);
            worker->SetFreeOnTerminate(true);
            ProbeThreads().Attach(*worker, [this](TThread& thread) { WorkerDone(thread); });
            Workers.push_back(worker);
            worker->Start();
        } catch (...) {
            // No thread for this address (the system refused one): it is
            // skipped, and no more are asked for until a probe ends.
            if (worker) {
                std::erase(Workers, worker);
                ProbeThreads().Abandon(*worker);
                delete worker;
            }
            ReportScanFailure(CurrentExceptionText());
            break;
        }
    }
    if (!IsScanning() && !Quitting)
        FinishScan();
}

void TfmCVNMain::FinishScan()
{
    // Devices that asked for an address and are still queued because a full
    // scan waits for this one: the next scan takes them first.
    if (FullScanWaiting_ && !StopRequested)
        CarriedRequests_ = ScanQueue->PendingFirst();
    StopRequested = false;
    pbMain->setValue(0);
    ShowScanButton();
    // The schedule belongs to full scans: were a sighting's scan to move it,
    // a device asking for an address more often than the interval (or one
    // forged packet now and then) would put the full scan off for ever.
    const bool fullScan = !OneAddressScan_;
    // Each step runs even when one before it failed; the first failure is shown.
    for (const auto& step : {std::function<void()>([this] { AlertUnknownDevices(); }),
                             std::function<void()>([this, fullScan] {
                                 if (fullScan)
                                     ScheduleNextScan();
                             }),
                             std::function<void()>([this] { SaveSettings(); })}) {
        try {
            step();
        } catch (...) {
            ReportScanFailure(CurrentExceptionText());
        }
    }
    OneAddressScan_ = false;
    if (FullScanWaiting_) {
        FullScanWaiting_ = false;
        // As the timer would start it (the settings may have changed meanwhile).
        try {
            if (IsScheduled() && Now() > GenNextRescan && IsAdapterAvailable())
                StartFullScan(true);
            // No full scan took them: they are probed on their own.
            for (const TIPAddr& ip : std::exchange(CarriedRequests_, {}))
                QueueSighting(ip, TSightingSource::DhcpRequest);
        } catch (...) {
            ReportScanFailure(CurrentExceptionText());
        }
    }
}

// ---- results ------------------------------------------------------------------------

void TfmCVNMain::WorkerDone(TThread& sender)
{
    auto& worker = static_cast<TWorkerThread&>(sender);
    // Whatever fails while the result is recorded, the thread leaves Workers and
    // the next one starts: a failed write never leaves the engine scanning.
    try {
        pbMain->setValue(pbMain->value() + 1);
        RecordResult(worker);
    } catch (...) {
        ReportScanFailure(CurrentExceptionText());
    }
    std::erase(Workers, &worker);
    try {
        UpdateStatusBar();
    } catch (...) {
        ReportScanFailure(CurrentExceptionText());
    }
    StartNextWorker();
}

void TfmCVNMain::RecordResult(const TWorkerThread& worker)
{
    const bool own = ListHolds(OwnAddresses, worker.Address);
    const bool answered = worker.Found != 0 && worker.MAC != EmptyHWAddr && worker.MAC != BroadcastHWAddr;
    if (!answered && !own)
        return;

    auto item = std::make_unique<TFoundDeviceItem>();
    item->IP = worker.Address;
    item->HostName = worker.HostName;
    item->PingTime = worker.PingTime;
    item->HttpPort = worker.HttpPort;
    item->SetDeviceId(worker.DeviceId.get());
    item->MAC = own ? ThisComputerMAC : worker.MAC;

    // The known-device rules, in this order; none ever sets Known back to false.
    TDeviceDict& devices = DeviceList();
    std::string comment;
    if (PartialList().Match(item->MAC, comment)) {
        TDeviceItem& record = devices.GetOrAdd(item->MAC);
        record.Known = true;
        record.Info = comment;
    }
    if (AdvAutoKnownLaa && (item->MAC.Bytes[0] & 0x02) != 0) {
        TDeviceItem& record = devices.GetOrAdd(item->MAC);
        record.Known = true;
        record.Info = L("Locally administered address").toStdString();
    }
    // Only a gateway seen for the first time: an existing record keeps its comment.
    if (!devices.ContainsKey(item->MAC) && ListHolds(Gateways, item->IP)) {
        TDeviceItem& record = devices.GetOrAdd(item->MAC);
        record.Known = true;
        record.Info = L("Internet gateway").toStdString();
    }

    TDeviceItem& record = devices.GetOrAdd(item->MAC);
    if (item->DeviceId && IsBlankText(record.Info))
        record.Info = JoinNameParts(*item->DeviceId);
    record.LastSeen = Now();

    const TIPAddr ip = item->IP;
    stMainView->AddNode(item.release());
    Database().RecordSighting(record, ip);
}

void TfmCVNMain::ReportScanFailure(const QString& text)
{
    // Shown once the engine has moved on, never inside a probe's hand-over;
    // only the first of a scan, so a database gone bad costs one box, not one
    // per address.
    if (ScanFailureReported_)
        return;
    ScanFailureReported_ = true;
    QTimer::singleShot(0, this, [this, text] {
        // The failure that made the database leave its damaged file is told
        // by the notice, with where the file is.
        if (Database().IsFallback() && Database().FallbackReason().ends_with(": " + text.toStdString()))
            TellDatabaseFallback();
        else
            ShowError(text);
    });
}

void TfmCVNMain::ShowError(const QString& text)
{
    ShowErrorBox(this, text);
}

// ---- stopping -------------------------------------------------------------------------

void TfmCVNMain::StopScan()
{
    StopRequested = true;
    // Cooperative: each probe ends at its next step and still reports.
    for (TWorkerThread* worker : Workers)
        worker->Terminate();
    UpdateStatusBar();
}

// A DHCP sighting, queued by the listener for this thread.
void TfmCVNMain::DhcpDeviceSeen(const TIPAddr& ip, const THWAddr& mac, TSightingSource source)
{
    if (Destroying_)
        return;
    if (!ip.IsPrivate() || mac == EmptyHWAddr || mac == BroadcastHWAddr)
        return;
    // A sighting makes no record: only a probe that finds the device does, so
    // forged sightings cost no memory.
    if (const TDeviceItem* record = DeviceList().TryGetValue(mac); record && record->Known)
        return;
    for (int i = 0; i < stMainView->RootNodeCount(); ++i) {
        const TFoundDeviceItem* row = NodeItem(stMainView->NodeAt(i));
        if (row && row->IP == ip && row->MAC == mac)
            return;
    }
    QueueSighting(ip, source);
}

void TfmCVNMain::QueueSighting(const TIPAddr& ip, TSightingSource source)
{
    if (!IsScanning()) {
        StartScan(true, ip);
        return;
    }
    // The queue remembers every address of this scan, probed and running
    // ones included, until the scan ends: a sighting adds an address once.
    if (ScanQueue->Contains(ip))
        return;
    if (source == TSightingSource::DhcpRequest) {
        // A device that asked for an address and answered there: ahead of
        // everything else, and never turned away.
        if (!EnqueueAddress(ip, true))
            return;
    } else {
        // Anyone's ARP traffic makes neighbour entries: they may add only as
        // much as the scan has room for, so a flood of them cannot stretch it.
        if (SightingRoom_ == 0 || !EnqueueAddress(ip))
            return;
        --SightingRoom_;
    }
    StartNextWorker();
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
    SetActionTexts(acScanNow, "Stop Now", "Stop scanning network");
}

void TfmCVNMain::ShowScanButton()
{
    ScanQueue->Clear();
    acScanNow->setIcon(ilToolbar.value(0));
    SetActionTexts(acScanNow, "Scan Now", "Scan network (refresh display)");
}

// ---- status bar ---------------------------------------------------------------------------

void TfmCVNMain::UpdateStatusBar()
{
    if (IsScanning()) {
        sbPanels[0]->setText(StopRequested ? L("Stopping...") : L("Scanning network..."));
        sbPanels[2]->clear();
    } else {
        sbPanels[0]->setText(L("Idle"));
        if (IsScheduled()) {
            const TDateTimeParts at = DecodeDateTime(GenNextRescan);
            const QString time = QLocale().toString(QTime(at.Hour, at.Minute, at.Second), QLocale::ShortFormat);
            sbPanels[2]->setText(LFormat("Next scan at %s", {time}));
        } else {
            sbPanels[2]->setText(L("Not scheduled"));
        }
    }
    sbPanels[1]->setText(DeviceCountText());
    sbPanels[3]->setText(IsAdapterAvailable() ? Utf8(GenIfName)
                                              : LFormat("Selected network adapter is unavailable: %s", {Utf8(GenIfName)}));
}

QString TfmCVNMain::DeviceCountText() const
{
    int known = 0;
    int unknown = 0;
    for (int i = 0; i < stMainView->RootNodeCount(); ++i) {
        const TFoundDeviceItem* row = NodeItem(stMainView->NodeAt(i));
        if (!row)
            continue;
        const TDeviceItem* record = DeviceList().TryGetValue(row->MAC);
        if (record && record->Known)
            ++known;
        else
            ++unknown;
    }
    return QStringLiteral("%1 / %2").arg(known).arg(unknown);
}

// ---- main list ------------------------------------------------------------------------------

TFoundDeviceItem* TfmCVNMain::NodeItem(TNodeObject* node) const
{
    return dynamic_cast<TFoundDeviceItem*>(node);
}

QString TfmCVNMain::stMainViewGetText(TNodeObject* node, int column) const
{
    const TFoundDeviceItem* item = NodeItem(node);
    if (!item)
        return {};
    const TDeviceItem* record = DeviceList().TryGetValue(item->MAC);
    switch (column) {
    case 0:
        return Utf8(item->IP.ToString());
    case 1:
        return Utf8(Formatter().FormatMAC(item->MAC));
    case 2:
        return item->PingTime >= 0 ? QString::number(item->PingTime) + QLatin1Char(' ') + L("ms")
                                   : QStringLiteral("---");
    case 3:
        return Utf8(item->HostName);
    case 4:
        return record ? Utf8(record->Info) : QString();
    case 5:
        return record ? Utf8(RelativeDateText(record->FirstSeen)) : QString();
    case 6:
        return Utf8(Vendors().GetVendor(item->MAC));
    default:
        return {};
    }
}

int TfmCVNMain::stMainViewGetImageIndex(TNodeObject* node, int column) const
{
    const TFoundDeviceItem* item = NodeItem(node);
    if (!item)
        return -1;
    if (column == 0) {
        const TDeviceItem* record = DeviceList().TryGetValue(item->MAC);
        return record && record->Known ? 2 : 1;
    }
    if (column == 3 && item->HttpPort != 0)
        return 3;
    return -1;
}

void TfmCVNMain::stMainViewFreeNode(TNodeObject* node)
{
    delete node;
}

void TfmCVNMain::stMainViewNodeDblClick(TNodeObject* node, int column)
{
    const TFoundDeviceItem* item = NodeItem(node);
    if (!item)
        return;
    if (column == 3 && item->HttpPort != 0)
        acWebPage->trigger();
    else
        acProperties->trigger();
}

// ---- seams ---------------------------------------------------------------------------------

std::unique_ptr<TIfList> TfmCVNMain::NewIfList()
{
    return TIfList::New();
}

TWorkerThread* TfmCVNMain::NewWorker(const TIPAddr& address, bool identify)
{
    return new TWorkerThread(address, identify);
}

}
