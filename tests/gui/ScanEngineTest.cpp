// The scan engine of the main window with fake adapters and fake probe
// threads that report fixed results: no packet leaves the process.
#include "GuiTestEnv.h"

#include <QAction>
#include <QFile>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

// moc cannot parse the C++20 library headers these pull in; it needs none of them.
#ifndef Q_MOC_RUN
#include "base/Clock.h"
#include "base/Language.h"
#include "core/Database.h"
#include "core/DeviceDict.h"
#include "core/PartialList.h"
#include "gui/FoundDeviceItem.h"
#include "gui/MainWindow.h"
#include "gui/QtMainThreadDispatcher.h"
#include "gui/Translate.h"
#include "net/DeviceId.h"
#include "net/Formatter.h"
#include "net/IfList.h"
#include "net/VendorDict.h"
#include "net/WorkerThread.h"
#include "tests/support/DamagedPage.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>
#endif

using namespace corvane;
using namespace std::chrono_literals;

namespace {

TIPAddr Ip(const std::string& text)
{
    return StrToIPAddr(text);
}

THWAddr Mac(const std::string& text)
{
    return StrToMAC(text);
}

// What a fake probe of one address reports.
struct TProbeResult {
    std::uint8_t Found = TWorkerThread::FoundEcho | TWorkerThread::FoundMAC;
    std::string MAC;
    std::int32_t PingTime = 3;
    std::string HostName;
    std::uint16_t HttpPort = 0;
    std::optional<TDeviceId> Id;
};

// An answer with the echo and the MAC (Found 3) unless told otherwise.
TProbeResult Answer(std::string mac, std::int32_t pingTime = 3, std::uint8_t found = 3)
{
    TProbeResult result;
    result.MAC = std::move(mac);
    result.PingTime = pingTime;
    result.Found = found;
    return result;
}

struct TFakeAdapter {
    std::string Name;
    std::string Caption;
    std::string MAC;
    std::vector<std::pair<std::string, unsigned>> Addresses; // address, prefix length
    std::vector<std::string> Addresses6;
    std::vector<std::string> Gateways;
};

// The world the test windows see.
struct TWorld {
    std::vector<TFakeAdapter> Adapters;
    // By address text; an address without an entry answers nothing.
    std::map<std::string, TProbeResult> Results;
    // Probes wait while this is set (or until told to stop).
    std::atomic<bool> Hold{false};
    // The probe of this address waits until HeldReleased is set.
    std::string HeldAddress;
    std::atomic<bool> HeldReleased{false};
    std::atomic<int> Running{0};
    std::atomic<int> MaxRunning{0};
    // On the user-interface thread: addresses in the order their probes were made.
    std::vector<std::string> Probed;
    std::size_t MaxWorkers = 0;
    QStringList Errors;
    // Unknown rows at each end of scan.
    std::vector<int> Alerts;
    bool FailThreadStart = false;
};
TWorld* world = nullptr;

class TFakeWorker final : public TWorkerThread {
public:
    TFakeWorker(const TIPAddr& address, bool identify) : TWorkerThread(address, identify)
    {
        const auto it = world->Results.find(address.ToString());
        if (it != world->Results.end())
            Result_ = it->second;
        Held_ = address.ToString() == world->HeldAddress;
    }
    ~TFakeWorker() override { TerminateAndWait(); }

protected:
    void Execute() override
    {
        const int running = ++world->Running;
        int seen = world->MaxRunning.load();
        while (running > seen && !world->MaxRunning.compare_exchange_weak(seen, running)) {
        }
        std::this_thread::sleep_for(1ms); // lets probes overlap
        while ((world->Hold.load() || (Held_ && !world->HeldReleased.load())) && !Terminated())
            std::this_thread::sleep_for(1ms);
        if (Result_) {
            Found = Result_->Found;
            MAC = Mac(Result_->MAC);
            PingTime = Result_->PingTime;
            HostName = Result_->HostName;
            HttpPort = Result_->HttpPort;
            if (Result_->Id)
                DeviceId = std::make_shared<TDeviceId>(*Result_->Id);
        }
        --world->Running;
    }

private:
    std::optional<TProbeResult> Result_;
    bool Held_ = false;
};

class TFakeIfItem final : public TIfItem {
public:
    using TIfItem::TIfItem;
    std::string GetNetworkName() const override { return {}; }
};

class TFakeIfList final : public TIfList {
public:
    TFakeIfList() { Refresh(); }
    void Refresh() override
    {
        TIfList::Refresh();
        for (const TFakeAdapter& a : world->Adapters) {
            TIfItem& item = FindOrAdd(a.Name);
            item.Caption = a.Caption;
            item.MAC = Mac(a.MAC);
            for (const auto& [address, prefix] : a.Addresses) {
                item.Addresses.push_back(StrToIPv4(address));
                item.Masks.push_back(PrefixLengthToMask(prefix));
            }
            for (const std::string& address : a.Addresses6)
                item.Addresses6.push_back(StrToIPv6(address));
            for (const std::string& gateway : a.Gateways)
                item.Gateways.push_back(Ip(gateway));
        }
    }

protected:
    std::unique_ptr<TIfItem> CreateItem(const std::string& name) override { return std::make_unique<TFakeIfItem>(name); }
};

class TScanWindow final : public TfmCVNMain {
public:
    using TfmCVNMain::TfmCVNMain;
    void acSettingsExecute() override {}
    void AlertUnknownDevices() override
    {
        int unknown = 0;
        for (int i = 0; i < stMainView->RootNodeCount(); ++i) {
            const TDeviceItem* record = DeviceList().TryGetValue(NodeItem(stMainView->NodeAt(i))->MAC);
            unknown += record && record->Known ? 0 : 1;
        }
        world->Alerts.push_back(unknown);
    }

protected:
    void ShowNotice(const QString& text) override { world->Errors << text; }
    void ShowError(const QString& text) override { world->Errors << text; }
    std::unique_ptr<TIfList> NewIfList() override { return std::make_unique<TFakeIfList>(); }
    TWorkerThread* NewWorker(const TIPAddr& address, bool identify) override
    {
        if (world->FailThreadStart && !world->Probed.empty())
            throw std::runtime_error("Cannot create thread (error 11)");
        world->Probed.push_back(address.ToString());
        world->MaxWorkers = std::max(world->MaxWorkers, Workers.size() + 1);
        return new TFakeWorker(address, identify);
    }
};

// The lab-like default: one adapter 10.77.0.1/24 with a gateway at .254.
TFakeAdapter LabAdapter()
{
    return {"eth0", "", "00:16:3E:00:00:01", {{"10.77.0.1", 24}}, {"fd00:77::1"}, {"10.77.0.254"}};
}

// Every row of Sql, its cells joined by "|".
std::vector<std::string> Rows(const std::string& sql)
{
    TSQLiteDB& db = Database();
    std::vector<std::string> rows;
    TSQLiteDB::TStatementScope statement(db, sql);
    while (db.Step()) {
        std::string row;
        for (int i = 0; i < static_cast<int>(db.ColumnNames().size()); ++i)
            row += (i ? "|" : "") + db.ColumnText(i);
        rows.push_back(row);
    }
    return rows;
}

std::string Cell(TfmCVNMain& window, int row, int column)
{
    return window.stMainViewGetText(window.stMainView->NodeAt(row), column).toStdString();
}

// The row of an address, or -1.
int RowOf(TfmCVNMain& window, const std::string& address)
{
    for (int i = 0; i < window.stMainView->RootNodeCount(); ++i)
        if (Cell(window, i, 0) == address)
            return i;
    return -1;
}

// Ranges as written, without the checks of TCustomRange::FromText, so that a
// reversed pair can be stored as a hand-edited setting could hold it.
TCustomRange Ranges(const std::string& text)
{
    TCustomRange ranges;
    for (const QString& item : QString::fromStdString(text).split(',', Qt::SkipEmptyParts)) {
        const QStringList ends = item.split('-');
        ranges.push_back(MakeIPAddrPair(Ip(ends[0].toStdString()), Ip(ends[1].toStdString())));
    }
    return ranges;
}

// A MAC whose last byte is the address's last octet.
std::string MacFor(const std::string& address, const char* prefix = "00:16:3E:00:01:")
{
    char last[4];
    std::snprintf(last, sizeof last, "%02X", static_cast<unsigned>(std::stoi(address.substr(address.rfind('.') + 1))));
    return prefix + std::string(last);
}

const TDateTime StartTime = EncodeDateTime(2024, 3, 15, 12, 34, 56, 789);

} // namespace

class TScanEngineTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void subnetWalk();
    void customRanges_data();
    void customRanges();
    void knownDeviceRules_data();
    void knownDeviceRules();
    void gatewaySightedWhileItsProbeRuns();
    void ownAddressesAndThisComputer();
    void missingAdapter_data();
    void missingAdapter();
    void timer_data();
    void timer();
    void stopPath();
    void scanButtonFollowsItsStateInEveryLanguage();
    void dhcpSightings_data();
    void dhcpSightings();
    void dhcpWhileScanning();
    void sightingStreamNeverStretchesAFullScan();
    void sightingsAddOneScansWorthAtMost_data();
    void sightingsAddOneScansWorthAtMost();
    void sightingsNeverPutOffTheFullScan();
    void sightingsRunSideBySide_data();
    void sightingsRunSideBySide();
    void requestSightingsGoFirstAndAreNeverTurnedAway_data();
    void requestSightingsGoFirstAndAreNeverTurnedAway();
    void requestQueuedWhileAFullScanWaitsIsProbedByIt();
    void listTextsImagesAndClicks();
    void statusBar();
    void failuresNeverLeaveTheEngineScanning();
    void aFileFoundDamagedIsLeftAndToldOnce();

private:
    std::unique_ptr<TScanWindow> NewWindow();
    // Starts a full scan and serves the event loop until it has ended.
    void RunFullScan(TScanWindow& window, bool silent = true);

    std::unique_ptr<TWorld> World_;
    std::unique_ptr<TFixedClock> Clock_;
    std::unique_ptr<test::TGuiTestEnv> Env_;
};

void TScanEngineTest::initTestCase()
{
    static TQtMainThreadDispatcher dispatcher;
    TQtMainThreadDispatcher::Install(&dispatcher);
    Lang().SetLanguage("English");
}

void TScanEngineTest::init()
{
    World_ = std::make_unique<TWorld>();
    world = World_.get();
    world->Adapters = {LabAdapter()};
    Clock_ = std::make_unique<TFixedClock>(StartTime);
    Env_ = std::make_unique<test::TGuiTestEnv>();
    ReleaseDeviceList();
    ReleasePartialList();
    OpenDatabase(Env_->DatabasePath().toStdString());
    // Keep every window off the network: no DHCP listener.
    Database().WriteValue("AdvDhcpMonitor", false);
    Formatter().MacFormat = 1;
}

void TScanEngineTest::cleanup()
{
    ReleaseDeviceList();
    ReleasePartialList();
    ReleaseDatabase();
    Env_.reset();
    Clock_.reset();
    world = nullptr;
    World_.reset();
}

std::unique_ptr<TScanWindow> TScanEngineTest::NewWindow()
{
    auto window = TfmCVNMain::Create<TScanWindow>({});
    // The tests drive the timer themselves, at fixed times.
    window->tmMain->stop();
    window->TimerArmed = true;
    window->GenIfName = "eth0";
    window->GenMaxThreads = 8;
    window->AdvOnlineRecog = false;
    return window;
}

void TScanEngineTest::RunFullScan(TScanWindow& window, bool silent)
{
    const std::size_t ends = world->Alerts.size();
    window.StartFullScan(silent);
    QVERIFY(QTest::qWaitFor([&] { return world->Alerts.size() > ends; }, 20000));
    QVERIFY(!window.IsScanning());
}

// The whole subnet, in ascending order, never more than GenMaxThreads at once;
// only answers with a real MAC (or own addresses) become rows.
void TScanEngineTest::subnetWalk()
{
    world->Results["10.77.0.10"] = Answer("00:16:3E:00:00:10");
    world->Results["10.77.0.11"] = Answer("00:16:3E:00:00:11", -1, 0);  // nothing answered
    world->Results["10.77.0.12"] = Answer("00:00:00:00:00:00");               // no MAC
    world->Results["10.77.0.13"] = Answer("FF:FF:FF:FF:FF:FF");               // broadcast MAC
    world->Results["10.77.0.14"] = Answer("00:16:3E:00:00:14", -1, TWorkerThread::FoundMAC);
    auto window = NewWindow();
    window->GenMaxThreads = 5;
    window->GenRescanFreq = 30;
    RunFullScan(*window);

    QCOMPARE(world->Probed.size(), std::size_t{254});
    QCOMPARE(world->Probed.front(), std::string("10.77.0.1"));
    QCOMPARE(world->Probed.back(), std::string("10.77.0.254"));
    for (std::size_t i = 0; i < world->Probed.size(); ++i)
        QCOMPARE(world->Probed[i], "10.77.0." + std::to_string(i + 1));
    QCOMPARE(world->MaxWorkers, std::size_t{5});
    QVERIFY(world->MaxRunning.load() <= 5);
    QCOMPARE(window->pbMain->maximum(), 254);
    QCOMPARE(window->pbMain->value(), 0); // reset by the end of the scan

    // Own address .1 (listed with the adapter's MAC), .10 and .14.
    QCOMPARE(window->stMainView->RootNodeCount(), 3);
    QVERIFY(RowOf(*window, "10.77.0.10") >= 0);
    QVERIFY(RowOf(*window, "10.77.0.14") >= 0);
    QCOMPARE(Cell(*window, RowOf(*window, "10.77.0.14"), 2), std::string("---"));
    QCOMPARE(world->Alerts, std::vector<int>{2});
    // The end of scan: the next one interval on, seconds cleared; button and queue reset.
    QCOMPARE(window->GenNextRescan, EncodeDateTime(2024, 3, 15, 13, 4, 0, 789));
    QVERIFY(window->ScanQueue->IsEmpty());
    QCOMPARE(window->acScanNow->text(), L("Scan Now"));
    // Kept results are saved with an activity row each.
    QCOMPARE(Rows("SELECT HWADDR, KNOWN FROM DEVICE ORDER BY HWADDR"),
             (std::vector<std::string>{"00:16:3E:00:00:01|1", "00:16:3E:00:00:10|0", "00:16:3E:00:00:14|0"}));
    QCOMPARE(Rows("SELECT HWADDR, DAY, HOUR, IPADDR FROM ACTIVITY ORDER BY HWADDR"),
             (std::vector<std::string>{"00:16:3E:00:00:01|2024-03-15|12|10.77.0.1",
                                       "00:16:3E:00:00:10|2024-03-15|12|10.77.0.10",
                                       "00:16:3E:00:00:14|2024-03-15|12|10.77.0.14"}));
}

void TScanEngineTest::customRanges_data()
{
    QTest::addColumn<QString>("ranges");
    QTest::addColumn<QStringList>("probed");
    QTest::addColumn<int>("rows");
    QTest::newRow("unaligned range skips .255 and .0")
        << "10.77.0.253-10.77.1.2" << QStringList{"10.77.0.253", "10.77.0.254", "10.77.1.1", "10.77.1.2"} << 4;
    QTest::newRow("reversed and IPv6 pairs skipped, the rest walked")
        << "10.77.0.9-10.77.0.5,10.77.0.20-10.77.0.21,fd00::1-fd00::5,10.77.0.30-fd00::1,10.77.0.40-10.77.0.40"
        << QStringList{"10.77.0.20", "10.77.0.21", "10.77.0.40"} << 3;
    QTest::newRow("overlapping pairs probe and list a shared address twice")
        << "10.77.0.5-10.77.0.6,10.77.0.6-10.77.0.7" << QStringList{"10.77.0.5", "10.77.0.6", "10.77.0.6", "10.77.0.7"}
        << 4;
    QTest::newRow("only invalid pairs: nothing, the scan still ends") << "fd00::1-fd00::2" << QStringList{} << 0;
}

