/*
 * Drives the main window class through the Qt test runner with its platform hooks replaced,
 * checking start-up, stored settings, close and quit rules, the hand-over from a second process
 * and the end of the desktop session. A single TWorld value holds what the fakes report (tray and
 * secret store availability) and records what the window did (notices, scan and settings calls,
 * DHCP listener requests). init resets that value and empties the CONFIG table before every test.
 * Windows come from NewWindow, and settings are read and written straight in the database with
 * Stored and Store. Many tests wait for TimerArmed before checking recorded calls, because the
 * deferred start-up steps run only once the event loop turns.
 */
#include "GuiTestEnv.h"
#include "base/Language.h"
#include "base/OSUtil.h"
#include "net/CustomRange.h"
#include "core/OnlineUpdate.h"
#include "gui/FoundDeviceItem.h"
#include "gui/MainWindow.h"
#include "core/Database.h"
#include "net/DhcpThread.h"
#include "net/NetId.h"
#include "gui/SecretStore.h"
#include "gui/SessionEndWatcher.h"
#include "gui/SingleInstance.h"
#include "gui/TrayIcon.h"
#include "net/Formatter.h"
#include "tests/gui/SavedList.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <csignal>
#include <map>
#include <thread>

using namespace corvane;

namespace {

// What the test windows report and how their platform behaves.
struct TWorld {
    // Returned by the window's IsTrayAvailable override; closeAndQuitRules clears it to model a
    // desktop without a notification area.
    bool TrayAvailable = true;
    // While false, both TFakeSecrets methods fail with Unavailable and an error text.
    bool SecretsAvailable = true;
    // Contents of the fake secret store, so tests can see what the window put there or removed.
    std::map<std::string, std::string> Secrets;
    // Every text the window passed to ShowNotice, so tests can count how often the user was told
    // something.
    QStringList Notices;
    // Overridden actions in the order they ran: "settings" for the settings window, "scan" or
    // "scan silent" for a full scan.
    QStringList Calls;
    int DhcpListenersAsked = 0;
};
// Global because the fakes are created inside the window and have no other way to reach test
// state; init replaces it before each test.
TWorld world;

class TFakeSecrets final : public TSecretStore {
public:
    EResult Read(const std::string& key, std::string& value, std::string& error) override
    {
        if (!world.SecretsAvailable) {
            error = "no secret service";
            return EResult::Unavailable;
        }
        const auto it = world.Secrets.find(key);
        // A missing key is NotFound rather than an error, and value is left untouched.
        if (it == world.Secrets.end())
            return EResult::NotFound;
        value = it->second;
        return EResult::Ok;
    }
    EResult Write(const std::string& key, const std::string& value, std::string& error) override
    {
        if (!world.SecretsAvailable) {
            error = "no secret service";
            return EResult::Unavailable;
        }
        // An empty value deletes the key, which lets passwordLivesInTheSecretStore check that
        // clearing the password removes the secret.
        if (value.empty())
            world.Secrets.erase(key);
        else
            world.Secrets[key] = value;
        return EResult::Ok;
    }
};

// The real window with the platform's answers replaced; never touches the
// network: no adapter is chosen, the scan command is only recorded and no DHCP
// listener is made.
class TTestWindow : public TfmCVNMain {
public:
    using TfmCVNMain::TfmCVNMain;
    // Recorded instead of opening the dialog; on a fresh database the window calls this in its
    // deferred start-up step.
    void acSettingsExecute() override { world.Calls << "settings"; }
    // The silent flag decides which of the two texts is recorded, so tests can tell a
    // switch-driven scan from a silent one.
    void StartFullScan(bool silent) override { world.Calls << (silent ? "scan silent" : "scan"); }

protected:
    bool IsTrayAvailable() const override { return world.TrayAvailable; }
    // A real listener would confirm sightings on the network: only count the request.
    std::unique_ptr<TDhcpThread> NewDhcpListener() override
    {
        ++world.DhcpListenersAsked;
        // The null result means no listener ever runs during a test, while the counter still shows
        // whether the window wanted one.
        return nullptr;
    }
    std::unique_ptr<TSecretStore> NewSecretStore() override { return std::make_unique<TFakeSecrets>(); }
    void ShowNotice(const QString& text) override { world.Notices << text; }
};

// arguments stand for the command line; startHidden models a start with the desktop session
// (hidden, with the tray icon). Destroying the returned window saves its settings.
std::unique_ptr<TTestWindow> NewWindow(QStringList arguments = {}, bool startHidden = false)
{
    TfmCVNMain::TStartOptions options;
    options.Arguments = std::move(arguments);
    options.StartHidden = startHidden;
    return TfmCVNMain::Create<TTestWindow>(options);
}

// Stored settings, read and written beside the window.
TSettingValue Stored(const std::string& name, const TSettingValue& def)
{
    // def comes back when the key is absent, so a default that no stored value could equal shows
    // that nothing was written.
    return Database().ReadValue(name, def);
}
void Store(const std::string& name, const TSettingValue& value)
{
    Database().WriteValue(name, value);
}
void ForgetSettings()
{
    // With every row gone, the next window sees a new database: defaults, and the first-run
    // settings call.
    Database().Exec("DELETE FROM CONFIG");
}

// Sends a message on the window's channel from another thread, as a second
// process would, while this thread serves the window.
void SendFromThread(quint32 type)
{
    // Set by the client thread once Send has returned and polled here, so the flag must be atomic.
    std::atomic<bool> done{false};
    std::thread client([&] {
        SingleInstance::Send("Corvane", type, QString());
        done = true;
    });
    // qWaitFor keeps this thread's event loop running while the client sends, so the window can
    // serve the message before the join. It gives up after 10000 ms.
    [[maybe_unused]] const bool finished = QTest::qWaitFor([&] { return done.load(); }, 10000);
    client.join();
    // Gives the window a moment to act on the message after the client is done, before the caller
    // checks the result.
    QTest::qWait(100);
}

} // namespace

