// The alert at the end of a scan: what starts, in which order, the pop-up,
// the e-mail and its completion. Processes and mail go through the window's
// seams, so no test plays a sound, runs a program or sends a message.
#include "GuiTestEnv.h"
#include "base/Clock.h"
#include "base/OSUtil.h"
#include "core/Database.h"
#include "core/DeviceDict.h"
#include "core/Hash.h"
#include "gui/LazVirtualStringTree.h"
#include "gui/MainWindow.h"
#include "gui/NotifyPopup.h"
#include "gui/QtMainThreadDispatcher.h"
#include "gui/SecretStore.h"
#include "net/Formatter.h"
#include "tests/core/SmtpTestServer.h"
#include "tests/gui/SavedList.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

#include <cstdlib>

using namespace corvane;

namespace {

// Tests the main window's alert for unknown devices: which programs start and in what order, the
// pop-up, the e-mail and what its completion writes. TAlertWindow subclasses the window and
// overrides its process, mail, error-box, device-lookup, secret-store and tray hooks so that each
// of them writes to the global world record instead of acting. Each test builds a window with
// NewWindow, adds rows with AddRow (which also registers each MAC in the shared device list),
// calls AlertUnknownDevices, then checks world and the visible pop-ups. init and cleanup reset
// world, the device list, the temporary folder, the clock and PATH around every test. A recorded
// mail keeps its completion callback, so a test can finish the send later with success or failure.
struct TSentMail {
    TTaggedLines Body;
    std::string Subject;
    std::string Recipients;
    TMailSettings Settings;
    // The completion the window passed in; it is never called here, so a test calls it itself, as
    // the sender would, with the result, an error text and the tagged body.
    TSendMailDoneEvent OnDone;
};

// What the test window did, in order.
struct TWorld {
    // One entry per started process or mail, each stating how many pop-ups were visible at that
    // moment, so the order against the pop-up can be checked.
    QStringList Calls;
    // Each error box the window would have shown, as "caption|text"; with an empty caption it
    // starts with the bar.
    QStringList Errors;
    std::vector<TSentMail> Mails;
    // Makes every process start fail with "permission denied".
    bool StartFails = false;
    bool RealMail = false; // hand the e-mail to the real sender
    bool RealBoxes = false; // show the window's own error boxes
};
// Global because the window's overrides cannot reach the test object; init replaces it before each
// test, so no record carries over.
TWorld world;

// Every read reports NotFound and every write reports Ok without keeping anything, so the window
// finds no stored credential.
class TNoSecrets final : public TSecretStore {
public:
    EResult Read(const std::string&, std::string&, std::string&) override { return EResult::NotFound; }
    EResult Write(const std::string&, const std::string&, std::string&) override { return EResult::Ok; }
};

// A main-list row as the scan leaves it.
class TRow final : public TNodeObject {
public:
    // Pointing the device back at its own row lets a node the window gets from the list be matched
    // to this device again.
    explicit TRow(TfmCVNMain::TAlertDevice device) : Device(std::move(device)) { Device.Node = this; }
    TfmCVNMain::TAlertDevice Device;
};

// Counts only visible pop-ups, so one that has closed but is not yet deleted is not counted.
int OpenPopups(const QObject* owner)
{
    int count = 0;
    for (const auto* popup : owner->findChildren<TfmNotifyPopup*>())
        count += popup->isVisible() ? 1 : 0;
    return count;
}

class TAlertWindow : public TfmCVNMain {
public:
    using TfmCVNMain::TfmCVNMain;
    // Does nothing, so creating the window starts no scan.
    void StartFullScan(bool) override {}
    // No adapter is chosen: the first-run settings window would wait for a user.
    void acSettingsExecute() override {}

    // E-mail alerts on, through the user's own server.
    void MailThrough(std::string server)
    {
        AdvEnableMail = true;
        AdvAutoSmtp = false;
        AdvMailServer = std::move(server);
        AdvRecipients = "ops@example.org";
    }