void TScanEngineTest::customRanges()
{
    QFETCH(QString, ranges);
    QFETCH(QStringList, probed);
    QFETCH(int, rows);
    for (const QString& address : probed)
        world->Results[address.toStdString()] = Answer(MacFor(address.toStdString()));
    auto window = NewWindow();
    *window->CustomRanges = Ranges(ranges.toStdString());
    RunFullScan(*window);
    QStringList seen;
    for (const std::string& a : world->Probed)
        seen << QString::fromStdString(a);
    QCOMPARE(seen, probed);
    QCOMPARE(window->stMainView->RootNodeCount(), rows);
    QCOMPARE(window->pbMain->maximum(), static_cast<int>(probed.size()));
    QCOMPARE(world->Alerts.size(), std::size_t{1});
}

void TScanEngineTest::knownDeviceRules_data()
{
    QTest::addColumn<QString>("mac");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("prefixComment"); // empty: no approved prefix for the MAC
    QTest::addColumn<bool>("autoKnownLaa");
    QTest::addColumn<int>("stored");            // -1 no record, 0 stored unknown, 1 stored known
    QTest::addColumn<QString>("storedInfo");
    QTest::addColumn<QString>("typeName");      // empty: no identification
    QTest::addColumn<bool>("known");
    QTest::addColumn<QString>("info");

    const QString dev = "00:16:3E:00:00:20";
    const QString laa = "02:16:3E:00:00:20";
    const QString host = "10.77.0.20";
    const QString gw = "10.77.0.254";
    QTest::newRow("nothing applies") << dev << host << "" << false << -1 << "" << "" << false << "";
    QTest::newRow("approved prefix") << dev << host << "Lab kit" << false << -1 << "" << "" << true << "Lab kit";
    QTest::newRow("local MAC, option off") << laa << host << "" << false << -1 << "" << "" << false << "";
    QTest::newRow("local MAC, option on")
        << laa << host << "" << true << -1 << "" << "" << true << "Locally administered address";
    QTest::newRow("prefix and local MAC: the second comment wins")
        << laa << host << "Lab kit" << true << -1 << "" << "" << true << "Locally administered address";
    QTest::newRow("new gateway") << dev << gw << "" << false << -1 << "" << "" << true << "Internet gateway";
    QTest::newRow("stored gateway keeps its record") << dev << gw << "" << false << 0 << "My router" << "" << false
                                                     << "My router";
    QTest::newRow("gateway with approved prefix: prefix comment") << dev << gw << "Lab kit" << false << -1 << ""
                                                                  << "" << true << "Lab kit";
    QTest::newRow("identification fills an empty comment")
        << dev << host << "" << false << -1 << "" << "Printer" << false << "Printer → Acme";
    QTest::newRow("identification fills a blank comment")
        << dev << host << "" << false << 0 << "  \t" << "Printer" << false << "Printer → Acme";
    QTest::newRow("identification never replaces a comment")
        << dev << host << "" << false << 0 << "Kitchen" << "Printer" << false << "Kitchen";
    QTest::newRow("new gateway comment beats identification")
        << dev << gw << "" << false << -1 << "" << "Printer" << true << "Internet gateway";
    QTest::newRow("known is never taken back") << dev << host << "" << false << 1 << "Mine" << "" << true << "Mine";
}

void TScanEngineTest::knownDeviceRules()
{
    QFETCH(QString, mac);
    QFETCH(QString, address);
    QFETCH(QString, prefixComment);
    QFETCH(bool, autoKnownLaa);
    QFETCH(int, stored);
    QFETCH(QString, storedInfo);
    QFETCH(QString, typeName);
    QFETCH(bool, known);
    QFETCH(QString, info);

    TProbeResult result = Answer(mac.toStdString());
    if (!typeName.isEmpty()) {
        TDeviceId id;
        id.TypeName = typeName.toStdString();
        id.Brand = "Acme";
        result.Id = id;
    }
    world->Results[address.toStdString()] = result;
    if (!prefixComment.isEmpty()) {
        TPartialItem prefix;
        const THWAddr m = Mac(mac.toStdString());
        prefix.Prefix = {m.Bytes[0], m.Bytes[1], m.Bytes[2]};
        prefix.Comment = prefixComment.toStdString();
        PartialList().AddPartial(prefix);
    }
    if (stored >= 0) {
        TDeviceItem& record = DeviceList().GetOrAdd(Mac(mac.toStdString()));
        record.Known = stored == 1;
        record.Info = storedInfo.toStdString();
        record.FirstSeen = EncodeDate(2023, 1, 2);
        Database().SaveDevice(record);
    }
    auto window = NewWindow();
    window->AdvAutoKnownLaa = autoKnownLaa;
    *window->CustomRanges = Ranges((address + "-" + address).toStdString());
    RunFullScan(*window);

    QCOMPARE(window->stMainView->RootNodeCount(), 1);
    const TDeviceItem* record = DeviceList().TryGetValue(Mac(mac.toStdString()));
    QVERIFY(record);
    QCOMPARE(record->Known, known);
    QCOMPARE(QString::fromStdString(record->Info), info);
    QCOMPARE(record->LastSeen, StartTime);
    QCOMPARE(record->FirstSeen, stored >= 0 ? EncodeDate(2023, 1, 2) : StartTime);
    // Saved as shown, with the sighting's activity row.
    const std::string key = MACToStr(Mac(mac.toStdString()), ':');
    QCOMPARE(Rows("SELECT KNOWN, INFO, LAST_SEEN FROM DEVICE WHERE HWADDR = '" + key + "'"),
             std::vector<std::string>{std::string(known ? "1" : "0") + "|" + info.toStdString() + "|2024-03-15 12:34:56"});
    QCOMPARE(Rows("SELECT IPADDR FROM ACTIVITY WHERE HWADDR = '" + key + "'"),
             std::vector<std::string>{address.toStdString()});
    QCOMPARE(world->Alerts, std::vector<int>{known ? 0 : 1});
}

// The neighbour-table pass reports a fresh gateway while its probe runs: the
// sighting makes no record, so the gateway still gets its approval.
void TScanEngineTest::gatewaySightedWhileItsProbeRuns()
{
    const THWAddr gateway = Mac("00:16:3E:00:00:FE");
    world->Results["10.77.0.254"] = Answer(MACToStr(gateway, ':'));
    world->Hold = true;
    auto window = NewWindow();
    *window->CustomRanges = Ranges("10.77.0.254-10.77.0.254");
    window->StartFullScan(true);
    window->DhcpDeviceSeen(Ip("10.77.0.254"), gateway);
    QVERIFY(!DeviceList().ContainsKey(gateway));
    world->Hold = false;
    QVERIFY(QTest::qWaitFor([&] { return !window->IsScanning(); }, 10000));
    // The queue had run dry, but the address was being probed: not probed twice.
    QCOMPARE(world->Probed.size(), std::size_t{1});
    QCOMPARE(window->stMainView->RootNodeCount(), 1);
    const TDeviceItem* record = DeviceList().TryGetValue(gateway);
    QVERIFY(record && record->Known);
    QCOMPARE(QString::fromStdString(record->Info), L("Internet gateway"));
}