// Each private slot is a test. A slot ending in _data supplies the rows for the test of the same
// name, and init runs before every test.
class TMainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void identificationCache();
    void scanSwitch_data();
    void scanSwitch();
    void imageWidths_data();
    void imageWidths();
    void newDatabaseGivesDefaults();
    void creationOrder();
    void settingsRoundTrip();
    void unreadableNumbersGiveTheirDefaults_data();
    void unreadableNumbersGiveTheirDefaults();
    void failingSaveRollsBack();
    void databaseFallbackIsTold();
    void closeAndQuitRules_data();
    void closeAndQuitRules();
    void handOverShowsTheWindow();
    void passwordLivesInTheSecretStore();
    void endOfSession();
};

void TMainWindowTest::init()
{
    // Start each test with tray and secret store available and nothing recorded.
    world = TWorld();
    ForgetSettings();
    // English so that translated texts compare as written; creationOrder switches to other
    // languages itself.
    Lang().SetLanguage("English");
    // Settings that keep every test window off the network.
    Store("AdvDhcpMonitor", false);
}

void TMainWindowTest::identificationCache()
{
    // The cache name is built from the database path: ".DB" becomes ".DBM", a name with no
    // extension gets ".DBM" even when a directory has a dot, and ":memory:" is returned as is.
    QCOMPARE(TfmCVNMain::IdentificationCacheFile("/home/u/.local/share/Quillon/Corvane/Corvane.DB"),
             std::string("/home/u/.local/share/Quillon/Corvane/Corvane.DBM"));
    QCOMPARE(TfmCVNMain::IdentificationCacheFile("/data/my.db.old/Corvane"), std::string("/data/my.db.old/Corvane.DBM"));
    QCOMPARE(TfmCVNMain::IdentificationCacheFile(":memory:"), std::string(":memory:"));
    // The window creates the service beside its database.
    auto window = NewWindow();
    QVERIFY(NetIdService());
    // The cache file exists on disk right after the window is created.
    QVERIFY(QFile::exists(QString::fromStdString(TfmCVNMain::IdentificationCacheFile(Database().FileName()))));
}

void TMainWindowTest::scanSwitch_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("scan");
    // Accepted forms: a "-" or "/" prefix, any letter case, anywhere among other arguments; the
    // later rows show that exact spelling is otherwise required.
    QTest::newRow("dash") << QStringList{"-scan"} << true;
    QTest::newRow("slash") << QStringList{"/scan"} << true;
    QTest::newRow("upper case") << QStringList{"-SCAN"} << true;
    QTest::newRow("mixed case, among others") << QStringList{"-x", "/ScAn", "file"} << true;
    QTest::newRow("no prefix") << QStringList{"scan"} << false;
    QTest::newRow("double dash") << QStringList{"--scan"} << false;
    QTest::newRow("longer word") << QStringList{"-scanner"} << false;
    QTest::newRow("shorter word") << QStringList{"-sca"} << false;
    QTest::newRow("none") << QStringList{} << false;
}