    // Returns the first visible pop-up child, or nullptr when none is shown.
    TfmNotifyPopup* Popup() const
    {
        for (auto* popup : findChildren<TfmNotifyPopup*>())
            if (popup->isVisible())
                return popup;
        return nullptr;
    }

protected:
    // Reports no tray whatever the desktop offers.
    bool IsTrayAvailable() const override { return false; }
    std::unique_ptr<TSecretStore> NewSecretStore() override { return std::make_unique<TNoSecrets>(); }
    void ShowNotice(const QString&) override {}
    // Only TRow nodes yield a device; any other node gives nullopt, and the window then has no
    // device for it.
    std::optional<TAlertDevice> AlertDeviceOf(TNodeObject* node) const override
    {
        if (const auto* row = dynamic_cast<const TRow*>(node))
            return row->Device;
        return std::nullopt;
    }
    // Records the file name, the arguments joined by spaces and the visible pop-ups; a program
    // with no arguments leaves two spaces, as in "start prog  popups=0".
    bool StartDetachedProcess(const QString& program, const QStringList& arguments, QString& error) override
    {
        world.Calls << QStringLiteral("start %1 %2 popups=%3")
                           .arg(QFileInfo(program).fileName(), arguments.join(' '))
                           .arg(OpenPopups(this));
        if (world.StartFails)
            error = QStringLiteral("permission denied");
        return !world.StartFails;
    }
    // With RealMail the base sender does the work; otherwise the call is recorded and the mail is
    // kept with its completion, which stays uncalled until a test calls it.
    void SendAlertMail(const TTaggedLines& body, const std::string& subject, const std::string& recipients,
                       const TMailSettings& settings, TSendMailDoneEvent onDone) override
    {
        if (world.RealMail)
            return TfmCVNMain::SendAlertMail(body, subject, recipients, settings, std::move(onDone));
        world.Calls << QStringLiteral("mail popups=%1").arg(OpenPopups(this));
        world.Mails.push_back({body, subject, recipients, settings, std::move(onDone)});
    }
    // Without RealBoxes no box opens; the caption and text are kept joined by a bar.
    void ShowAlertError(const QString& text, const QString& caption) override
    {
        if (world.RealBoxes)
            return TfmCVNMain::ShowAlertError(text, caption);
        world.Errors << caption + "|" + text;
    }
};

// Window frames differ by platform: centred means within a frame's width.
bool Near(QPoint a, QPoint b)
{
    // For example, centres (100,100) and (110,105) differ by (10,5), a Manhattan length of 15,
    // which counts as near.
    return (a - b).manhattanLength() <= 16;
}

// Digits only, so that a MAC shown without separators looks like a number.
THWAddr Mac(std::uint8_t last)
{
    // Mac(3) is shown as 00:12:34:56:78:03 with colons, or as 001234567803 without separators.
    return THWAddr{{0x00, 0x12, 0x34, 0x56, 0x78, last}};
}

TIPAddr Ip(const char* text)
{
    return StrToIPAddr(text);
}

} // namespace

// QtTest runs init before each slot and cleanup after it; the slots with the _data suffix supply
// the rows of the slot of the same name.
class TAlertsTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void onlyKnownDevicesChangeNothing();
    void soundProgramPopupMailInOrder();
    void popupListsEachMacOnceWithTheLaterAddress();
    void missingFilesStartNothing_data();
    void missingFilesStartNothing();
    void programStartFailureIsShownAndAlertGoesOn();
    void mailConditions_data();
    void mailConditions();
    void emailOncePolicy_data();
    void emailOncePolicy();
    void completionMarksExactlyTheTaggedDevices_data();
    void completionMarksExactlyTheTaggedDevices();
    void relayFromEnvironment();
    void newAlertClosesOlderPopupQuietly();
    void mailThroughLocalServerMarksTheDevice();
    void closingPopupBringsWindowUpAndSelectsFirstUnknown();
    void mailErrorBoxGoesAboveThePopup_data();
    void mailErrorBoxGoesAboveThePopup();

private:
    std::unique_ptr<TAlertWindow> NewWindow();
    void AddRow(TAlertWindow& window, std::uint8_t mac, const char* ip, std::string name = {}, bool known = false);
    // A fresh temporary folder for each test; it holds the player, the sound file and the
    // databases.
    std::unique_ptr<QTemporaryDir> Files_;
    // Holds the time fixed for the whole test, so times written into the alert are known.
    std::unique_ptr<TFixedClock> Clock_;
    // PATH as it was before init put the player folder in front, restored in cleanup.
    QByteArray OldPath_;
};