// This computer: its record is made known once, and every own address (of any
// adapter) is listed with the chosen adapter's MAC, answered or not.
void TScanEngineTest::ownAddressesAndThisComputer()
{
    world->Adapters.push_back({"wlan0", "Wireless", "00:16:3E:00:00:02", {{"10.77.0.200", 24}}, {}, {}});
    world->Results["10.77.0.200"] = Answer("00:16:3E:00:00:02");
    auto window = NewWindow();
    *window->CustomRanges = Ranges("10.77.0.1-10.77.0.1,10.77.0.200-10.77.0.200");
    RunFullScan(*window);

    const THWAddr self = Mac("00:16:3E:00:00:01");
    QCOMPARE(window->ThisComputerMAC, self);
    QCOMPARE(window->OwnAddresses, (TIPAddrList{Ip("10.77.0.1"), Ip("fd00:77::1"), Ip("10.77.0.200")}));
    QCOMPARE(window->Gateways, TIPAddrList{Ip("10.77.0.254")});
    QCOMPARE(window->stMainView->RootNodeCount(), 2);
    for (int row = 0; row < 2; ++row)
        QCOMPARE(window->NodeItem(window->stMainView->NodeAt(row))->MAC, self);
    const TDeviceItem* record = DeviceList().TryGetValue(self);
    QVERIFY(record && record->Known);
    QCOMPARE(QString::fromStdString(record->Info), L("This computer"));

    // An existing record of this computer is left as the user made it.
    record = nullptr;
    TDeviceItem& mine = DeviceList().GetOrAdd(self);
    mine.Known = false;
    mine.Info = "Renamed";
    RunFullScan(*window);
    QVERIFY(!DeviceList().GetOrAdd(self).Known);
    QCOMPARE(DeviceList().GetOrAdd(self).Info, std::string("Renamed"));
}

void TScanEngineTest::missingAdapter_data()
{
    QTest::addColumn<QString>("adapter");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<QString>("message");
    QTest::newRow("none chosen") << "" << false << "No network adapter is chosen";
    QTest::newRow("gone") << "eth9" << false << "Selected network adapter is unavailable: eth9";
    QTest::newRow("name compared case-sensitively") << "ETH0" << false
                                                    << "Selected network adapter is unavailable: ETH0";
    QTest::newRow("silent gives up without a word") << "eth9" << true << "";
}

void TScanEngineTest::missingAdapter()
{
    QFETCH(QString, adapter);
    QFETCH(bool, silent);
    QFETCH(QString, message);
    auto window = NewWindow();
    window->GenIfName = adapter.toStdString();
    const TDateTime next = window->GenNextRescan;
    window->StartFullScan(silent);
    QTest::qWait(20);
    QCOMPARE(world->Errors, message.isEmpty() ? QStringList{} : QStringList{message});
    QVERIFY(world->Probed.empty());
    QVERIFY(world->Alerts.empty()); // no scan, so no end of scan
    QCOMPARE(window->GenNextRescan, next);
    QCOMPARE(window->acScanNow->text(), L("Scan Now"));
}

void TScanEngineTest::timer_data()
{
    QTest::addColumn<int>("freq");
    QTest::addColumn<double>("nextOffsetSeconds"); // against now; NaN: GenNextRescan 0
    QTest::addColumn<bool>("armed");
    QTest::addColumn<bool>("adapterUp");
    QTest::addColumn<bool>("scanning");
    QTest::addColumn<bool>("starts");
    QTest::addColumn<bool>("reschedules"); // GenNextRescan moved to now + interval
    const double never = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("due: a silent full scan") << 30 << -1.0 << true << true << false << true << false;
    QTest::newRow("due this very moment: not yet") << 30 << 0.0 << true << true << false << false << false;
    QTest::newRow("later") << 30 << 60.0 << true << true << false << false << false;
    QTest::newRow("due, adapter missing: waits") << 30 << -1.0 << true << false << false << false << false;
    QTest::newRow("interval 0: never") << 0 << -3600.0 << true << true << false << false << false;
    QTest::newRow("negative interval: never") << -5 << -3600.0 << true << true << false << false << false;
    QTest::newRow("nothing scheduled (new database)") << 30 << never << true << true << false << false << false;
    QTest::newRow("timer not armed yet") << 30 << -1.0 << false << true << false << false << false;
    QTest::newRow("due while scanning: skipped, moved on") << 30 << -1.0 << true << true << true << false << true;
}

void TScanEngineTest::timer()
{
    QFETCH(int, freq);
    QFETCH(double, nextOffsetSeconds);
    QFETCH(bool, armed);
    QFETCH(bool, adapterUp);
    QFETCH(bool, scanning);
    QFETCH(bool, starts);
    QFETCH(bool, reschedules);
    if (!adapterUp)
        world->Adapters.front().Addresses.clear();
    auto window = NewWindow();
    *window->CustomRanges = Ranges("10.77.0.5-10.77.0.6");
    window->GenRescanFreq = freq;
    if (scanning) {
        world->Hold = true;
        window->StartFullScan(false);
        QVERIFY(window->IsScanning());
    }
    const std::size_t probesBefore = world->Probed.size();
    const TDateTime next = std::isnan(nextOffsetSeconds) ? 0 : Now() + nextOffsetSeconds / 86400.0;
    window->GenNextRescan = next;
    window->TimerArmed = armed;
    window->sbPanels[0]->setText("untouched");
    window->tmMainTimer();

    QCOMPARE(window->sbPanels[0]->text() != "untouched", armed);
    QCOMPARE(world->Probed.size() > probesBefore, starts);
    if (starts) {
        QVERIFY(window->IsScanning());
        QVERIFY(world->Errors.isEmpty());
    }
    if (reschedules) {
        QCOMPARE(window->GenNextRescan, EncodeDateTime(2024, 3, 15, 13, 4, 0, 789));
        QCOMPARE(world->Probed.size(), probesBefore); // the running scan goes on undisturbed
        QVERIFY(window->IsScanning());
    } else {
        QCOMPARE(window->GenNextRescan, next);
    }
    if (armed && !window->IsScheduled())
        QCOMPARE(window->sbPanels[2]->text(), L("Not scheduled"));
    world->Hold = false;
    QVERIFY(QTest::qWaitFor([&] { return !window->IsScanning(); }, 10000));
}

// Stop: no new probe, the running ones still reported, the end of scan when
// the last reports; a sighting meanwhile is queued but never probed.
void TScanEngineTest::stopPath()
{
    for (int host = 1; host <= 20; ++host)
        world->Results["10.77.0." + std::to_string(host + 100)] = Answer(MacFor(std::to_string(host + 100)));
    world->Hold = true;
    auto window = NewWindow();
    window->GenMaxThreads = 4;
    *window->CustomRanges = Ranges("10.77.0.101-10.77.0.120");
    window->StartFullScan(false);
    QCOMPARE(world->Probed.size(), std::size_t{4});
    QCOMPARE(window->acScanNow->text(), L("Stop Now"));
    window->tmMainTimer();
    QCOMPARE(window->sbPanels[0]->text(), L("Scanning network..."));
    QCOMPARE(window->sbPanels[2]->text(), QString());

    window->acScanNowExecute(); // the same command stops
    QVERIFY(window->StopRequested);
    QCOMPARE(window->sbPanels[0]->text(), L("Stopping..."));
    window->UpdateActions();
    QVERIFY(!window->acScanNow->isEnabled());
    window->DhcpDeviceSeen(Ip("10.77.0.150"), Mac("00:16:3E:00:03:01"));
    QVERIFY(window->ScanQueue->Contains(Ip("10.77.0.150")));

    // The probes were told to stop: they end without the hold being lifted.
    QVERIFY(QTest::qWaitFor([&] { return !window->IsScanning(); }, 10000));
    QCOMPARE(world->Probed.size(), std::size_t{4});
    QCOMPARE(window->stMainView->RootNodeCount(), 4);
    QCOMPARE(world->Alerts, std::vector<int>{4});
    QVERIFY(!window->StopRequested);
    QVERIFY(window->ScanQueue->IsEmpty());
    QCOMPARE(window->acScanNow->text(), L("Scan Now"));
    QCOMPARE(Rows("SELECT COUNT(*) FROM ACTIVITY"), std::vector<std::string>{"4"});
}