void TMainWindowTest::scanSwitch()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, scan);
    QCOMPARE(TfmCVNMain::HasScanSwitch(arguments), scan);
    // The switch queues one full, not silent scan before the deferred start-up step.
    auto window = NewWindow(arguments);
    // TimerArmed turns true only after the deferred start-up steps have run, so recorded calls are
    // complete after this wait.
    QVERIFY(QTest::qWaitFor([&] { return window->TimerArmed; }, 5000));
    // The database is new, so the first-run settings call always follows, and the queued scan
    // comes before it.
    QCOMPARE(world.Calls, scan ? (QStringList{"scan", "settings"}) : (QStringList{"settings"}));
}

void TMainWindowTest::imageWidths_data()
{
    QTest::addColumn<bool>("toolbar");
    QTest::addColumn<int>("proposed");
    QTest::addColumn<int>("width");
    // Rows show the rule: a proposed width falls to the largest table width not above it (24 gives
    // 16, 40 gives 32), a width below the table gives its smallest entry (12 gives 16), and widths
    // beyond the table are kept.
    QTest::newRow("devices 100%") << false << 16 << 16;
    QTest::newRow("devices 150%") << false << 24 << 16;
    QTest::newRow("devices 200%") << false << 32 << 32;
    QTest::newRow("devices 250%") << false << 40 << 32;
    QTest::newRow("devices beyond the table") << false << 100 << 100;
    QTest::newRow("devices below the table") << false << 12 << 16;
    QTest::newRow("toolbar 100%") << true << 24 << 24;
    QTest::newRow("toolbar 125%") << true << 30 << 24;
    QTest::newRow("toolbar 150%") << true << 36 << 32;
    QTest::newRow("toolbar 200%") << true << 48 << 48;
    QTest::newRow("toolbar 300%") << true << 72 << 64;
    QTest::newRow("toolbar 600%") << true << 144 << 144;
}

void TMainWindowTest::imageWidths()
{
    QFETCH(bool, toolbar);
    QFETCH(int, proposed);
    QFETCH(int, width);
    // The toolbar and device lists use separate tables of widths.
    QCOMPARE(TfmCVNMain::ImageWidthForPPI(toolbar ? TfmCVNMain::ToolbarImageWidths : TfmCVNMain::DeviceImageWidths,
                                          proposed),
             width);
}

void TMainWindowTest::newDatabaseGivesDefaults()
{
    ForgetSettings();
    auto window = NewWindow();
    // Defaults of an empty CONFIG table, field by field.
    QCOMPARE(window->GenRescanFreq, 30);
    QCOMPARE(window->GenNextRescan, 0.0);
    QCOMPARE(window->GenIfName, std::string());
    QCOMPARE(window->GenMaxThreads, 128);
    QCOMPARE(window->GenMinToTray, false);
    QCOMPARE(window->stMainView->SortColumn(), 0);
    QCOMPARE(window->stMainView->SortDirection(), Qt::AscendingOrder);
    QCOMPARE(window->UpdateChecker->AutoCheck, true);
    QCOMPARE(window->UpdateChecker->LastCheck, 0);
    QCOMPARE(window->AdvAutoKnownLaa, false);
    QCOMPARE(window->AdvDhcpMonitor, true);
    QCOMPARE(window->AdvOnlineRecog, true);
    QCOMPARE(window->AdvDataRetention, 1);
    QCOMPARE(window->AdvAutoSmtp, true);
    QCOMPARE(window->AdvEmailOnce, true);
    QCOMPARE(window->AdvEnableMail, false);
    QCOMPARE(window->AdvMailPassword, std::string());
    QCOMPARE(window->AdvMailConnection, 0);
    // Separator 1 is the dash format, so only the dash action is checked.
    QCOMPARE(window->MacSeparator(), 1);
    QVERIFY(window->acMACDelimDash->isChecked());
    // Without a stored choice, dark mode follows the desktop theme.
    QCOMPARE(window->acDarkMode->isChecked(), OSServices().IsDarkTheme());
    // ForgetSettings above also removed the AdvDhcpMonitor row that init stored, so the default
    // applies and one listener is asked for.
    QCOMPARE(world.DhcpListenersAsked, 1); // the listener is on by default
    // No icon (neither setting asks for one), so the window shows itself.
    QVERIFY(!window->AppTrayIcon->Visible());
    QVERIFY(window->isVisible());
    // With GenNextRescan at 0 no rescan is scheduled; settingsRoundTrip stores a time and sees
    // IsScheduled turn true.
    QVERIFY(!window->IsScheduled());
    QVERIFY(QTest::qWaitFor([&] { return window->TimerArmed; }, 5000));
    QCOMPARE(world.Calls, QStringList{"settings"}); // first run: the settings window
}