void TAlertsTest::init()
{
    world = TWorld();
    // Empties the shared device list, so no Known or Emailed mark survives from an earlier test.
    ReleaseDeviceList();
    Files_ = std::make_unique<QTemporaryDir>();
    Clock_ = std::make_unique<TFixedClock>(EncodeDateTime(2026, 3, 14, 9, 26, 53));
    // Reset each time because popupListsEachMacOnceWithTheLaterAddress changes this shared
    // formatter setting.
    Formatter().MacFormat = 2;
    // A stand-in player found first on the PATH (the window's seam never runs it).
    const QString bin = Files_->path() + "/bin";
    QDir().mkpath(bin);
    QFile player(bin + "/pw-play");
    // If the file cannot be created the test stops here, before PATH is changed.
    QVERIFY(player.open(QIODevice::WriteOnly));
    player.write("#!/bin/sh\n");
    player.close();
    // Owner read and execute, so a PATH lookup finds it as a program.
    player.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    OldPath_ = qgetenv("PATH");
    // Put in front, so this player is found before any other of the same name.
    qputenv("PATH", bin.toLocal8Bit() + ":" + OldPath_);
}

void TAlertsTest::cleanup()
{
    // PATH goes back first, so a later test's init saves the real value again.
    qputenv("PATH", OldPath_);
    Clock_.reset();
    ReleaseDeviceList();
}

std::unique_ptr<TAlertWindow> TAlertsTest::NewWindow()
{
    // The window loads its settings: colons, and no DHCP listener (it would go on the network).
    Database().WriteValue("ViewMACSeparator", 2);
    Database().WriteValue("AdvDhcpMonitor", false);
    // The window loads its settings while it is created, so the alert settings are cleared after
    // that; each test then turns on only what it checks.
    auto window = TfmCVNMain::Create<TAlertWindow>({});
    window->AlertRelay = {};
    window->AdvEnableMail = false;
    window->GenSoundAlert.clear();
    window->GenExecCommand.clear();
    return window;
}

void TAlertsTest::AddRow(TAlertWindow& window, std::uint8_t mac, const char* ip, std::string name, bool known)
{
    // A repeated MAC reuses the same entry, so two rows with one MAC share a single device item
    // and its marks.
    DeviceList().GetOrAdd(Mac(mac)).Known = known;
    // The device's node starts as nullptr; the TRow constructor sets it to the row.
    window.stMainView->AddNode(new TRow({nullptr, Mac(mac), Ip(ip), std::move(name)}));
}

void TAlertsTest::onlyKnownDevicesChangeNothing()
{
    auto window = NewWindow();
    window->GenExecCommand = QCoreApplication::applicationFilePath().toStdString();
    window->MailThrough("127.0.0.1:2525");
    // An empty list starts nothing and sends nothing.
    window->AlertUnknownDevices(); // an empty list
    QVERIFY(world.Calls.isEmpty());

    AddRow(*window, 1, "10.0.0.1");
    window->AlertUnknownDevices();
    QCOMPARE(OpenPopups(window.get()), 1);
    world.Calls.clear();
    world.Mails.clear();
    // Device 1 is now known too, so every row in the list is known and the next alert has nothing
    // to report.
    DeviceList().GetOrAdd(Mac(1)).Known = true;
    AddRow(*window, 2, "10.0.0.2", {}, true);
    window->AlertUnknownDevices();
    QVERIFY(world.Calls.isEmpty());
    QVERIFY(world.Mails.empty());
    QCOMPARE(OpenPopups(window.get()), 1); // the earlier pop-up stays
}