// The Scan Now / Stop Now button keeps the caption and hint of its state when
// the language changes, whichever state it is in at the change.
void TScanEngineTest::scanButtonFollowsItsStateInEveryLanguage()
{
    const auto choose = [](TfmCVNMain& window, const char* language) {
        for (QAction* item : window.mmiLanguage->actions())
            if (item->text() == QLatin1String(language))
                item->trigger();
        QCOMPARE(QString::fromStdString(Lang().LanguageName()), QString::fromLatin1(language));
    };
    const auto expect = [](QAction* action, const char* caption, const char* hint) {
        QCOMPARE(action->text(), L(caption));
        QCOMPARE(action->toolTip(), L(hint));
        QCOMPARE(action->statusTip(), L(hint));
    };
    for (int host = 1; host <= 3; ++host)
        world->Results["10.77.0." + std::to_string(host + 100)] = Answer(MacFor(std::to_string(host + 100)));
    world->Hold = true;
    auto window = NewWindow();
    *window->CustomRanges = Ranges("10.77.0.101-10.77.0.103");
    window->StartFullScan(false);
    QVERIFY(window->IsScanning());

    choose(*window, "French");
    QVERIFY(L("Stop Now") != QLatin1String("Stop Now"));
    expect(window->acScanNow, "Stop Now", "Stop scanning network");
    choose(*window, "German");
    expect(window->acScanNow, "Stop Now", "Stop scanning network");

    window->acScanNowExecute();
    QVERIFY(QTest::qWaitFor([&] { return !window->IsScanning(); }, 10000));
    expect(window->acScanNow, "Scan Now", "Scan network (refresh display)");
    choose(*window, "Italian");
    expect(window->acScanNow, "Scan Now", "Scan network (refresh display)");
    Lang().SetLanguage("English");
}

void TScanEngineTest::dhcpSightings_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("mac");
    QTest::addColumn<int>("stored"); // -1 none, 0 unknown, 1 known
    QTest::addColumn<bool>("listed"); // the address is already a row with this MAC
    QTest::addColumn<bool>("scans");  // a one-address scan replaces the list
    QTest::addColumn<bool>("probes");
    QTest::addColumn<bool>("recordAfter"); // the store holds the MAC afterwards (only a probe makes a record)
    const QString mac1 = "00:16:3E:00:04:01";
    QTest::newRow("new device while idle") << "10.77.0.30" << mac1 << -1 << false << true << true << true;
    QTest::newRow("172.16/12 private") << "172.31.0.9" << mac1 << -1 << false << true << true << true;
    QTest::newRow("public address") << "8.8.8.8" << mac1 << -1 << false << false << false << false;
    QTest::newRow("just outside 172.16/12") << "172.32.0.1" << mac1 << -1 << false << false << false << false;
    QTest::newRow("zero MAC") << "10.77.0.30" << "00:00:00:00:00:00" << -1 << false << false << false << false;
    QTest::newRow("broadcast MAC") << "10.77.0.30" << "FF:FF:FF:FF:FF:FF" << -1 << false << false << false << false;
    QTest::newRow("known device") << "10.77.0.30" << mac1 << 1 << false << false << false << true;
    QTest::newRow("stored unknown device") << "10.77.0.30" << mac1 << 0 << false << true << true << true;
    QTest::newRow("already listed") << "10.77.0.30" << mac1 << 0 << true << false << false << true;
    QTest::newRow("listed with another MAC") << "10.77.0.30" << "00:16:3E:00:04:02" << -1 << true << true << true
                                             << false;
    QTest::newRow("network address: an empty scan") << "10.77.0.0" << mac1 << -1 << false << true << false << false;
}

void TScanEngineTest::dhcpSightings()
{
    QFETCH(QString, ip);
    QFETCH(QString, mac);
    QFETCH(int, stored);
    QFETCH(bool, listed);
    QFETCH(bool, scans);
    QFETCH(bool, probes);
    QFETCH(bool, recordAfter);
    const THWAddr sighted = Mac(mac.toStdString());
    world->Results["10.77.0.30"] = Answer("00:16:3E:00:04:01");
    world->Results["172.31.0.9"] = Answer("00:16:3E:00:04:01");
    world->Results["10.77.0.31"] = Answer("00:16:3E:00:04:09");
    if (stored >= 0) {
        TDeviceItem& record = DeviceList().GetOrAdd(sighted);
        record.Known = stored == 1;
        Database().SaveDevice(record);
    }
    auto window = NewWindow();
    window->GenRescanFreq = 60;
    // A full scan lists .30 (with its own MAC) and .31 first.
    *window->CustomRanges = Ranges(listed ? "10.77.0.30-10.77.0.31" : "10.77.0.31-10.77.0.31");
    RunFullScan(*window);
    const std::size_t probesBefore = world->Probed.size();
    const int rowsBefore = window->stMainView->RootNodeCount();
    Clock_->AdvanceSeconds(600);

    window->DhcpDeviceSeen(Ip(ip.toStdString()), sighted);
    QVERIFY(QTest::qWaitFor([&] { return !window->IsScanning(); }, 10000));
    QCOMPARE(world->Probed.size() > probesBefore, probes);
    QCOMPARE(DeviceList().ContainsKey(sighted), recordAfter);
    if (probes)
        QCOMPARE(world->Probed.back(), ip.toStdString());
    if (scans) {
        // The list now shows the one device, with its alert; the full scan's schedule stays.
        QCOMPARE(world->Alerts.size(), std::size_t{2});
        QCOMPARE(window->stMainView->RootNodeCount(), probes ? 1 : 0);
        if (probes)
            QCOMPARE(Cell(*window, 0, 0), ip.toStdString());
        QCOMPARE(window->GenNextRescan, EncodeDateTime(2024, 3, 15, 13, 34, 0, 789));
    } else {
        QCOMPARE(world->Alerts.size(), std::size_t{1});
        QCOMPARE(window->stMainView->RootNodeCount(), rowsBefore);
    }
}

// While a scan runs, a sighting joins its queue once; an address queued (or
// probed) earlier in the scan is not queued again.
void TScanEngineTest::dhcpWhileScanning()
{
    world->Results["10.77.0.60"] = Answer("00:16:3E:00:05:60");
    world->Results["10.77.0.11"] = Answer("00:16:3E:00:05:11");
    world->Hold = true;
    auto window = NewWindow();
    window->GenMaxThreads = 2;
    *window->CustomRanges = Ranges("10.77.0.10-10.77.0.14");
    window->StartFullScan(false);
    QCOMPARE(world->Probed, (std::vector<std::string>{"10.77.0.10", "10.77.0.11"}));

    window->DhcpDeviceSeen(Ip("10.77.0.60"), Mac("00:16:3E:00:05:60"));
    window->DhcpDeviceSeen(Ip("10.77.0.60"), Mac("00:16:3E:00:05:60")); // again: already queued
    window->DhcpDeviceSeen(Ip("10.77.0.10"), Mac("00:16:3E:00:05:10")); // probed earlier in this scan
    window->DhcpDeviceSeen(Ip("10.77.0.13"), Mac("00:16:3E:00:05:13")); // still queued
    QCOMPARE(window->ScanQueue->Count(), 4ull);
    world->Hold = false;
    QVERIFY(QTest::qWaitFor([&] { return !window->IsScanning(); }, 10000));
    QCOMPARE(world->Probed, (std::vector<std::string>{"10.77.0.10", "10.77.0.11", "10.77.0.12", "10.77.0.13",
                                                      "10.77.0.14", "10.77.0.60"}));
    QCOMPARE(world->Alerts, std::vector<int>{2});
    // The sighted MACs that no probe reported have no record, saved or not.
    QCOMPARE(Rows("SELECT HWADDR FROM DEVICE ORDER BY HWADDR"),
             (std::vector<std::string>{"00:16:3E:00:00:01", "00:16:3E:00:05:11", "00:16:3E:00:05:60"}));
    QCOMPARE(DeviceList().Count(), std::size_t{3});
}