void TMainWindowTest::creationOrder()
{
    // Stored sort column 3, descending (1), separator 2 (colon), an adapter that does not exist,
    // and German.
    Store("GenSortColumn", std::int32_t{3});
    Store("GenSortDesc", std::int32_t{1});
    Store("ViewMACSeparator", std::int32_t{2});
    Store("GenIfName", std::string("no-such-adapter"));
    Store("Language", std::string("German"));
    // Started with the desktop session: hidden, with the icon, no first-run window.
    auto window = NewWindow({"/SCAN"}, true);
    // The title stays the program name in every language.
    QCOMPARE(window->windowTitle(), QString("Corvane"));
    QCOMPARE(window->stMainView->SortColumn(), 3);
    QCOMPARE(window->stMainView->SortDirection(), Qt::DescendingOrder);
    QVERIFY(window->acMACDelimColon->isChecked());
    QVERIFY(!window->acMACDelimDash->isChecked());
    // A hidden start runs the single-instance channel, counts as an automatic start, shows the
    // icon and keeps the window hidden.
    QVERIFY(window->isSingleInstance->Active());
    QVERIFY(window->AutoStartEnabled);
    QVERIFY(window->AppTrayIcon->Visible());
    QVERIFY(!window->isVisible());
    // The language menu and the translation follow the loaded settings.
    QCOMPARE(Lang().LanguageName(), std::string("German"));
    QStringList checked;
    for (QAction* item : window->mmiLanguage->actions())
        if (item->isChecked())
            checked << item->text();
    QCOMPARE(checked, QStringList{"German"});
    // Of the 18 language entries, only the stored language is checked.
    QCOMPARE(window->mmiLanguage->actions().size(), 18);
    QCOMPARE(window->acScanNow->text(), QString("Jetzt scannen"));
    // Column headers follow the current translation rather than fixed English text.
    QCOMPARE(window->stMainView->ColumnText(0), QString::fromStdString(Lang().Translate("IP address")));
    // The MAC column is exported as text: without separators its digits would make a number.
    {
        auto* row = new TFoundDeviceItem;
        row->IP = StrToIPAddr("10.0.0.5");
        row->MAC = THWAddr{{0x00, 0x11, 0x22, 0x33, 0x44, 0x55}};
        window->stMainView->AddNode(row);
        // The global MAC format is saved, set to 0 (no separators) for the export, and restored
        // right after so later checks and tests see the usual format.
        const std::uint8_t shown = Formatter().MacFormat;
        Formatter().MacFormat = 0;
        QTemporaryDir dir;
        const QByteArray json = test::SavedList(*window->stMainView, dir.filePath("list.json"));
        Formatter().MacFormat = shown;
        // Quoted digits show the MAC went out as a JSON string; the failure message prints the
        // whole export.
        QVERIFY2(json.contains("\"001122334455\""), json.constData());
        window->stMainView->Clear();
    }
    // The "%s" in the translated text is filled with the program name.
    QCOMPARE(window->acShowApp->text(), QString::fromStdString(Lang().Translate("Show %s")).replace("%s", "Corvane"));
    // Another language re-translates from the German texts.
    for (QAction* item : window->mmiLanguage->actions())
        if (item->text() == "French")
            item->trigger();
    QCOMPARE(window->acScanNow->text(), QString("Analyser maintenant"));
    QCOMPARE(window->stMainView->ColumnText(0), QString::fromStdString(Lang().Translate("IP address")));
    // The deferred steps run once the event loop runs, the scan first.
    QVERIFY(!window->TimerArmed);
    QVERIFY(world.Calls.isEmpty());
    QVERIFY(QTest::qWaitFor([&] { return window->TimerArmed; }, 5000));
    // No "settings" entry: the database was not new, so there is no first-run window.
    QCOMPARE(world.Calls, QStringList{"scan"});
    // init stored AdvDhcpMonitor as false, and this test did not forget it.
    QCOMPARE(world.DhcpListenersAsked, 0); // switched off in the settings
    // A value outside 0..2 checks no format.
    Store("ViewMACSeparator", std::int32_t{7});
    // Destroying the window saves its own separator over the value stored just before.
    window.reset();
    // Stored again after the save so that the next window really reads 7.
    Store("ViewMACSeparator", std::int32_t{7});
    auto second = NewWindow();
    // With 7, none of the three separator actions is checked.
    QVERIFY(!second->acMACDelimNone->isChecked() && !second->acMACDelimDash->isChecked() &&
            !second->acMACDelimColon->isChecked());
}