void TAlertsTest::soundProgramPopupMailInOrder()
{
    auto window = NewWindow();
    const QString sound = Files_->path() + "/ding.wav";
    // An empty file is enough; only a missing sound file or a folder starts nothing.
    QFile(sound).open(QIODevice::WriteOnly);
    window->GenSoundAlert = sound.toStdString();
    window->GenExecCommand = QCoreApplication::applicationFilePath().toStdString();
    window->MailThrough("127.0.0.1:2525");
    window->AdvMailSender = "corvane@example.org";
    window->AdvMailUserName = "watch";
    window->AdvMailPassword = "pw";
    window->AdvMailConnection = 2;
    // The tab inside the name has to come out of the e-mail line, whose fields are split on tabs.
    AddRow(*window, 1, "10.0.0.7", "printer\tfloor 2");
    AddRow(*window, 2, "10.0.0.3", {}, true);
    AddRow(*window, 3, "10.0.0.9");

    window->AlertUnknownDevices();

    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    // The sound (played by the player found on PATH) and the program start before the pop-up
    // opens; the mail goes only once the pop-up shows.
    QCOMPARE(world.Calls, QStringList({"start pw-play " + sound + " popups=0", "start " + program + "  popups=0",
                                       "mail popups=1"}));
    TfmNotifyPopup* popup = window->Popup();
    QVERIFY(popup);
    // Two, because row 2 is known and left out of the pop-up and the mail.
    QCOMPARE(popup->lbTitle->text(), QStringLiteral("Corvane has found 2 unrecognised devices!"));
    QCOMPARE(popup->stMainView->GetRowsText(false, -1),
             QStringList({"10.0.0.7\t00:12:34:56:78:01", "10.0.0.9\t00:12:34:56:78:03"}));
    QVERIFY(popup->testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(popup->windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(!popup->CancelButton->isVisible());
    QVERIFY(popup->OKButton->isVisible());

    QCOMPARE(world.Mails.size(), std::size_t{1});
    const TSentMail& mail = world.Mails[0];
    QCOMPARE(QString::fromStdString(mail.Subject),
             "[" + QString::fromStdString(OSServices().GetComputerName()) + "] Corvane has found 2 unrecognised devices!");
    QCOMPARE(mail.Recipients, std::string("ops@example.org"));
    QCOMPARE(mail.Settings.Server, std::string("127.0.0.1:2525"));
    QCOMPARE(mail.Settings.Sender, std::string("corvane@example.org"));
    QCOMPARE(mail.Settings.UserName, std::string("watch"));
    QCOMPARE(mail.Settings.Password, std::string("pw"));
    QCOMPARE(int(mail.Settings.ConnType), 2);
    QCOMPARE(mail.Body.size(), std::size_t{2});
    const QStringList first = QString::fromStdString(mail.Body[0].Text).split('\t');
    QCOMPARE(first.size(), 4);
    QCOMPARE(first[0], QStringLiteral("10.0.0.7"));
    QCOMPARE(first[1], QStringLiteral("00:12:34:56:78:01"));
    QVERIFY2(first[2].contains("09:26:53"), qPrintable(first[2])); // the fixed clock's time
    QCOMPARE(first[3], QStringLiteral("printer floor 2"));       // a name never splits the line
    // Each line is tagged with its device's MAC, which is how the completion finds the devices to
    // mark.
    QCOMPARE(mail.Body[0].Tag, DeviceTagHash(Mac(1)));
    QCOMPARE(mail.Body[1].Tag, DeviceTagHash(Mac(3)));
}

void TAlertsTest::popupListsEachMacOnceWithTheLaterAddress()
{
    auto window = NewWindow();
    window->MailThrough("127.0.0.1:2525");
    window->AdvEmailOnce = true;
    AddRow(*window, 5, "10.0.0.5");
    // The same MAC again with a later address: the pop-up keeps one line for it, with this
    // address.
    AddRow(*window, 5, "10.0.0.6");
    DeviceList().GetOrAdd(Mac(6)).Emailed = true;
    // Already e-mailed, so it is in the pop-up but not in the e-mail.
    AddRow(*window, 6, "10.0.0.8");
    Formatter().MacFormat = 0; // MACs without separators: digits only
    window->AlertUnknownDevices();

    TfmNotifyPopup* popup = window->Popup();
    QVERIFY(popup);
    // The title counts the three unknown rows, while the list below shows two lines.
    QCOMPARE(popup->lbTitle->text(), QStringLiteral("Corvane has found 3 unrecognised devices!"));
    QCOMPARE(popup->stMainView->GetRowsText(false, -1),
             QStringList({"10.0.0.6\t001234567805", "10.0.0.8\t001234567806"}));
    // Exported as text all the same, not as numbers.
    const QByteArray json = test::SavedList(*popup->stMainView, Files_->filePath("popup.json"));
    QVERIFY2(json.contains("\"001234567805\""), json.constData());
    // The e-mail counts its own lines: both rows of the shared MAC, not the e-mailed device.
    QCOMPARE(world.Mails.size(), std::size_t{1});
    QVERIFY(QString::fromStdString(world.Mails[0].Subject).endsWith("Corvane has found 2 unrecognised devices!"));
    QCOMPARE(world.Mails[0].Body.size(), std::size_t{2});
    // Both lines come from MAC 5, so they carry the same tag.
    QCOMPARE(world.Mails[0].Body[0].Tag, world.Mails[0].Body[1].Tag);
}

void TAlertsTest::missingFilesStartNothing_data()
{
    QTest::addColumn<QString>("sound");
    QTest::addColumn<QString>("program");
    // Empty paths, paths that do not exist, and folders in place of files: none starts a process
    // or reports an error, and the pop-up still opens.
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("missing") << "/nonexistent/ding.wav" << "/nonexistent/alert.sh";
    QTest::newRow("folders") << "/tmp" << "/tmp";
}

void TAlertsTest::missingFilesStartNothing()
{
    QFETCH(QString, sound);
    QFETCH(QString, program);
    auto window = NewWindow();
    window->GenSoundAlert = sound.toStdString();
    window->GenExecCommand = program.toStdString();
    AddRow(*window, 1, "10.0.0.1");
    window->AlertUnknownDevices();
    QVERIFY(world.Calls.isEmpty());
    QVERIFY(world.Errors.isEmpty());
    QCOMPARE(OpenPopups(window.get()), 1);
}

void TAlertsTest::programStartFailureIsShownAndAlertGoesOn()
{
    auto window = NewWindow();
    const QString program = QCoreApplication::applicationFilePath();
    window->GenExecCommand = program.toStdString();
    world.StartFails = true;
    AddRow(*window, 1, "10.0.0.1");
    window->AlertUnknownDevices();
    // The box shows the program path, a blank line and the error the start reported.
    QCOMPARE(world.Errors, QStringList({"Corvane|" + program + "\n\npermission denied"}));
    QCOMPARE(OpenPopups(window.get()), 1);
}

void TAlertsTest::mailConditions_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("recipients");
    QTest::addColumn<bool>("autoSmtp");
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("sent");
    // An e-mail goes only when mail is on, there are recipients, and there is either the user's
    // own server or automatic settings with a relay.
    QTest::newRow("mail off") << false << "ops@example.org" << false << "127.0.0.1" << false;
    QTest::newRow("no recipients") << true << "" << false << "127.0.0.1" << false;
    QTest::newRow("no server, no relay") << true << "ops@example.org" << false << "" << false;
    QTest::newRow("own server") << true << "ops@example.org" << false << "127.0.0.1" << true;
    QTest::newRow("relay, no server needed") << true << "ops@example.org" << true << "" << true;
}

void TAlertsTest::mailConditions()
{
    QFETCH(bool, enabled);
    QFETCH(QString, recipients);
    QFETCH(bool, autoSmtp);
    QFETCH(QString, server);
    QFETCH(bool, sent);
    auto window = NewWindow();
    window->AlertRelay = {"relay.example.org:587", "relayuser", "relaykey", "noreply@example.org"};
    window->AdvEnableMail = enabled;
    window->AdvRecipients = recipients.toStdString();
    window->AdvAutoSmtp = autoSmtp;
    window->AdvMailServer = server.toStdString();
    AddRow(*window, 1, "10.0.0.1");
    window->AlertUnknownDevices();
    // Lets any queued work run before the mails are counted.
    QCoreApplication::processEvents();
    QCOMPARE(world.Mails.size(), std::size_t{sent ? 1u : 0u});
    QVERIFY(world.Errors.isEmpty()); // no e-mail is never a message
    QCOMPARE(OpenPopups(window.get()), 1);
}

void TAlertsTest::emailOncePolicy_data()
{
    QTest::addColumn<bool>("emailOnce");
    QTest::addColumn<QList<bool>>("emailed");
    QTest::addColumn<int>("lines");
    // With the once policy, devices already e-mailed are left out, and when none is left no e-mail
    // is sent; without it every device is sent again.
    QTest::newRow("once, none e-mailed") << true << QList<bool>{false, false} << 2;
    QTest::newRow("once, one e-mailed") << true << QList<bool>{true, false} << 1;
    QTest::newRow("once, all e-mailed: no e-mail") << true << QList<bool>{true, true} << 0;
    QTest::newRow("every time") << false << QList<bool>{true, true} << 2;
}

void TAlertsTest::emailOncePolicy()
{
    QFETCH(bool, emailOnce);
    QFETCH(QList<bool>, emailed);
    QFETCH(int, lines);
    auto window = NewWindow();
    window->MailThrough("127.0.0.1");
    window->AdvEmailOnce = emailOnce;
    for (int i = 0; i < emailed.size(); ++i) {
        // All rows share one address; only the MACs differ.
        AddRow(*window, std::uint8_t(i + 1), "10.0.0.1");
        DeviceList().GetOrAdd(Mac(std::uint8_t(i + 1))).Emailed = emailed[i];
    }
    window->AlertUnknownDevices();
    QCOMPARE(OpenPopups(window.get()), 1); // the pop-up comes either way
    if (lines == 0) {
        QVERIFY(world.Mails.empty());
        return;
    }
    QCOMPARE(world.Mails.size(), std::size_t{1});
    QCOMPARE(int(world.Mails[0].Body.size()), lines);
}

void TAlertsTest::completionMarksExactlyTheTaggedDevices_data()
{
    QTest::addColumn<bool>("success");
    QTest::addColumn<bool>("emailOnce");
    QTest::addColumn<bool>("marked");
    QTest::newRow("sent, once") << true << true << true;
    QTest::newRow("sent, every time") << true << false << false;
    QTest::newRow("failed") << false << true << false;
}

void TAlertsTest::completionMarksExactlyTheTaggedDevices()
{
    QFETCH(bool, success);
    QFETCH(bool, emailOnce);
    QFETCH(bool, marked);
    // A database in the temporary folder, so the marks are written and can be read back below.
    OpenDatabase((Files_->path() + "/alerts.db").toStdString());
    auto window = NewWindow();
    window->MailThrough("127.0.0.1");
    // The policy at alert time leaves device 4 out, so the body has lines for 1 and 2 only.
    window->AdvEmailOnce = true;
    AddRow(*window, 1, "10.0.0.1");
    AddRow(*window, 2, "10.0.0.2");
    AddRow(*window, 4, "10.0.0.4"); // outside the e-mail: already e-mailed
    DeviceList().GetOrAdd(Mac(4)).Emailed = true;
    DeviceList().GetOrAdd(Mac(3)); // in the store, not in the list
    window->AlertUnknownDevices();
    QCOMPARE(world.Mails.size(), std::size_t{1});
    QCOMPARE(world.Mails[0].Body.size(), std::size_t{2});

    // Device 2 is approved while the message is on its way.
    DeviceList().GetOrAdd(Mac(2)).Known = true;
    window->AdvEmailOnce = emailOnce; // the value at completion counts
    // Success comes with an empty error text; failure with "connection refused", which the error
    // box then shows.
    world.Mails[0].OnDone(success, success ? "" : "connection refused", world.Mails[0].Body);

    if (!success)
        QCOMPARE(world.Errors, QStringList({"|E-mail sending failed\n\nconnection refused"}));
    else
        QVERIFY(world.Errors.isEmpty());
    // What the database holds now.
    ReleaseDeviceList();
    // Reloading shows what was written to the database, not what is held in memory.
    DeviceList().LoadFromDatabase();
    const TDeviceItem* first = DeviceList().TryGetValue(Mac(1));
    // Device 1 is marked only when the send succeeded and the once policy is on at completion.
    QCOMPARE(first != nullptr && first->Emailed, marked);
    const TDeviceItem* approved = DeviceList().TryGetValue(Mac(2));
    // Device 2 became known before completion and is never marked, although its line was in the
    // e-mail.
    QVERIFY(approved == nullptr || !approved->Emailed);
    // Device 3 was in memory only and had no line, so completion writes nothing for it.
    QVERIFY(!DeviceList().ContainsKey(Mac(3)));
    // The window goes before the database it writes to.
    window.reset();
    ReleaseDatabase();
}

void TAlertsTest::relayFromEnvironment()
{
    // Cleared first, so variables set outside the test change nothing.
    for (const char* name : {"CORVANE_RELAY_HOST", "CORVANE_RELAY_USER", "CORVANE_RELAY_KEY", "CORVANE_RELAY_SENDER"})
        qunsetenv(name);
    qputenv("CORVANE_RELAY_HOST", "relay.example.org:587");
    qputenv("CORVANE_RELAY_USER", "relayuser");
    QVERIFY(!TfmCVNMain::TAlertRelay::FromEnvironment().Available()); // no key

    // Without a relay automatic settings count as off: no server, no e-mail
    // and no message; with the user's own server the e-mail goes there.
    auto window = NewWindow();
    window->AlertRelay = TfmCVNMain::TAlertRelay::FromEnvironment();
    window->AdvEnableMail = true;
    window->AdvAutoSmtp = true;
    window->AdvMailServer.clear();
    window->AdvRecipients = "ops@example.org";
    AddRow(*window, 1, "10.0.0.1");
    window->AlertUnknownDevices();
    // Gives any deferred send or error box time to appear before checking that none did.
    QTest::qWait(50);
    QVERIFY(world.Errors.isEmpty());
    QVERIFY(world.Mails.empty());
    window->AdvMailServer = "127.0.0.1:2525";
    window->AlertUnknownDevices();
    QCOMPARE(world.Mails.size(), std::size_t{1});
    QCOMPARE(world.Mails[0].Settings.Server, std::string("127.0.0.1:2525"));
    world.Mails.clear();

    qputenv("CORVANE_RELAY_KEY", "s3cret-key");
    qputenv("CORVANE_RELAY_SENDER", "noreply@example.org");
    // With the key and the sender the relay is available; with automatic settings it is used in
    // place of the user's own server and connects with StartTLS.
    window->AlertRelay = TfmCVNMain::TAlertRelay::FromEnvironment();
    window->AlertUnknownDevices();
    QCOMPARE(world.Mails.size(), std::size_t{1});
    const TMailSettings& relay = world.Mails[0].Settings;
    QCOMPARE(relay.Server, std::string("relay.example.org:587"));
    QCOMPARE(relay.UserName, std::string("relayuser"));
    QCOMPARE(relay.Password, std::string("s3cret-key"));
    QCOMPARE(relay.Sender, std::string("noreply@example.org"));
    QCOMPARE(int(relay.ConnType), int(EMailConnection::StartTLS));
    for (const char* name : {"CORVANE_RELAY_HOST", "CORVANE_RELAY_USER", "CORVANE_RELAY_KEY", "CORVANE_RELAY_SENDER"})
        qunsetenv(name);
}

void TAlertsTest::newAlertClosesOlderPopupQuietly()
{
    auto window = NewWindow();
    // Hidden, so it can be checked that closing the older pop-up does not show the window.
    window->hide();
    AddRow(*window, 1, "10.0.0.1");
    window->AlertUnknownDevices();
    QPointer<TfmNotifyPopup> older = window->Popup();
    QVERIFY(older);
    AddRow(*window, 2, "10.0.0.2");
    window->AlertUnknownDevices();
    // The pop-up deletes itself on close, so the guarded pointer turns null once it is gone.
    QTRY_VERIFY(older.isNull()); // released
    QCOMPARE(OpenPopups(window.get()), 1);
    // The new pop-up lists both unknown devices, the earlier one and the new one.
    QCOMPARE(window->Popup()->Devices.size(), std::size_t{2});
    QCoreApplication::processEvents();
    QVERIFY(!window->isVisible()); // the older one's close did not bring the window up
}

void TAlertsTest::closingPopupBringsWindowUpAndSelectsFirstUnknown()
{
    auto window = NewWindow();
    window->showMinimized(); // the pop-up is centred on the screen
    AddRow(*window, 1, "10.0.0.1", {}, true);
    AddRow(*window, 2, "10.0.0.2");
    AddRow(*window, 3, "10.0.0.3");
    window->AlertUnknownDevices();
    QPointer<TfmNotifyPopup> popup = window->Popup();
    QVERIFY(popup);
    if (QScreen* screen = window->screen())
        QVERIFY(Near(popup->frameGeometry().center(), screen->availableGeometry().center()));
    // The pop-up is created at a fixed size.
    QCOMPARE(popup->size(), QSize(479, 241));

    // OK closes the pop-up; the window is then restored and the first unknown row selected, here
    // row 2, since row 1 is known.
    QTest::mouseClick(popup->OKButton, Qt::LeftButton);
    QTRY_VERIFY(popup.isNull());
    QVERIFY(window->isVisible());
    QVERIFY(!window->isMinimized());
    QTRY_VERIFY(window->stMainView->FirstSelected() != nullptr);
    const auto* selected = dynamic_cast<const TRow*>(window->stMainView->FirstSelected());
    QVERIFY(selected);
    QCOMPARE(selected->Device.MAC, Mac(2));
    QCOMPARE(window->stMainView->SelectedCount(), 1);

    // Shown now: the next pop-up is centred over the window.
    window->AlertUnknownDevices();
    QVERIFY(window->Popup());
    QVERIFY(Near(window->Popup()->frameGeometry().center(), window->frameGeometry().center()));
}

void TAlertsTest::mailErrorBoxGoesAboveThePopup_data()
{
    QTest::addColumn<bool>("newerAlert");
    QTest::newRow("answered") << false;
    // The newer alert frees the pop-up, and the box with it, while the box is open.
    QTest::newRow("a newer alert replaces the pop-up meanwhile") << true;
}

void TAlertsTest::mailErrorBoxGoesAboveThePopup()
{
    QFETCH(bool, newerAlert);
    auto window = NewWindow();
    window->MailThrough("127.0.0.1:2525");
    AddRow(*window, 1, "10.0.0.1");
    window->AlertUnknownDevices();
    QPointer<TfmNotifyPopup> popup = window->Popup();
    QVERIFY(popup);
    QVERIFY(QTest::qWaitForWindowExposed(popup));
    QCOMPARE(world.Mails.size(), std::size_t{1});

    world.RealBoxes = true;
    QString text;
    bool above = false;
    // Runs inside the event loop of the box that the failed completion opens; it records the box's
    // text, parent and stay-on-top flag, then closes it either with OK or with a newer alert.
    QTimer::singleShot(0, window.get(), [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        text = box->text();
        above = box->isVisible() && box->parentWidget() == popup.data() &&
                (box->windowFlags() & Qt::WindowStaysOnTopHint);
        if (newerAlert)
            window->AlertUnknownDevices();
        else
            box->button(QMessageBox::Ok)->click();
    });
    // Returns once the box is gone.
    world.Mails[0].OnDone(false, "connection refused", world.Mails[0].Body);
    QCOMPARE(text, QStringLiteral("E-mail sending failed\n\nconnection refused"));
    QVERIFY(above);
    // No modal box is left, whichever way it was closed.
    QVERIFY(QApplication::activeModalWidget() == nullptr);

    if (newerAlert) {
        // The newer alert replaced the pop-up, and the box that belonged to it went with it.
        QTRY_VERIFY(popup.isNull());
        QVERIFY(window->Popup());
        return;
    }
    // Nothing holds the pop-up any more: its OK closes it.
    QVERIFY(popup);
    QTest::mouseClick(popup->OKButton, Qt::LeftButton);
    QTRY_VERIFY(popup.isNull());
}

void TAlertsTest::mailThroughLocalServerMarksTheDevice()
{
    // A local SMTP server without TLS; RealMail sends the alert through the window's own sender to
    // it.
    test::TSmtpTestServer server(test::TSmtpTestServer::ETls::None);
    OpenDatabase((Files_->path() + "/mail.db").toStdString());
    world.RealMail = true;
    auto window = NewWindow();
    window->MailThrough(server.Address());
    // Once on, so a successful send marks both devices.
    window->AdvEmailOnce = true;
    window->AdvMailSender = "corvane@example.org";
    window->AdvMailConnection = 0;
    AddRow(*window, 1, "10.0.0.1", "nas");
    AddRow(*window, 2, "10.0.0.2");
    window->AlertUnknownDevices();

    // Up to 20 seconds for the real send to finish and for its completion to mark both devices.
    QTRY_VERIFY_WITH_TIMEOUT(DeviceList().GetOrAdd(Mac(1)).Emailed && DeviceList().GetOrAdd(Mac(2)).Emailed, 20000);
    QVERIFY(world.Errors.isEmpty());
    const auto messages = server.Events("message");
    QCOMPARE(messages.size(), std::size_t{1});
    const QString body = QString::fromStdString(messages[0]["body"].get<std::string>());
    // Each line begins with the address and the MAC, separated by tabs.
    QVERIFY2(body.contains("10.0.0.1\t00:12:34:56:78:01\t"), qPrintable(body));
    QVERIFY2(body.contains("10.0.0.2\t00:12:34:56:78:02\t"), qPrintable(body));
    QVERIFY(QString::fromStdString(messages[0]["subject"].get<std::string>())
                .endsWith("Corvane has found 2 unrecognised devices!"));

    // Both are e-mailed now: the next alert still shows them but sends nothing.
    window->AlertUnknownDevices();
    QCOMPARE(OpenPopups(window.get()), 1);
    // Gives a send time to reach the server; the message count must still be one.
    QTest::qWait(200);
    QCOMPARE(server.Events("message").size(), std::size_t{1});
    window.reset();
    ReleaseDatabase();
}

CORVANE_GUI_TEST_MAIN(TAlertsTest)

#include "AlertsTest.moc"