// A flood of sightings (a new MAC each time) during a full scan, through its
// tail (queue dry, the last probe running): each address is added once at
// most, the scan ends once its last probe reports, and the next one starts
// when due and takes each address once more. No sighting makes a record.
void TScanEngineTest::sightingStreamNeverStretchesAFullScan()
{
    world->Results["10.77.0.11"] = Answer("00:16:3E:00:07:11");
    world->Results["10.77.0.60"] = Answer("00:16:3E:00:07:60");
    world->HeldAddress = "10.77.0.17";
    auto window = NewWindow();
    window->GenMaxThreads = 4;
    window->GenRescanFreq = 1;
    *window->CustomRanges = Ranges("10.77.0.10-10.77.0.17");
    const std::vector<std::string> sighted{"10.77.0.12", "10.77.0.15", "10.77.0.17", "10.77.0.60", "10.77.0.61"};
    int macs = 0;
    const auto stream = [&] {
        for (const std::string& ip : sighted) {
            char mac[18];
            std::snprintf(mac, sizeof mac, "00:16:3E:%02X:%02X:%02X", (macs >> 16) & 0xFF, (macs >> 8) & 0xFF,
                          macs & 0xFF);
            ++macs;
            window->DhcpDeviceSeen(Ip(ip), Mac(mac));
        }
        QTest::qWait(2); // the probes that ended report
    };
    const auto count = [&](const std::string& ip) { return std::count(world->Probed.begin(), world->Probed.end(), ip); };

    window->StartFullScan(true);
    // On until 100 rounds after the queue has run dry with only the held probe left.
    int tail = 0;
    for (int round = 0; round < 5000 && tail < 100; ++round) {
        stream();
        if (window->ScanQueue->IsEmpty() && window->Workers.size() == 1 && world->Probed.size() == 10)
            ++tail;
    }
    QCOMPARE(tail, 100);
    QVERIFY(window->IsScanning());
    QCOMPARE(window->ScanQueue->Count(), 0ull);
    QCOMPARE(world->Probed.size(), std::size_t{10});
    for (const char* ip : {"10.77.0.10", "10.77.0.12", "10.77.0.15", "10.77.0.17", "10.77.0.60", "10.77.0.61"})
        QCOMPARE(count(ip), 1);

    // The last probe reports: the scan ends although the stream goes on.
    const std::size_t rounds = world->Alerts.size();
    world->HeldReleased = true;
    for (int round = 0; round < 300 && world->Alerts.size() == rounds; ++round)
        stream();
    QCOMPARE(world->Alerts, std::vector<int>{2});
    QVERIFY(!window->IsScanning());
    QCOMPARE(world->Probed.size(), std::size_t{10});
    QCOMPARE(window->GenNextRescan, EncodeDateTime(2024, 3, 15, 12, 35, 0, 789));
    QCOMPARE(DeviceList().Count(), std::size_t{3}); // this computer, .11 and .60

    // Due: the next full scan starts, and the stream adds its addresses once more.
    world->Hold = true;
    Clock_->AdvanceSeconds(10);
    window->tmMainTimer();
    QVERIFY(window->IsScanning());
    for (int round = 0; round < 20; ++round)
        stream();
    world->Hold = false;
    QVERIFY(QTest::qWaitFor([&] { return !window->IsScanning(); }, 10000));
    QCOMPARE(world->Alerts.size(), std::size_t{2});
    QCOMPARE(world->Probed.size(), std::size_t{20});
    for (const char* ip : {"10.77.0.10", "10.77.0.17", "10.77.0.60", "10.77.0.61"})
        QCOMPARE(count(ip), 2);
    QCOMPARE(DeviceList().Count(), std::size_t{3});
}

// Sightings of ever new addresses (outside the scanned range: off-subnet
// senders make neighbour entries too) add one round of probes, or as many
// addresses as the scan holds itself, whichever is more; network and
// broadcast addresses, which are never queued, use none of that room.
void TScanEngineTest::sightingsAddOneScansWorthAtMost_data()
{
    QTest::addColumn<QString>("ranges"); // empty: a one-address scan of a sighting
    QTest::addColumn<int>("own");        // addresses the scan queued itself
    QTest::addColumn<int>("added");
    QTest::newRow("full scan larger than a round") << "10.77.0.10-10.77.0.17" << 8 << 8;
    QTest::newRow("full scan smaller than a round") << "10.77.0.10-10.77.0.11" << 2 << 4;
    QTest::newRow("one-address scan") << "" << 1 << 4;
}

void TScanEngineTest::sightingsAddOneScansWorthAtMost()
{
    QFETCH(QString, ranges);
    QFETCH(int, own);
    QFETCH(int, added);
    world->Hold = true;
    auto window = NewWindow();
    window->GenMaxThreads = 4;
    if (ranges.isEmpty()) {
        window->DhcpDeviceSeen(Ip("10.77.0.30"), Mac("00:16:3E:00:08:30"));
    } else {
        *window->CustomRanges = Ranges(ranges.toStdString());
        window->StartFullScan(true);
    }
    QVERIFY(window->IsScanning());
    for (int i = 0; i < 5; ++i)
        window->DhcpDeviceSeen(Ip("10.78.1.0"), Mac("00:16:3E:00:08:00"));
    for (int host = 1; host <= 50; ++host)
        window->DhcpDeviceSeen(Ip("10.78.0." + std::to_string(host)), Mac(MacFor(std::to_string(host))));
    world->Hold = false;
    QVERIFY(QTest::qWaitFor([&] { return !window->IsScanning(); }, 10000));
    QCOMPARE(world->Alerts.size(), std::size_t{1});
    QCOMPARE(world->Probed.size(), static_cast<std::size_t>(own + added));
    for (int i = 0; i < added; ++i)
        QCOMPARE(world->Probed[static_cast<std::size_t>(own + i)], "10.78.0." + std::to_string(i + 1));
}

// The full scan's schedule belongs to full scans: sightings more often than
// the interval never move it, and a due time that finds a sighting's scan
// running starts the full scan as soon as that one ends.
void TScanEngineTest::sightingsNeverPutOffTheFullScan()
{
    for (int host = 40; host <= 46; ++host)
        world->Results["10.77.0." + std::to_string(host)] = Answer(MacFor(std::to_string(host)));
    auto window = NewWindow();
    window->GenRescanFreq = 10;
    *window->CustomRanges = Ranges("10.77.0.40-10.77.0.41");
    RunFullScan(*window);
    const TDateTime due = EncodeDateTime(2024, 3, 15, 12, 44, 0, 789);
    QCOMPARE(window->GenNextRescan, due);

    // A sighting every four minutes, each one ending in its own alert.
    for (int host : {42, 43}) {
        Clock_->AdvanceSeconds(240);
        const std::string ip = "10.77.0." + std::to_string(host);
        window->DhcpDeviceSeen(Ip(ip), Mac(MacFor(ip)));
        QVERIFY(QTest::qWaitFor([&] { return !window->IsScanning(); }, 10000));
        QCOMPARE(world->Probed.back(), ip);
        QCOMPARE(window->GenNextRescan, due);
        window->tmMainTimer();
        QVERIFY(!window->IsScanning());
    }
    QCOMPARE(world->Alerts.size(), std::size_t{3});

    // Due while a sighting's scan runs: nothing moves, nothing more starts.
    world->Hold = true;
    window->DhcpDeviceSeen(Ip("10.77.0.44"), Mac(MacFor("10.77.0.44")));
    Clock_->AdvanceSeconds(240); // 12:46:56
    window->tmMainTimer();
    window->DhcpDeviceSeen(Ip("10.77.0.45"), Mac(MacFor("10.77.0.45"))); // would have kept it going
    window->tmMainTimer();
    QCOMPARE(window->GenNextRescan, due);
    QCOMPARE(world->Probed.back(), std::string("10.77.0.44"));

    // It ends with its alert over its one device; the full scan follows at once.
    const std::size_t probed = world->Probed.size();
    world->Hold = false;
    QVERIFY(QTest::qWaitFor([&] { return world->Alerts.size() >= 5 && !window->IsScanning(); }, 10000));
    QCOMPARE(world->Alerts, (std::vector<int>{2, 1, 1, 1, 2}));
    QCOMPARE(std::vector<std::string>(world->Probed.begin() + static_cast<std::ptrdiff_t>(probed), world->Probed.end()),
             (std::vector<std::string>{"10.77.0.40", "10.77.0.41"}));
    QCOMPARE(window->GenNextRescan, EncodeDateTime(2024, 3, 15, 12, 56, 0, 789));

    // A due time during a full scan is still skipped.
    world->Hold = true;
    window->StartFullScan(true);
    Clock_->AdvanceSeconds(600); // 12:56:56
    window->tmMainTimer();
    QCOMPARE(window->GenNextRescan, EncodeDateTime(2024, 3, 15, 13, 6, 0, 789));
    world->Hold = false;
    QVERIFY(QTest::qWaitFor([&] { return !window->IsScanning(); }, 10000));
    QCOMPARE(world->Alerts.size(), std::size_t{6});
}