void TMainWindowTest::settingsRoundTrip()
{
    // A fixed future time stored as the next rescan; since it is set, the reloaded window reports
    // a scheduled scan.
    const TDateTime next = EncodeDateTime(2031, 5, 6, 7, 8, 0);
    {
        // The inner block ends the window, whose destructor saves again, before the database is
        // read.
        auto window = NewWindow();
        window->GenRescanFreq = 45;
        window->GenNextRescan = next;
        window->GenIfName = "eth-test (Ethernet)";
        window->GenMaxThreads = 192;
        window->GenMinToTray = true;
        window->stMainView->SetSort(4, Qt::DescendingOrder);
        window->GenSoundAlert = "/usr/share/sounds/ding.wav";
        window->GenExecCommand = "/usr/local/bin/notify";
        window->UpdateChecker->AutoCheck = false;
        window->UpdateChecker->LastCheck = static_cast<std::int32_t>(EncodeDate(2030, 1, 2));
        // IPv4 and IPv6 ranges, comma separated, must come back as the same text.
        window->CustomRanges->FromText("10.0.0.1-10.0.0.9,fc00::1-fc00::5");
        window->AdvAutoKnownLaa = true;
        window->AdvDhcpMonitor = false;
        window->AdvOnlineRecog = false;
        window->AdvDataRetention = 2;
        window->AdvAutoSmtp = false;
        window->AdvEmailOnce = false;
        window->AdvEnableMail = true;
        window->AdvMailServer = "mail.example.net:465";
        window->AdvMailSender = "watch@example.net";
        window->AdvRecipients = "me@example.net, you@example.net";
        window->AdvMailUserName = "watcher";
        window->AdvMailPassword = "s3cret pass";
        window->AdvMailConnection = 2;
        window->SetMacSeparator(0);
        // Set opposite to the desktop theme, so a reload that fell back to the default would fail.
        window->acDarkMode->setChecked(!OSServices().IsDarkTheme());
        window->SaveSettings();
    }
    // Booleans are stored as -1 and 0, the password not at all.
    QCOMPARE(Stored("GenMinToTray", 5).AsInt(), -1);
    QCOMPARE(Stored("AdvDhcpMonitor", 5).AsInt(), 0);
    // The table keeps an empty password, while the fake secret store holds the real one.
    QCOMPARE(Stored("AdvMailPassword", "x").AsText(), std::string());
    QCOMPARE(world.Secrets["AdvMailPassword"], std::string("s3cret pass"));

    auto window = NewWindow();
    QCOMPARE(window->GenRescanFreq, 45);
    QCOMPARE(window->GenNextRescan, next);
    QCOMPARE(window->GenIfName, std::string("eth-test (Ethernet)"));
    QCOMPARE(window->GenMaxThreads, 192);
    QCOMPARE(window->GenMinToTray, true);
    QCOMPARE(window->stMainView->SortColumn(), 4);
    QCOMPARE(window->stMainView->SortDirection(), Qt::DescendingOrder);
    QCOMPARE(window->GenSoundAlert, std::string("/usr/share/sounds/ding.wav"));
    QCOMPARE(window->GenExecCommand, std::string("/usr/local/bin/notify"));
    QCOMPARE(window->UpdateChecker->AutoCheck, false);
    QCOMPARE(window->UpdateChecker->LastCheck, static_cast<std::int32_t>(EncodeDate(2030, 1, 2)));
    QCOMPARE(window->CustomRanges->ToText(), std::string("10.0.0.1-10.0.0.9,fc00::1-fc00::5"));
    QCOMPARE(window->AdvAutoKnownLaa, true);
    QCOMPARE(window->AdvDhcpMonitor, false);
    QCOMPARE(window->AdvOnlineRecog, false);
    QCOMPARE(window->AdvDataRetention, 2);
    QCOMPARE(window->AdvAutoSmtp, false);
    QCOMPARE(window->AdvEmailOnce, false);
    QCOMPARE(window->AdvEnableMail, true);
    QCOMPARE(window->AdvMailServer, std::string("mail.example.net:465"));
    QCOMPARE(window->AdvMailSender, std::string("watch@example.net"));
    QCOMPARE(window->AdvRecipients, std::string("me@example.net, you@example.net"));
    QCOMPARE(window->AdvMailUserName, std::string("watcher"));
    QCOMPARE(window->AdvMailPassword, std::string("s3cret pass"));
    QCOMPARE(window->AdvMailConnection, 2);
    QCOMPARE(window->MacSeparator(), 0);
    QVERIFY(window->acMACDelimNone->isChecked());
    QCOMPARE(window->acDarkMode->isChecked(), !OSServices().IsDarkTheme());
    QVERIFY(window->IsScheduled());
    // The last-check day is whole days: a stored time of day is dropped.
    window.reset();
    // The stored value has a time of day, 18:30, but the loaded LastCheck equals the plain date.
    Store("AutoUpdateChecked", TSettingValue::FromDateTime(EncodeDateTime(2030, 1, 2, 18, 30, 0)));
    window = NewWindow();
    QCOMPARE(window->UpdateChecker->LastCheck, static_cast<std::int32_t>(EncodeDate(2030, 1, 2)));
}