// Sightings added to any scan, a one-address scan included, are probed side
// by side up to GenMaxThreads, whatever they rest on.
void TScanEngineTest::sightingsRunSideBySide_data()
{
    QTest::addColumn<int>("source"); // TSightingSource
    QTest::addColumn<int>("sightings");
    QTest::addColumn<int>("maxThreads");
    QTest::addColumn<int>("together"); // probes that run at once
    const int request = static_cast<int>(TSightingSource::DhcpRequest);
    const int neighbour = static_cast<int>(TSightingSource::NeighbourTable);
    QTest::newRow("requests, fewer than the limit") << request << 5 << 8 << 5;
    QTest::newRow("requests, more than the limit") << request << 12 << 8 << 8;
    QTest::newRow("neighbour entries, within the room") << neighbour << 6 << 8 << 6;
    QTest::newRow("one probe at a time when so set") << request << 3 << 1 << 1;
}

void TScanEngineTest::sightingsRunSideBySide()
{
    QFETCH(int, source);
    QFETCH(int, sightings);
    QFETCH(int, maxThreads);
    QFETCH(int, together);
    std::vector<std::string> sighted;
    for (int host = 100; host < 100 + sightings; ++host) {
        sighted.push_back("10.77.0." + std::to_string(host));
        world->Results[sighted.back()] = Answer(MacFor(sighted.back()));
    }
    world->Hold = true;
    auto window = NewWindow();
    window->GenMaxThreads = maxThreads;
    for (const std::string& ip : sighted)
        window->DhcpDeviceSeen(Ip(ip), Mac(MacFor(ip)), static_cast<TSightingSource>(source));
    QCOMPARE(window->Workers.size(), static_cast<std::size_t>(together));
    QVERIFY(QTest::qWaitFor([&] { return world->Running.load() == together; }, 10000));
    QCOMPARE(window->ScanQueue->Count(), static_cast<std::uint64_t>(sightings - together));

    world->Hold = false;
    QVERIFY(QTest::qWaitFor([&] { return !window->IsScanning(); }, 10000));
    QCOMPARE(world->Probed, sighted);
    QCOMPARE(world->MaxWorkers, static_cast<std::size_t>(together));
    // One scan with one alert over every sighted device.
    QCOMPARE(world->Alerts, std::vector<int>{sightings});
}

// Sightings of DHCP requests (the listener confirmed the device at its
// address) are probed before queued neighbour-table sightings and before the
// rest of a full scan, and no room limit turns them away; neighbour-table
// sightings stay within the scan's room.
void TScanEngineTest::requestSightingsGoFirstAndAreNeverTurnedAway_data()
{
    QTest::addColumn<QString>("ranges"); // empty: a one-address scan of a neighbour-table sighting
    QTest::addColumn<int>("own");        // addresses the scan queued itself
    QTest::addColumn<int>("room");       // neighbour-table sightings it takes: its size, at least one round
    QTest::newRow("one-address scan") << "" << 1 << 2;
    QTest::newRow("full scan") << "10.77.0.10-10.77.0.15" << 6 << 6;
}

void TScanEngineTest::requestSightingsGoFirstAndAreNeverTurnedAway()
{
    QFETCH(QString, ranges);
    QFETCH(int, own);
    QFETCH(int, room);
    world->Hold = true;
    auto window = NewWindow();
    window->GenMaxThreads = 2;
    if (ranges.isEmpty())
        window->DhcpDeviceSeen(Ip("10.77.0.30"), Mac("00:16:3E:00:09:30"), TSightingSource::NeighbourTable);
    else {
        *window->CustomRanges = Ranges(ranges.toStdString());
        window->StartFullScan(true);
    }
    QCOMPARE(window->Workers.size(), static_cast<std::size_t>(std::min(own, 2)));
    // Neighbour entries beyond the room, which the scan drops.
    for (int host = 1; host <= 20; ++host)
        window->DhcpDeviceSeen(Ip("10.78.0." + std::to_string(host)), Mac(MacFor(std::to_string(host))),
                               TSightingSource::NeighbourTable);
    // Then devices that asked for an address: every one is queued, ahead of the rest.
    for (int host = 1; host <= 20; ++host)
        window->DhcpDeviceSeen(Ip("10.79.0." + std::to_string(host)), Mac(MacFor(std::to_string(host), "00:16:3E:00:0A:")),
                               TSightingSource::DhcpRequest);
    const std::size_t started = world->Probed.size();

    world->Hold = false;
    QVERIFY(QTest::qWaitFor([&] { return !window->IsScanning(); }, 10000));
    QCOMPARE(world->Alerts.size(), std::size_t{1});
    QCOMPARE(world->Probed.size(), static_cast<std::size_t>(own + room + 20));
    // Right after those already running: the twenty requests in their order.
    for (int i = 0; i < 20; ++i)
        QCOMPARE(world->Probed[started + static_cast<std::size_t>(i)], "10.79.0." + std::to_string(i + 1));
    // Around them, what was queued before them, in its order.
    std::vector<std::string> others(world->Probed.begin(), world->Probed.begin() + static_cast<std::ptrdiff_t>(started));
    others.insert(others.end(), world->Probed.begin() + static_cast<std::ptrdiff_t>(started + 20), world->Probed.end());
    std::vector<std::string> expected;
    if (ranges.isEmpty())
        expected.push_back("10.77.0.30");
    for (int host = 10; host <= 15 && !ranges.isEmpty(); ++host)
        expected.push_back("10.77.0." + std::to_string(host));
    for (int host = 1; host <= room; ++host)
        expected.push_back("10.78.0." + std::to_string(host));
    QCOMPARE(others, expected);
}

// A device that asks for an address while a one-address scan holds back for a
// due full scan is not lost with that scan's queue: the full scan probes it
// first, also when its ranges do not hold the address.
void TScanEngineTest::requestQueuedWhileAFullScanWaitsIsProbedByIt()
{
    world->Results["10.77.0.44"] = Answer(MacFor("10.77.0.44"));
    world->Results["10.78.0.9"] = Answer(MacFor("10.78.0.9"));
    auto window = NewWindow();
    window->GenRescanFreq = 10;
    *window->CustomRanges = Ranges("10.77.0.40-10.77.0.41");
    RunFullScan(*window);
    world->Probed.clear();

    world->Hold = true;
    window->DhcpDeviceSeen(Ip("10.77.0.44"), Mac(MacFor("10.77.0.44")), TSightingSource::DhcpRequest);
    Clock_->AdvanceSeconds(600); // the full scan falls due and waits for this one
    window->tmMainTimer();
    window->DhcpDeviceSeen(Ip("10.78.0.9"), Mac(MacFor("10.78.0.9")), TSightingSource::DhcpRequest);
    QCOMPARE(world->Probed, std::vector<std::string>{"10.77.0.44"});

    world->Hold = false;
    QVERIFY(QTest::qWaitFor([&] { return world->Alerts.size() == 3 && !window->IsScanning(); }, 10000));
    QCOMPARE(world->Probed, (std::vector<std::string>{"10.77.0.44", "10.78.0.9", "10.77.0.40", "10.77.0.41"}));
    QCOMPARE(window->stMainView->RootNodeCount(), 1);
    QCOMPARE(Cell(*window, 0, 0), std::string("10.78.0.9"));
}