// A stored number the program cannot use, written by hand or by an older
// version, as SQL: its default is used and the user is told; nothing wraps.
void TMainWindowTest::unreadableNumbersGiveTheirDefaults_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<qlonglong>("expected");
    QTest::addColumn<bool>("told");
    // Each stored text is an SQL literal inserted as written: a real, an integer past 32 bits,
    // text, a negative number, 1441 (one past 24 × 60) and NULL all fall back to 30 with a notice.
    QTest::newRow("rescan 1e12") << "GenRescanFreq" << "1e12" << 30LL << true;
    QTest::newRow("rescan 10^12 as an integer") << "GenRescanFreq" << "1000000000000" << 30LL << true;
    QTest::newRow("rescan as letters") << "GenRescanFreq" << "'abc'" << 30LL << true;
    QTest::newRow("rescan negative") << "GenRescanFreq" << "-1" << 30LL << true;
    QTest::newRow("rescan above a day") << "GenRescanFreq" << "1441" << 30LL << true;
    QTest::newRow("rescan NULL") << "GenRescanFreq" << "NULL" << 30LL << true;
    // Digits stored as text with spaces are accepted as 60 without a notice.
    QTest::newRow("rescan as text digits") << "GenRescanFreq" << "' 60 '" << 60LL << false;
    QTest::newRow("no threads") << "GenMaxThreads" << "0" << 128LL << true;
    // 300 does not fit in a byte, so retention keeps its default of 1.
    QTest::newRow("retention beyond a byte") << "AdvDataRetention" << "300" << 1LL << true;
    // 4294967296 is 2^32, which would become 0 if cut to 32 bits; the switch keeps its default,
    // true.
    QTest::newRow("switch beyond 32 bits") << "AdvAutoSmtp" << "4294967296" << 1LL << true;
}

void TMainWindowTest::unreadableNumbersGiveTheirDefaults()
{
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(qlonglong, expected);
    QFETCH(bool, told);
    // The literal is pasted unquoted, so SQLite stores it with its own type (real, integer, text
    // or NULL).
    Database().Exec("INSERT OR REPLACE INTO CONFIG VALUES ('" + key.toStdString() + "', " + stored.toStdString() + ")");
    auto window = NewWindow();
    // The notice comes from the deferred start-up step, so the wait is needed before counting.
    QVERIFY(QTest::qWaitFor([&] { return window->TimerArmed; }, 5000));
    // One map gives the loaded value for whichever key the row tests; the boolean is turned into 1
    // or 0 to compare the same way.
    const std::map<QString, qlonglong> fields = {
        {"GenRescanFreq", window->GenRescanFreq},
        {"GenMaxThreads", window->GenMaxThreads},
        {"AdvDataRetention", window->AdvDataRetention},
        {"AdvAutoSmtp", window->AdvAutoSmtp ? 1 : 0},
    };
    QCOMPARE(fields.at(key), expected);
    QCOMPARE(world.Notices.size(), told ? 1 : 0);
    if (told) {
        // The notice opens with a fixed text and names the key whose value was rejected.
        QVERIFY(world.Notices[0].startsWith("Some settings could not be read"));
        QVERIFY2(world.Notices[0].contains(key + ": the stored value"), qPrintable(world.Notices[0]));
    }
}

void TMainWindowTest::failingSaveRollsBack()
{
    Store("GenRescanFreq", 30);
    Store("AdvMailServer", "old.example.net");
    auto window = NewWindow();
    window->GenRescanFreq = 60;                 // written before the failing key
    window->AdvMailServer = "new.example.net"; // the write that fails
    window->AdvMailUserName = "someone";       // written after it
    // The temporary trigger aborts any insert of AdvMailServer, so the save fails partway through.
    Database().Exec("CREATE TEMP TRIGGER FailServer BEFORE INSERT ON CONFIG WHEN NEW.NAME = 'AdvMailServer' "
                    "BEGIN SELECT RAISE(ABORT, 'disk says no'); END");
    bool raised = false;
    try {
        window->SaveSettings();
    } catch (const std::exception& e) {
        // The exception text carries the trigger's message, which shows the save failed at that
        // write.
        raised = QString(e.what()).contains("disk says no");
    }
    // Dropped before the checks, because a failing QVERIFY returns at once and would leave the
    // trigger for the next test.
    Database().Exec("DROP TRIGGER FailServer");
    QVERIFY(raised);
    // The write made before the failure was rolled back, so the old 30 remains.
    QCOMPARE(Stored("GenRescanFreq", 0).AsInt(), 30);
    QCOMPARE(Stored("AdvMailServer", "").AsText(), std::string("old.example.net"));
    // The default "none" shows the key after the failure was never written.
    QCOMPARE(Stored("AdvMailUserName", "none").AsText(), std::string("none"));
    // No transaction is left open: the next save goes through whole.
    window->SaveSettings();
    QCOMPARE(Stored("GenRescanFreq", 0).AsInt(), 60);
    QCOMPARE(Stored("AdvMailServer", "").AsText(), std::string("new.example.net"));
}

void TMainWindowTest::databaseFallbackIsTold()
{
    const std::string real = Database().FileName();
    QVERIFY(QFile::exists(QString::fromStdString(real)));
    // The test environment points XDG_DATA_HOME at its own folder, and the database lives beneath
    // it.
    QCOMPARE(QString::fromStdString(real), qEnvironmentVariable("XDG_DATA_HOME") + "/Quillon/Corvane/Corvane.DB");
    QTemporaryDir dir;
    const QString broken = dir.filePath("Corvane.DB");
    {
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 4096 bytes of 'x' are not a database, so opening this file makes Database() fall back.
        file.write(QByteArray(4096, 'x'));
    }
    OpenDatabase(broken.toStdString());
    QVERIFY(Database().IsFallback());
    // Written again in the fallback database, because init's row is in the real one.
    Store("AdvDhcpMonitor", false);
    {
        auto window = NewWindow();
        QVERIFY(QTest::qWaitFor([&] { return window->TimerArmed; }, 5000));
        QCOMPARE(world.Notices.size(), 1);
        // The single notice includes the reason the database gave for falling back.
        QVERIFY(world.Notices[0].contains(QString::fromStdString(Database().FallbackReason())));
        // A second AfterStart call adds no notice.
        window->AfterStart(); // told once only
        QCOMPARE(world.Notices.size(), 1);
    }
    // The real database is reopened so later tests use it.
    OpenDatabase(real);
    QVERIFY(!Database().IsFallback());
}

void TMainWindowTest::closeAndQuitRules_data()
{
    QTest::addColumn<bool>("minToTray");
    QTest::addColumn<bool>("startHidden");
    QTest::addColumn<bool>("trayAvailable");
    QTest::addColumn<bool>("quitCommand");
    QTest::addColumn<bool>("ends");
    // Rows: a close ends the program unless it hides to the tray (GenMinToTray or a hidden start)
    // and a notification area exists; Quit always ends it.
    QTest::newRow("plain close ends") << false << false << true << false << true;
    QTest::newRow("close hides to the tray") << true << false << true << false << false;
    QTest::newRow("close hides when started with the session") << false << true << true << false << false;
    QTest::newRow("no notification area: close ends") << true << false << false << false << true;
    QTest::newRow("quit ends despite the tray setting") << true << false << true << true << true;
    QTest::newRow("quit ends a hidden window") << false << true << true << true << true;
}