void TScanEngineTest::listTextsImagesAndClicks()
{
    const THWAddr xerox = Mac("00:00:00:12:34:56"); // the first line of the vendor table
    world->Results["10.77.0.40"] = Answer(MACToStr(xerox, ':'), 12);
    world->Results["10.77.0.40"].HostName = "printer";
    world->Results["10.77.0.40"].HttpPort = 8080;
    world->Results["10.77.0.41"] = Answer("00:16:3E:00:06:41", -1);
    TDeviceItem& old = DeviceList().GetOrAdd(Mac("00:16:3E:00:06:41"));
    old.Known = true;
    old.Info = "NAS";
    old.FirstSeen = StartTime - 3;
    Database().SaveDevice(old);
    auto window = NewWindow();
    *window->CustomRanges = Ranges("10.77.0.40-10.77.0.41");
    Formatter().MacFormat = 2;
    RunFullScan(*window);

    const int web = RowOf(*window, "10.77.0.40");
    const int nas = RowOf(*window, "10.77.0.41");
    QVERIFY(web >= 0 && nas >= 0);
    const std::vector<std::string> webCells{"10.77.0.40",  "00:00:00:12:34:56", "12 ms", "printer", "",
                                            "Today",       "XEROX CORPORATION", ""};
    for (int column = 0; column < 8; ++column)
        QCOMPARE(Cell(*window, web, column), webCells[column]);
    QCOMPARE(Cell(*window, nas, 2), std::string("---"));
    QCOMPARE(Cell(*window, nas, 4), std::string("NAS"));
    QCOMPARE(Cell(*window, nas, 5), std::string("3 days ago"));
    Formatter().MacFormat = 0;
    QCOMPARE(Cell(*window, web, 1), std::string("000000123456"));

    TNodeObject* webNode = window->stMainView->NodeAt(web);
    TNodeObject* nasNode = window->stMainView->NodeAt(nas);
    QCOMPARE(window->stMainViewGetImageIndex(webNode, 0), 1); // unknown
    QCOMPARE(window->stMainViewGetImageIndex(nasNode, 0), 2); // known
    QCOMPARE(window->stMainViewGetImageIndex(webNode, 3), 3); // web server
    QCOMPARE(window->stMainViewGetImageIndex(nasNode, 3), -1);
    QCOMPARE(window->stMainViewGetImageIndex(webNode, 1), -1);

    // Nothing is selected, so the commands themselves open no window; their
    // enabling rules follow the selection, so they are enabled for each click.
    QSignalSpy webPage(window->acWebPage, &QAction::triggered);
    QSignalSpy properties(window->acProperties, &QAction::triggered);
    const auto doubleClick = [&](TNodeObject* node, int column) {
        window->acWebPage->setEnabled(true);
        window->acProperties->setEnabled(true);
        window->stMainViewNodeDblClick(node, column);
    };
    doubleClick(webNode, 3);
    doubleClick(webNode, 0);
    doubleClick(nasNode, 3);
    doubleClick(nullptr, 3);
    QCOMPARE(webPage.count(), 1);
    QCOMPARE(properties.count(), 2);
}

void TScanEngineTest::statusBar()
{
    world->Results["10.77.0.40"] = Answer("00:16:3E:00:07:40");
    world->Results["10.77.0.41"] = Answer("00:16:3E:00:07:41");
    auto window = NewWindow();
    *window->CustomRanges = Ranges("10.77.0.1-10.77.0.1,10.77.0.40-10.77.0.41");
    RunFullScan(*window);
    window->GenRescanFreq = 30;
    window->GenNextRescan = EncodeDateTime(2024, 3, 15, 13, 4, 0);
    window->UpdateStatusBar();
    QCOMPARE(window->sbPanels[0]->text(), L("Idle"));
    QCOMPARE(window->DeviceCountText(), QStringLiteral("1 / 2")); // this computer is known
    QCOMPARE(window->sbPanels[1]->text(), QStringLiteral("1 / 2"));
    QCOMPARE(window->sbPanels[2]->text(), LFormat("Next scan at %s", {QLocale().toString(QTime(13, 4), QLocale::ShortFormat)}));
    QCOMPARE(window->sbPanels[3]->text(), QStringLiteral("eth0"));

    window->GenRescanFreq = 0;
    world->Adapters.front().Addresses = {{"0.0.0.0", 24}}; // present, without a usable address
    window->UpdateStatusBar();
    QCOMPARE(window->sbPanels[2]->text(), L("Not scheduled"));
    QCOMPARE(window->sbPanels[3]->text(), LFormat("Selected network adapter is unavailable: %s", {"eth0"}));
    world->Adapters.front().Caption = "Lab link"; // the display name is the caption
    world->Adapters.front().Addresses = {{"10.77.0.1", 24}};
    window->GenIfName = "Lab link";
    window->UpdateStatusBar();
    QCOMPARE(window->sbPanels[3]->text(), QStringLiteral("Lab link"));
}

// A database write that fails, a thread the system refuses, a stored thread
// limit of 0: the user hears of a failure once, and the scan always ends.
void TScanEngineTest::failuresNeverLeaveTheEngineScanning()
{
    for (int host = 40; host <= 45; ++host)
        world->Results["10.77.0." + std::to_string(host)] = Answer(MacFor(std::to_string(host)));
    auto window = NewWindow();
    *window->CustomRanges = Ranges("10.77.0.40-10.77.0.45");
    Database().Exec("DROP TABLE ACTIVITY");
    RunFullScan(*window);
    QCOMPARE(world->Probed.size(), std::size_t{6});
    QCOMPARE(window->stMainView->RootNodeCount(), 6); // listed before the write failed
    QVERIFY(window->Workers.empty());
    QCOMPARE(window->acScanNow->text(), L("Scan Now"));
    QTRY_COMPARE(world->Errors.size(), 1);
    QVERIFY2(world->Errors.front().contains("ACTIVITY"), qPrintable(world->Errors.front()));

    world->Errors.clear();
    world->Probed.clear();
    world->FailThreadStart = true; // only the first thread starts
    RunFullScan(*window);
    QCOMPARE(world->Probed.size(), std::size_t{1});
    QTRY_COMPARE(world->Errors.size(), 1);
    QVERIFY(!window->IsScanning());

    world->Errors.clear();
    world->Probed.clear();
    world->FailThreadStart = false;
    world->MaxWorkers = 0;
    window->GenMaxThreads = 0;
    RunFullScan(*window);
    QCOMPARE(world->Probed.size(), std::size_t{6});
    QCOMPARE(world->MaxWorkers, std::size_t{1});
    QCOMPARE(world->Alerts.size(), std::size_t{3});
}

// A page of the file that goes bad while the program runs: the write that
// finds it fails once, the user is told once where the file is, and the
// program goes on in memory without touching the file again.
void TScanEngineTest::aFileFoundDamagedIsLeftAndToldOnce()
{
    world->Results["10.77.0.40"] = Answer(MacFor("40"));
    auto window = NewWindow();
    *window->CustomRanges = Ranges("10.77.0.40-10.77.0.40");
    const std::string path = Database().FileName();
    const auto readFile = [&] {
        QFile file(QString::fromStdString(path));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // The first write of the scan, the device found, lands on it.
    test::DamagePage(path, std::stoi(Rows("SELECT rootpage FROM sqlite_master WHERE name = 'DEVICE'").front()));
    const QByteArray damaged = readFile();

    RunFullScan(*window);
    QTRY_COMPARE(world->Errors.size(), 1);
    const QString notice = world->Errors.front();
    QVERIFY2(notice.contains(L("The device database cannot be used")), qPrintable(notice));
    QVERIFY2(notice.contains(QString::fromStdString(path + ": The database disk image is malformed")), qPrintable(notice));
    QVERIFY(Database().IsFallback());

    RunFullScan(*window);
    window->tmMainTimer();
    QTest::qWait(50);
    QCOMPARE(world->Errors.size(), 1);
    QCOMPARE(Rows("SELECT COUNT(*) FROM DEVICE WHERE HWADDR = '" + MacFor("40") + "'"), std::vector<std::string>{"1"});
    QVERIFY(readFile() == damaged);
    QVERIFY(!QFile::exists(QString::fromStdString(path + "-journal")));
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    TScanEngineTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ScanEngineTest.moc"