void TMainWindowTest::closeAndQuitRules()
{
    QFETCH(bool, minToTray);
    QFETCH(bool, startHidden);
    QFETCH(bool, trayAvailable);
    QFETCH(bool, quitCommand);
    QFETCH(bool, ends);
    world.TrayAvailable = trayAvailable;
    Store("GenMinToTray", minToTray);
    Store("GenIfName", std::string("no-such-adapter"));
    auto window = NewWindow({}, startHidden);
    // Counts ApplicationEnding, the signal that the program is ending.
    QSignalSpy ending(window.get(), &TfmCVNMain::ApplicationEnding);
    if (!startHidden) {
        // Windows from a hidden start stay hidden; the others are shown and waited for, so close
        // acts on a real window.
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    // A change that only a save would store.
    window->GenRescanFreq = 77;
    if (quitCommand)
        window->acQuitApp->trigger();
    else
        window->close();
    // Quitting is set exactly when the program ends, and the window is hidden in every case.
    QCOMPARE(ending.count(), ends ? 1 : 0);
    QCOMPARE(window->Quitting, ends);
    QVERIFY(!window->isVisible());
    if (!ends || quitCommand) // hiding and Quit both save at once
        QCOMPARE(Stored("GenRescanFreq", 0).AsInt(), 77);
    window.reset(); // the destructor saves in every case
    QCOMPARE(Stored("GenRescanFreq", 0).AsInt(), 77);
}

void TMainWindowTest::handOverShowsTheWindow()
{
    Store("GenIfName", std::string("no-such-adapter"));
    auto window = NewWindow({}, true); // hidden in the notification area
    QVERIFY(!window->isVisible());
    // A message of another type must not show the window.
    SendFromThread(5); // another type: read and dropped
    QVERIFY(!window->isVisible());
    SendFromThread(SingleInstance::MsgShowApp);
    // The message is handled through the event loop, so the check retries until it holds.
    QTRY_VERIFY(window->isVisible());
    QVERIFY(!window->isMinimized());
    // A visible minimised window is brought forward but keeps its state.
    window->showMinimized();
    SendFromThread(SingleInstance::MsgShowApp);
    QVERIFY(window->isVisible());
    // The window stays minimised after the hand-over.
    QVERIFY(window->windowState() & Qt::WindowMinimized);
}

void TMainWindowTest::passwordLivesInTheSecretStore()
{
    // A password an older version kept in the table moves to the secret store.
    Store("AdvMailPassword", std::string("legacy"));
    {
        auto window = NewWindow();
        QCOMPARE(window->AdvMailPassword, std::string("legacy"));
        // Saving moves the old table password into the secret store and empties the table entry.
        window->SaveSettings();
    }
    QCOMPARE(world.Secrets["AdvMailPassword"], std::string("legacy"));
    QCOMPARE(Stored("AdvMailPassword", "x").AsText(), std::string());
    {
        auto window = NewWindow();
        QCOMPARE(window->AdvMailPassword, std::string("legacy"));
        window->AdvMailPassword.clear(); // clearing it removes the secret
        window->SaveSettings();
    }
    // The empty value reaches TFakeSecrets::Write, which erases the key.
    QVERIFY(!world.Secrets.count("AdvMailPassword"));

    // Without a secret store the password lasts for the run; the user is told once.
    world.SecretsAvailable = false;
    {
        auto window = NewWindow();
        // The window reports the missing store as soon as it is created.
        QVERIFY(window->SecretStoreUnavailable());
        QVERIFY(QTest::qWaitFor([&] { return window->TimerArmed; }, 5000));
        QVERIFY(world.Notices.isEmpty()); // no password, nothing to lose
        window->AdvMailPassword = "for now";
        window->SaveSettings();
        // The second save adds no second notice.
        window->SaveSettings();
        QCOMPARE(world.Notices.size(), 1);
        QCOMPARE(window->AdvMailPassword, std::string("for now"));
        // Even without a store, the password is never written to the table.
        QCOMPARE(Stored("AdvMailPassword", "x").AsText(), std::string());
    }
    // A password from an older version that cannot be moved: told after start-up,
    // and never by a box that would hold up the end of the program.
    world.Notices.clear();
    Store("AdvMailPassword", "legacy");
    {
        auto window = NewWindow();
        QVERIFY(QTest::qWaitFor([&] { return window->TimerArmed; }, 5000));
        // The unmovable old password is reported once, after the deferred start-up.
        QCOMPARE(world.Notices.size(), 1);
    }
    world.Notices.clear();
    Store("AdvMailPassword", "legacy");
    auto window = NewWindow();
    // Quitting right away records no notice, so nothing holds up the end of the program.
    window->acQuitApp->trigger();
    QVERIFY(window->Quitting);
    QVERIFY(world.Notices.isEmpty());
}

void TMainWindowTest::endOfSession()
{
    Store("GenMinToTray", true); // closing alone would only hide
    Store("GenIfName", std::string("no-such-adapter"));
    auto window = NewWindow();
    QSignalSpy ending(window.get(), &TfmCVNMain::ApplicationEnding);
    TSessionEndWatcher watcher;
    // SIGTERM reaches the watcher, which emits EndRequested, which then calls QuitOnEndSession.
    connect(&watcher, &TSessionEndWatcher::EndRequested, window.get(), &TfmCVNMain::QuitOnEndSession);
    ::raise(SIGTERM);
    // Handling is asynchronous, so the count is retried until it reaches one.
    QTRY_COMPARE(ending.count(), 1);
    QVERIFY(window->Quitting);
    // A second request (the session manager's, say) changes nothing.
    window->QuitOnEndSession();
    QCOMPARE(ending.count(), 1);
}

int main(int argc, char** argv)
{
    // The test environment is set up before QApplication and any window exist.
    test::TGuiTestEnv env;
    QApplication app(argc, argv);
    // Closing a window must not end the application, because the tests close windows and check
    // ApplicationEnding themselves.
    app.setQuitOnLastWindowClosed(false);
    TMainWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "MainWindowTest.moc"
