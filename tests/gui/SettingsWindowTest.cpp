// The settings window, its prefix dialog and the main window's settings command.
#include "GuiTestEnv.h"
#include "base/Language.h"
#include "core/AutoRun.h"
#include "core/Database.h"
#include "core/DeviceDict.h"
#include "core/OnlineUpdate.h"
#include "core/PartialList.h"
#include "gui/CheckGroup.h"
#include "gui/FileNameEdit.h"
#include "gui/MainWindow.h"
#include "gui/PartialInput.h"
#include "gui/QtMainThreadDispatcher.h"
#include "gui/SecretStore.h"
#include "gui/SettingsWindow.h"
#include "gui/UpDownEdit.h"
#include "net/Formatter.h"
#include "net/IfList.h"
#include "tests/core/SmtpTestServer.h"


#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <arpa/inet.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>

using namespace corvane;

namespace {

// ---- message boxes and modal windows, handled without blocking ------------------

struct TBox {
    // The box's icon, so a test can tell an information box from an error.
    QMessageBox::Icon Icon;
    QString Text;
    // How many buttons the box had; the tests expect boxes with a single button.
    int Buttons;
};

// Records every message box that appears and closes it with its button.
class TBoxCatcher {
public:
    // Polls every 5 ms from the event loop, so it also fires inside a box's own modal loop; that
    // is how boxes are answered without blocking the code that opened them.
    TBoxCatcher()
    {
        QObject::connect(&Timer_, &QTimer::timeout, [this] { Poll(); });
        Timer_.start(5);
    }
    // Every box caught while this object lives, in the order they appeared.
    QList<TBox> Boxes;
    QStringList Texts() const
    {
        QStringList texts;
        for (const TBox& box : Boxes)
            texts << box.Text;
        return texts;
    }

private:
    // Scans all top-level widgets for visible message boxes and answers each with done(Ok), which
    // ends its exec loop and returns to whatever opened it.
    void Poll()
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            // The "caught" property marks a box already recorded, so a box still visible on the
            // next tick is not counted twice.
            if (!box || !box->isVisible() || box->property("caught").toBool())
                continue;
            box->setProperty("caught", true);
            Boxes << TBox{box->icon(), box->text(), static_cast<int>(box->buttons().size())};
            box->done(QMessageBox::Ok);
        }
    }
    // A member, so polling stops when the catcher is destroyed; the catcher's scope bounds which
    // boxes are caught.
    QTimer Timer_;
};

// Runs `fn` once on the first visible window of type T, from the event loop
// (so also inside the window's own modal loop).
template <class T>
class TWhenShown {
public:
    // Polls every 5 ms, also from inside modal loops, for the first visible top-level window of
    // type T and hands it to the function once.
    explicit TWhenShown(std::function<void(T&)> fn) : Fn_(std::move(fn))
    {
        QObject::connect(&Timer_, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* window = qobject_cast<T*>(w); window && window->isVisible()) {
                    // Stopped before the function runs: the function may click a button that opens
                    // a nested modal loop, and a live timer would then run it a second time on the
                    // same still-visible window.
                    Timer_.stop();
                    Ran = true;
                    Fn_(*window);
                    return;
                }
        });
        Timer_.start(5);
    }
    // Stays false if no such window was shown, so the test can check that the window appeared at
    // all.
    bool Ran = false;

private:
    std::function<void(T&)> Fn_;
    QTimer Timer_;
};

// ---- the main window, without its platform -------------------------------------------

std::map<std::string, std::string> secrets;

class TMemorySecrets final : public TSecretStore {
public:
    // NotFound when the key was never written, leaving value untouched; the error-text parameter
    // is never filled.
    EResult Read(const std::string& key, std::string& value, std::string&) override
    {
        const auto it = secrets.find(key);
        if (it == secrets.end())
            return EResult::NotFound;
        value = it->second;
        return EResult::Ok;
    }
    // Overwrites any earlier value for the key and never fails.
    EResult Write(const std::string& key, const std::string& value, std::string&) override
    {
        secrets[key] = value;
        return EResult::Ok;
    }
};

// The main window with its platform parts replaced: scans never start, a tray is always reported,
// secrets go to the in-memory map and notices are dropped.
class TTestMainWindow : public TfmCVNMain {
public:
    using TfmCVNMain::TfmCVNMain;
    void StartFullScan(bool) override {}

protected:
    bool IsTrayAvailable() const override { return true; }
    std::unique_ptr<TSecretStore> NewSecretStore() override { return std::make_unique<TMemorySecrets>(); }
    void ShowNotice(const QString&) override {}
};

// An approved prefix with two stored devices: one it matches, one it does not.
struct TPrefixedDevices {
    // Approves the prefix 00-1B-2C; Matching (00-1B-2C-01-02-03) starts with it, while Other
    // (00-1B-2D-...) differs in the third octet. Both are marked unknown with their own comment,
    // so a test sees whether the prefix was applied.
    TPrefixedDevices()
    {
        TPartialItem item;
        item.Prefix = {0x00, 0x1B, 0x2C};
        item.Comment = "Office printers";
        Prefix = &PartialList().AddPartial(item);
        for (TDeviceItem* device : {&Matching, &Other}) {
            device->Known = false;
            device->Info = "my own comment";
        }
    }
    // Removes the prefix and both devices from the shared lists, so later tests start without
    // them.
    ~TPrefixedDevices()
    {
        PartialList().RemovePartial(*Prefix);
        DeviceList().Remove(Matching.HWAddr);
        DeviceList().Remove(Other.HWAddr);
    }
    // The rows the database holds now.
    static TDeviceDict Stored()
    {
        TDeviceDict stored;
        stored.LoadFromDatabase();
        return stored;
    }
    const TPartialItem* Prefix;
    // Default member initializers run before the constructor body, so the body can already set
    // both devices.
    TDeviceItem& Matching = DeviceList().GetOrAdd(StrToMAC("00-1B-2C-01-02-03"));
    TDeviceItem& Other = DeviceList().GetOrAdd(StrToMAC("00-1B-2D-01-02-03"));
};

// Creates the test main window from an emptied configuration; an empty adapter name makes this a
// first run.
std::unique_ptr<TTestMainWindow> NewMainWindow(const std::string& ifName)
{
    Database().Exec("DELETE FROM CONFIG");
    Database().WriteValue("AdvDhcpMonitor", false); // keeps the window off the network
    Database().WriteValue("GenIfName", ifName);
    auto window = TfmCVNMain::Create<TTestMainWindow>({});
    // The deferred start-up step runs first (it opens the settings window on a first run).
    if (!ifName.empty())
        (void)QTest::qWaitFor([&] { return window->TimerArmed; }, 5000);
    return window;
}

// ---- the settings window on its own -------------------------------------------------------

// A shown window with an adapter chosen before, so that only the check under test can refuse OK.
std::unique_ptr<TfmSettings> NewSettings(bool trayAvailable = true, const std::string& ifName = "eth0")
{
    // No adapter list is passed, so nothing can be selected and only the remembered name can
    // satisfy the adapter check; an empty name makes that check refuse OK.
    auto window = std::make_unique<TfmSettings>(nullptr, trayAvailable);
    window->SetAdapters(ifName, nullptr);
    // A relay is set up, so "Use automatic settings" can be chosen; the tests
    // that send set their own.
    window->SetRelay(TMailSettings{"127.0.0.1:1", "noreply@example.test", "relay", "key", 1, {}});
    window->show();
    return window;
}

// Presses OK; true when the window accepted (and so closed).
bool PressOK(TfmSettings& window)
{
    // The result is reset first, so an Accepted left by an earlier press cannot count; success
    // needs both the accepted result and the window hidden.
    window.setResult(QDialog::Rejected);
    window.btOK->click();
    return window.result() == QDialog::Accepted && !window.isVisible();
}

// Looks the English text up in whichever language is current, so expected texts follow a language
// switch.
QString Translated(const char* english)
{
    return QString::fromStdString(Lang().Translate(english));
}

// setCurrentIndex alone never emits activated, which Qt sends only for user choices; emitting it
// here stands in for the user picking the item.
void SetTo(QComboBox* combo, int index)
{
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

// A loopback port with nothing listening.
quint16 ClosedPort()
{
    // Listening on port 0 lets the system choose a free port; once the probe closes, connections
    // to it are refused.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

std::string AutostartEntry()
{
    return TAutoRunStatus::EntryPath().string();
}

// Reports no network name, so an adapter is described only by its name and the caption given in
// the setup.
class TTestIfItem final : public TIfItem {
public:
    using TIfItem::TIfItem;
    std::string GetNetworkName() const override { return {}; }
};

class TTestIfList final : public TIfList {
public:
    // One adapter: its name, its caption (empty when none), its address and mask pairs in dotted
    // form, and its gateways.
    struct TAdapterSetup {
        const char* Name;
        const char* Caption;
        std::vector<std::pair<const char*, const char*>> Addresses; // address, mask
        std::vector<const char*> Gateways;
    };
    // inet_addr turns each dotted address and mask into a 32-bit value in network order, pushed in
    // pairs so Addresses[i] goes with Masks[i].
    explicit TTestIfList(const std::vector<TAdapterSetup>& adapters)
    {
        for (const TAdapterSetup& adapter : adapters) {
            TIfItem& item = FindOrAdd(adapter.Name);
            item.Caption = adapter.Caption;
            for (const auto& [address, mask] : adapter.Addresses) {
                item.Addresses.push_back(inet_addr(address));
                item.Masks.push_back(inet_addr(mask));
            }
            for (const char* gateway : adapter.Gateways)
                item.Gateways.push_back(StrToIPAddr(gateway));
        }
    }

protected:
    // Makes FindOrAdd create TTestIfItem objects for the list.
    std::unique_ptr<TIfItem> CreateItem(const std::string& name) override { return std::make_unique<TTestIfItem>(name); }
};

} // namespace

class TSettingsWindowTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void layoutOfEveryPage();
    void creationReflectsThePlatform();
    void numberEditsReadBack_data();
    void numberEditsReadBack();
    void okChecks_data();
    void okChecks();
    void autoStartAppliedAtEveryOK();
    void autoStartFailureIsTold();
    void emailControls_data();
    void emailControls();
    void connectionChoiceSetsThePort_data();
    void connectionChoiceSetsThePort();
    void testMessage();
    void testMessageOutlivesTheWindow();
    void withoutARelayAutomaticSettingsAreOff();
    void adapterList_data();
    void adapterList();
    void prefixInputCheck_data();
    void prefixInputCheck();
    void prefixesAddedAndDeleted();
    void translatedOnEveryShow();
    void settingsCommandRoundTrip();
    void titleBarCloseChangesNothing();
    void firstRunOpensTheWindow();
};

// Qt runs this before every test function: it removes the autostart folder, so autostart starts
// off, and resets the language, the MAC format and the stored secrets.
void TSettingsWindowTest::init()
{
    std::filesystem::remove_all(TAutoRunStatus::EntryPath().parent_path());
    Lang().SetLanguage("English");
    Formatter().MacFormat = 1; // the setting's default, "-"
    secrets.clear();
}

// Checks the window's titles, sizes, ranges and texts on every page, and that each control fits
// inside its page.
void TSettingsWindowTest::layoutOfEveryPage()
{
    // Prefixes approved before the window opens are its rows, in list order.
    std::vector<const TPartialItem*> approved;
    // Three prefixes approved in an order other than sorted, so the row check shows list order is
    // kept.
    for (const auto& [prefix, comment] : std::initializer_list<std::pair<std::array<std::uint8_t, 3>, const char*>>{
             {{0xAB, 0xCD, 0xEF}, "Cameras"}, {{0x00, 0x1A, 0x2B}, "Printers"}, {{0x11, 0x22, 0x33}, "Phones"}}) {
        TPartialItem item;
        item.Prefix = prefix;
        item.Comment = comment;
        approved.push_back(&PartialList().AddPartial(item));
    }
    // The guard also runs when a failed QCOMPARE returns early from this function, so the prefixes
    // never stay in the shared list.
    const auto forget = qScopeGuard([&] {
        for (const TPartialItem* item : approved)
            PartialList().RemovePartial(*item);
    });
    QWidget owner;
    // A known owner position gives the centring check a fixed reference.
    owner.setGeometry(100, 80, 1000, 700);
    owner.show();
    TfmSettings window(&owner, true);
    QStringList rows;
    for (int i = 0; i < window.lbPartialMatch->count(); ++i)
        rows << window.lbPartialMatch->item(i)->text();
    // Rows are filled when the window is built; each row is the prefix in the "-" format set in
    // init, then the comment.
    QCOMPARE(rows, (QStringList{"AB-CD-EF Cameras", "00-1A-2B Printers", "11-22-33 Phones"}));
    window.SetAdapters("eth0", nullptr);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Sizes scale with the logical DPI over 96: at 144 dpi, scale is 1.5 and the expected size is
    // 1050 x qRound(856.5) = 857.
    const double scale = window.logicalDpiX() / 96.0;
    QCOMPARE(window.windowTitle(), QString("Settings"));
    QCOMPARE(window.size(), QSize(qRound(700 * scale), qRound(571 * scale)));
    QCOMPARE(window.minimumSize(), window.maximumSize()); // the user cannot resize it
    // Centred on the owner, give or take the frame the platform adds once shown.
    QVERIFY((window.frameGeometry().center() - owner.frameGeometry().center()).manhattanLength() <= 8);
    // The tab widget keeps the dialog's border on the left and OK keeps it on the right; OK sits
    // below the tabs.
    QVERIFY(window.pcSettings->geometry().left() >= TfmBaseDialog::BorderWidth);
    QVERIFY(window.btOK->geometry().right() <= window.width() - TfmBaseDialog::BorderWidth);
    QVERIFY(window.btOK->geometry().top() > window.pcSettings->geometry().bottom());
    // OK is the only button of the window; the title bar cancels.
    QCOMPARE(window.btOK->text(), QString("OK"));
    QVERIFY(window.btOK->isDefault());

    const QStringList tabs{"Basic", "Advanced", "Whitelisting", "E-mail"};
    QCOMPARE(window.pcSettings->count(), tabs.size());
    for (int i = 0; i < tabs.size(); ++i)
        QCOMPARE(window.pcSettings->tabText(i), tabs[i]);

    QCOMPARE(window.gbNetAdapter->title(), QString("Network adapter"));
    QVERIFY(!window.cmbIfList->isEditable());
    QCOMPARE(window.gbScanSettings->title(), QString("Scanning options"));
    QCOMPARE(window.lbMaxThreads->text(), QString("Scan this many devices simultaneously:"));
    QCOMPARE(window.lbRescanFreq->text(), QString("Rescan the network every (minutes):"));
    // Threads run from 64 to 256 in steps of 64; the rescan interval from 0 to 1440 minutes in
    // steps of 10.
    QCOMPARE((QList<int>{window.udMaxThreads->minimum(), window.udMaxThreads->maximum(), window.udMaxThreads->singleStep()}),
             (QList<int>{64, 256, 64}));
    QCOMPARE((QList<int>{window.udRescanFreq->minimum(), window.udRescanFreq->maximum(), window.udRescanFreq->singleStep()}),
             (QList<int>{0, 1440, 10}));
    // The group's title first, then each item's text, so one comparison covers the whole group.
    const auto items = [](const TCheckGroup* group) {
        QStringList texts{group->title()};
        for (int i = 0; i < group->Count(); ++i)
            texts << group->Item(i)->text();
        return texts;
    };
    QCOMPARE(items(window.cgBehaviour),
             (QStringList{"UI behaviour", "When closing, show in the notification area",
                          "Start automatically with the operating system", "Automatically check for new versions"}));
    QCOMPARE(window.gbCustomRange->title(), QString("Custom IP address range (e.g. 10.0.0.1 - 10.0.0.100)"));
    QCOMPARE(window.gbPlaySound->title(), QString("Play sound on detection"));
    QCOMPARE(window.gbExecFile->title(), QString("Execute command on detection"));
    QCOMPARE(items(window.cgScanningOptions),
             (QStringList{"Scanning options", "Instant detection of new devices joining the network",
                          "Online device recognition (sends us device MAC address)"}));
    QCOMPARE(window.gbDataRetention->title(), QString("Data retention"));
    const auto comboItems = [](const QComboBox* combo) {
        QStringList texts;
        for (int i = 0; i < combo->count(); ++i)
            texts << combo->itemText(i);
        return texts;
    };
    QCOMPARE(comboItems(window.cmbDataRetention), (QStringList{"1 month", "1 year", "Indefinitely"}));
    // No retention period is selected until the window is filled from the main window's value.
    QCOMPARE(window.cmbDataRetention->currentIndex(), -1);
    QCOMPARE(items(window.cgWhitelisting),
             (QStringList{"Whitelisting", "Automatically mark locally administered addresses as known"}));
    QCOMPARE(window.gbPartialMatch->title(), QString("Partial match"));
    QCOMPARE(window.lbPartialMatch->selectionMode(), QAbstractItemView::ExtendedSelection);
    QCOMPARE(window.btAdd->text(), QString("Add..."));
    QCOMPARE(window.btDelete->text(), QString("Delete"));
    QCOMPARE(window.gbEmail->title(), QString("E-mail"));
    QCOMPARE(window.cbEnableEmail->text(), QString("Send an e-mail when unknown devices are detected"));
    QCOMPARE(window.cbAutoSmtp->text(), QString("Use automatic settings"));
    // Each label of the E-mail page paired with its expected text.
    const std::pair<QLabel*, QString> labels[] = {
        {window.lbRecipients, "To"},          {window.lbMailServer, "SMTP server"}, {window.lbMailSender, "Sender email"},
        {window.lbUserName, "User name"},     {window.lbPassword, "Password"},      {window.lbConnection, "Connection"}};
    for (const auto& [label, text] : labels)
        QCOMPARE(label->text(), text);
    QCOMPARE(window.lePassword->echoMode(), QLineEdit::Password);
    QCOMPARE(comboItems(window.cmbConnType),
             (QStringList{"Regular", "Secure to regular port (STARTTLS)", "Secure to dedicated port (TLS)"}));
    // The connection type starts at "Regular".
    QCOMPARE(window.cmbConnType->currentIndex(), 0);
    QCOMPARE(window.btTest->text(), QString("Test"));
    QCOMPARE(window.cbEmailOnce->text(), QString("Email unidentified MAC addresses only once"));

    // Every control of every page lies inside its page, at least at its
    // minimum size (nothing clipped or squeezed); the pictures go to
    // CORVANE_SCREENSHOT_DIR when it is set.
    const QString shots = qEnvironmentVariable("CORVANE_SCREENSHOT_DIR");
    for (int i = 0; i < window.pcSettings->count(); ++i) {
        window.pcSettings->setCurrentIndex(i);
        QWidget* page = window.pcSettings->widget(i);
        // Lets the page that was just shown lay itself out before its geometry is read.
        QApplication::processEvents();
        for (QWidget* control : page->findChildren<QWidget*>()) {
            // Only the window's own named controls are checked: hidden ones, unnamed ones and Qt's
            // internal "qt_" children are skipped.
            if (!control->isVisible() || control->objectName().isEmpty() || control->objectName().startsWith("qt_"))
                continue;
            // The control's rectangle in page coordinates must lie wholly inside the page, or it
            // would be clipped.
            const QRect inPage(control->mapTo(page, QPoint(0, 0)), control->size());
            QVERIFY2(page->rect().contains(inPage), qPrintable(control->objectName()));
            QVERIFY2(control->height() >= control->minimumSizeHint().height(), qPrintable(control->objectName()));
        }
        if (!shots.isEmpty())
            window.grab().save(shots + QStringLiteral("/settings-%1.png").arg(i));
    }
    if (!shots.isEmpty()) {
        // The prefix dialog is shot only when pictures are wanted, as it is not otherwise checked
        // here.
        TfmPartialInput input(&window);
        input.show();
        QVERIFY(QTest::qWaitForWindowExposed(&input));
        input.grab().save(shots + QStringLiteral("/partial-input.png"));
    }
}

// At construction the autostart box shows the current AutoRun state, and close-to-tray is enabled
// only when a tray is available; all four combinations are tried. AutoRun is left on, which the
// next init undoes.
void TSettingsWindowTest::creationReflectsThePlatform()
{
    for (const bool autoStart : {false, true}) {
        AutoRun().SetEnabled(autoStart);
        for (const bool tray : {false, true}) {
            TfmSettings window(nullptr, tray);
            QCOMPARE(window.cgBehaviour->Checked(TfmSettings::biAutoStart), autoStart);
            QCOMPARE(window.cgBehaviour->Item(TfmSettings::biCloseToTray)->isEnabled(), tray);
        }
    }
}

// Each row types a text over the last valid value and gives the position expected after editing:
// "100" stays as typed though off the 64 step; "1000" and " 1,000 " clamp to 256; "8" rises to 64;
// text with no number, including an overflow, keeps 128.
void TSettingsWindowTest::numberEditsReadBack_data()
{
    QTest::addColumn<bool>("threads");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("position");
    // The last valid positions are 128 threads and 30 minutes.
    QTest::newRow("threads, off the step") << true << "100" << 100;
    QTest::newRow("threads, above the range") << true << "1000" << 256;
    QTest::newRow("threads, below the range") << true << "8" << 64;
    QTest::newRow("threads, blanks and a thousands separator") << true << " 1,000 " << 256;
    QTest::newRow("threads, letters") << true << "lots" << 128;
    QTest::newRow("threads, empty") << true << "" << 128;
    QTest::newRow("threads, beyond 64 bits") << true << "99999999999999999999" << 128;
    // Minutes work alike: "-5" becomes 0, "1441" becomes 1440, and "12abc" keeps the last valid
    // 30.
    QTest::newRow("minutes, zero switches scans off") << false << "0" << 0;
    QTest::newRow("minutes, negative") << false << "-5" << 0;
    QTest::newRow("minutes, a day and a minute") << false << "1441" << 1440;
    QTest::newRow("minutes, number and letters") << false << "12abc" << 30;
}

void TSettingsWindowTest::numberEditsReadBack()
{
    QFETCH(bool, threads);
    QFETCH(QString, typed);
    QFETCH(int, position);
    auto window = NewSettings();
    TUpDownEdit* edit = threads ? window->udMaxThreads : window->udRescanFreq;
    // These are the last valid positions the unreadable rows fall back to.
    edit->SetPosition(threads ? 128 : 30);
    QCOMPARE(edit->text(), QString::number(threads ? 128 : 30));
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, typed);
    // keyClicks with an empty string types nothing, so Delete clears the selected text to leave
    // the edit empty.
    if (typed.isEmpty())
        QTest::keyClick(edit, Qt::Key_Delete);
    QCOMPARE(edit->Position(), position);
    QCOMPARE(edit->text(), QString::number(position));
    // The arrows move by the step from there, within the range.
    edit->stepUp();
    // One step from the result, capped by the maximum: 100 goes to 164, while 1440 minutes stays
    // at 1440.
    QCOMPARE(edit->Position(), std::min(position + edit->singleStep(), edit->maximum()));
}

// Each row sets the fields OK checks and gives the expected refusal text; the rows also fix the
// check order: adapter, then mail, then ranges.
void TSettingsWindowTest::okChecks_data()
{
    QTest::addColumn<QString>("ifName");
    QTest::addColumn<bool>("mail");
    QTest::addColumn<bool>("autoSmtp");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("recipients");
    QTest::addColumn<QString>("ranges");
    QTest::addColumn<QString>("message"); // empty: OK closes the window

    const QString adapter = "You must choose a network adapter";
    const QString mail = "Please specify your SMTP server and a recipient";
    const QString tooLarge = "Too large IP address range entered";
    QTest::newRow("all fine") << "eth0" << false << false << "" << "" << "" << "";
    QTest::newRow("no adapter chosen or selected") << "" << false << false << "" << "" << "" << adapter;
    QTest::newRow("the adapter check comes first") << "" << true << false << "" << "" << "x" << adapter;
    QTest::newRow("mail without recipients") << "eth0" << true << false << "smtp.test" << "" << "" << mail;
    QTest::newRow("mail without a server") << "eth0" << true << false << "" << "me@x.test" << "" << mail;
    QTest::newRow("automatic settings need no server") << "eth0" << true << true << "" << "me@x.test" << "" << "";
    QTest::newRow("automatic settings still need recipients") << "eth0" << true << true << "" << "" << "" << mail;
    QTest::newRow("mail off is not checked") << "eth0" << false << false << "" << "" << "" << "";
    QTest::newRow("the mail check comes before the ranges") << "eth0" << true << false << "" << "" << "x" << mail;
    // A single address is not a range; for a list, the message names the first bad item, here the
    // reversed second one.
    QTest::newRow("a single address") << "eth0" << false << false << "" << "" << "10.0.0.1"
                                      << "10.0.0.1 is not a valid range";
    QTest::newRow("the second item is named") << "eth0" << false << false << "" << ""
                                              << "10.0.0.1-10.0.0.5,10.0.0.9-10.0.0.1"
                                              << "10.0.0.9-10.0.0.1 is not a valid range";
    QTest::newRow("65535 addresses") << "eth0" << false << false << "" << "" << "10.0.0.0-10.0.255.254" << "";
    QTest::newRow("65536 addresses") << "eth0" << false << false << "" << "" << "10.0.0.0-10.0.255.255" << tooLarge;
    // Each range counts 156 x 256 + 64 = 40000 addresses; together they are over the limit, so the
    // total of all items is checked, not each item alone.
    QTest::newRow("two ranges of 40000") << "eth0" << false << false << "" << ""
                                         << "10.0.0.1-10.0.156.64,10.1.0.1-10.1.156.64" << tooLarge;
    QTest::newRow("a negative total") << "eth0" << false << false << "" << "" << "fe80::5-fe80::1:0:1" << tooLarge;
    // Blanks after the comma are accepted.
    QTest::newRow("blanks after the comma") << "eth0" << false << false << "" << ""
                                            << "10.0.0.1-10.0.0.5, 10.0.1.1-10.0.1.5" << "";
}

// Fills the fields, presses OK and checks that the window either closes silently or stays open
// with exactly one information box carrying the expected text.
void TSettingsWindowTest::okChecks()
{
    QFETCH(QString, ifName);
    QFETCH(bool, mail);
    QFETCH(bool, autoSmtp);
    QFETCH(QString, server);
    QFETCH(QString, recipients);
    QFETCH(QString, ranges);
    QFETCH(QString, message);
    auto window = NewSettings(true, ifName.toStdString());
    window->cbEnableEmail->setChecked(mail);
    window->cbAutoSmtp->setChecked(autoSmtp);
    window->leMailServer->setText(server);
    window->leRecipients->setText(recipients);
    window->edCustomRange->setText(ranges);
    TBoxCatcher boxes;
    const bool closed = PressOK(*window);
    if (message.isEmpty()) {
        QVERIFY(closed);
        QVERIFY(boxes.Boxes.isEmpty());
        return;
    }
    QVERIFY(!closed);
    QCOMPARE(boxes.Boxes.size(), 1);
    QCOMPARE(boxes.Boxes[0].Text, message);
    QCOMPARE(boxes.Boxes[0].Icon, QMessageBox::Information);
    QCOMPARE(boxes.Boxes[0].Buttons, 1);
    // Everything stays as typed.
    QCOMPARE(window->edCustomRange->text(), ranges);
    QCOMPARE(window->leRecipients->text(), recipients);
}

void TSettingsWindowTest::autoStartAppliedAtEveryOK()
{
    // No adapter is chosen, so every OK here but the last is refused.
    auto window = NewSettings(true, "");
    TBoxCatcher boxes;
    // Refused for the missing adapter, yet the switch is applied, and closing
    // to the notification area comes with it.
    window->cgBehaviour->SetChecked(TfmSettings::biAutoStart, true);
    QVERIFY(!PressOK(*window));
    QCOMPARE(boxes.Texts(), QStringList{"You must choose a network adapter"});
    QVERIFY(AutoRun().IsEnabled());
    // Applying it writes the autostart entry file.
    QVERIFY(std::filesystem::exists(AutostartEntry()));
    QVERIFY(window->cgBehaviour->Checked(TfmSettings::biCloseToTray));
    // Switching it off leaves the notification-area choice alone.
    window->cgBehaviour->SetChecked(TfmSettings::biAutoStart, false);
    QVERIFY(!PressOK(*window));
    QVERIFY(!AutoRun().IsEnabled());
    QVERIFY(window->cgBehaviour->Checked(TfmSettings::biCloseToTray));
    window->cgBehaviour->SetChecked(TfmSettings::biCloseToTray, false);
    // With an adapter chosen, OK passes, and close-to-tray stays off as the user left it.
    window->SetAdapters("eth0", nullptr);
    QVERIFY(PressOK(*window));
    QVERIFY(!window->cgBehaviour->Checked(TfmSettings::biCloseToTray));
    QVERIFY(!AutoRun().IsEnabled());
}

void TSettingsWindowTest::autoStartFailureIsTold()
{
    // A file where the autostart folder belongs: the entry cannot be written, even by root.
    const auto folder = TAutoRunStatus::EntryPath().parent_path();
    // Only the parent is created; the folder's own path is then written as a regular file, so the
    // entry cannot be created below it.
    std::filesystem::create_directories(folder.parent_path());
    std::ofstream(folder.string()) << "in the way";
    auto window = NewSettings();
    window->cgBehaviour->SetChecked(TfmSettings::biAutoStart, true);
    TBoxCatcher boxes;
    // The checks passed: the window closes, after the error was shown.
    QVERIFY(PressOK(*window));
    QCOMPARE(boxes.Boxes.size(), 1);
    QCOMPARE(boxes.Boxes[0].Icon, QMessageBox::Critical);
    QVERIFY2(!boxes.Boxes[0].Text.isEmpty(), "the system's error text");
    // The switch failed, so autostart stays off and close-to-tray is not checked along with it.
    QVERIFY(!AutoRun().IsEnabled());
    QVERIFY(!window->cgBehaviour->Checked(TfmSettings::biCloseToTray));
    // Removes the blocking file so later tests can create the folder.
    std::filesystem::remove(folder);
}

// Test is enabled only when mail is on, a server is typed or automatic settings are used, and the
// recipients contain an "@".
void TSettingsWindowTest::emailControls_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("autoSmtp");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("recipients");
    QTest::addColumn<bool>("testEnabled");
    QTest::newRow("off") << false << false << "smtp.test" << "a@b.test" << false;
    QTest::newRow("own server") << true << false << "smtp.test" << "a@b.test" << true;
    QTest::newRow("own server missing") << true << false << "" << "a@b.test" << false;
    QTest::newRow("automatic, no server needed") << true << true << "" << "a@b.test" << true;
    QTest::newRow("automatic, recipient without @") << true << true << "" << "someone" << false;
    QTest::newRow("own server, recipient without @") << true << false << "smtp.test" << "someone" << false;
}

void TSettingsWindowTest::emailControls()
{
    QFETCH(bool, enabled);
    QFETCH(bool, autoSmtp);
    QFETCH(QString, server);
    QFETCH(QString, recipients);
    QFETCH(bool, testEnabled);
    auto window = NewSettings();
    // Typed in the order a user would, so every change re-runs the rules.
    window->cbEnableEmail->setChecked(enabled);
    window->cbAutoSmtp->setChecked(autoSmtp);
    window->leMailServer->setText(server);
    window->leRecipients->setText(recipients);
    // These follow the mail switch alone.
    for (QWidget* w : std::initializer_list<QWidget*>{window->cbAutoSmtp, window->cbEmailOnce, window->leRecipients})
        QCOMPARE(w->isEnabled(), enabled);
    // The server fields are also disabled while automatic settings are on, as the relay replaces
    // them.
    for (QWidget* w : std::initializer_list<QWidget*>{window->leMailServer, window->leMailSender, window->leUserName,
                                                      window->lePassword, window->cmbConnType})
        QCOMPARE(w->isEnabled(), enabled && !autoSmtp);
    // The test action and its button are enabled together.
    QCOMPARE(window->acTestEmail->isEnabled(), testEnabled);
    QCOMPARE(window->btTest->isEnabled(), testEnabled);
}

// The chosen type sets the port: 0 gives 25, 1 gives 587 and 2 gives 465; anything from the first
// colon on is replaced, and an empty server becomes ":465".
void TSettingsWindowTest::connectionChoiceSetsThePort_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("result");
    QTest::newRow("no port yet") << "mail.example.test" << 2 << "mail.example.test:465";
    QTest::newRow("port replaced") << "mail.example.test:25" << 1 << "mail.example.test:587";
    QTest::newRow("everything after the first colon") << "host:25:junk" << 0 << "host:25";
    QTest::newRow("empty server") << "" << 2 << ":465";
}

void TSettingsWindowTest::connectionChoiceSetsThePort()
{
    QFETCH(QString, server);
    QFETCH(int, item);
    QFETCH(QString, result);
    auto window = NewSettings();
    window->cbEnableEmail->setChecked(true);
    window->leMailServer->setText(server);
    // Filling the list is no choice of the user's.
    window->cmbConnType->setCurrentIndex(item);
    // Setting the index without activated left the server untouched.
    QCOMPARE(window->leMailServer->text(), server);
    SetTo(window->cmbConnType, item);
    QCOMPARE(window->leMailServer->text(), result);
}

void TSettingsWindowTest::testMessage()
{
    // A local SMTP server without TLS receives the one message that is meant to arrive.
    test::TSmtpTestServer server(test::TSmtpTestServer::ETls::None);
    const QString closed = QStringLiteral("127.0.0.1:%1").arg(ClosedPort());
    const QString delivering = QString::fromStdString(server.Address());
    struct TCase {
        const char* Name;
        bool AutoSmtp;
        std::optional<TMailSettings> Relay;
        QString Box;
    };
    // Each case sets automatic settings and a relay, and gives the start of the expected box text;
    // failures add an error text after the blank line.
    const TCase cases[] = {
        {"delivered", false, std::nullopt, "E-mail sent successfully"},
        {"refused", false, std::nullopt, "E-mail sending failed\r\n\r\n"},
        // The relay, not the server typed in, carries it (and refuses here).
        {"automatic settings go through the relay", true, TMailSettings{closed.toStdString(), "", "", "", 1, {}},
         "E-mail sending failed\r\n\r\n"},
    };
    for (const TCase& c : cases) {
        auto window = NewSettings();
        window->SetRelay(c.Relay);
        window->cbEnableEmail->setChecked(true);
        window->cbAutoSmtp->setChecked(c.AutoSmtp);
        // In the automatic case the typed server is the one that would deliver, so the failure
        // shows the message went through the closed relay instead.
        window->leMailServer->setText(c.Box.startsWith("E-mail sent") || c.AutoSmtp ? delivering : closed);
        window->leMailSender->setText("watch@example.test");
        window->leRecipients->setText("Me <me@example.test>");
        QVERIFY2(window->acTestEmail->isEnabled(), c.Name);
        TBoxCatcher boxes;
        window->btTest->click();
        // Sending runs in the background, so the box is waited for, up to 20 s.
        QVERIFY2(QTest::qWaitFor([&] { return !boxes.Boxes.isEmpty(); }, 20000), c.Name);
        QVERIFY2(boxes.Boxes[0].Text.startsWith(c.Box), qPrintable(boxes.Boxes[0].Text));
        QCOMPARE(boxes.Boxes[0].Icon, c.Box.startsWith("E-mail sent") ? QMessageBox::Information : QMessageBox::Critical);
        QCOMPARE(boxes.Boxes[0].Buttons, 1);
        QVERIFY(window->isVisible()); // a test changes nothing
    }
    // Only the "delivered" case reached the local server, hence one message.
    const auto messages = server.Events("message");
    QCOMPARE(messages.size(), std::size_t{1});
    QCOMPARE(messages[0]["subject"].get<std::string>(), std::string("Corvane"));
    QCOMPARE(messages[0]["body"].get<std::string>(), std::string("Test message from Corvane\r\n"));
    // The recipient address is taken from inside "Me <...>".
    QCOMPARE(messages[0]["rcpt_tos"][0].get<std::string>(), std::string("me@example.test"));
    QCOMPARE(messages[0]["mail_from"].get<std::string>(), std::string("watch@example.test"));
}

// Two sends are started and the window is destroyed at once; both results are still shown and both
// messages arrive.
void TSettingsWindowTest::testMessageOutlivesTheWindow()
{
    test::TSmtpTestServer server(test::TSmtpTestServer::ETls::None);
    // Created outside the block, so the boxes are still caught after the window is gone.
    TBoxCatcher boxes;
    {
        auto window = NewSettings();
        window->cbEnableEmail->setChecked(true);
        window->cbAutoSmtp->setChecked(false);
        window->leMailServer->setText(QString::fromStdString(server.Address()));
        window->leRecipients->setText("me@example.test");
        window->btTest->click();
        window->btTest->click(); // each press sends one more
    }
    QVERIFY(QTest::qWaitFor([&] { return boxes.Boxes.size() == 2; }, 20000));
    QCOMPARE(boxes.Texts(), (QStringList{"E-mail sent successfully", "E-mail sent successfully"}));
    QCOMPARE(server.Events("message").size(), std::size_t{2});
}

void TSettingsWindowTest::withoutARelayAutomaticSettingsAreOff()
{
    auto window = NewSettings();
    window->cbEnableEmail->setChecked(true);
    window->cbAutoSmtp->setChecked(true);
    // Removing the relay unchecks and disables automatic settings.
    window->SetRelay(std::nullopt);
    // Filled on, as the main window's default would: it stays off.
    window->cbAutoSmtp->setChecked(true);
    QVERIFY(!window->cbAutoSmtp->isChecked());
    QVERIFY(!window->cbAutoSmtp->isEnabled());
    // The tooltip explains the disabled box by mentioning the mail server.
    QVERIFY(window->cbAutoSmtp->toolTip().contains("mail server"));
    QVERIFY(!window->cbAutoSmtp->toolTip().contains("CORVANE"));
    QVERIFY(window->leMailServer->isEnabled());
    // A recipient alone is not enough now: the user is asked for a server.
    window->leRecipients->setText("me@example.test");
    // With automatic settings off, a recipient without a server does not enable Test.
    QVERIFY(!window->acTestEmail->isEnabled());
    TBoxCatcher boxes;
    QVERIFY(!PressOK(*window));
    QCOMPARE(boxes.Texts(), QStringList{"Please specify your SMTP server and a recipient"});

    // With a relay the option is offered again, without the hint.
    window->SetRelay(TMailSettings{"127.0.0.1:1", "", "", "", 1, {}});
    QVERIFY(window->cbAutoSmtp->isEnabled());
    QVERIFY(window->cbAutoSmtp->toolTip().isEmpty());
    // The settings window is destroyed before the main window is created.
    window.reset();

    // The main window reads the option back as off.
    auto main = NewMainWindow("eth0");
    // The main window has no relay while its stored option says automatic.
    main->AlertRelay = {};
    main->AdvAutoSmtp = true;
    main->AdvEnableMail = true;
    main->AdvMailServer = "mail.example.test";
    main->AdvRecipients = "me@example.test";
    bool offered = true;
    // Records whether the box was offered when the main window filled it, then presses OK.
    TWhenShown<TfmSettings> user([&](TfmSettings& w) {
        offered = w.cbAutoSmtp->isChecked() || w.cbAutoSmtp->isEnabled();
        w.btOK->click();
    });
    // The settings window runs modally inside this call; the TWhenShown timer answers it from
    // within that loop.
    main->acSettingsExecute();
    QVERIFY(user.Ran);
    QVERIFY(!offered);
    // After OK, the main window holds the option as off.
    QVERIFY(!main->AdvAutoSmtp);
}

// Of the seven adapters set up below, four are listed; the first run selects the last listed one
// with a usable gateway. Names and captions match regardless of case, a captioned adapter is
// matched only by its caption, and a name not listed selects nothing.
void TSettingsWindowTest::adapterList_data()
{
    QTest::addColumn<QString>("ifName");
    QTest::addColumn<int>("selected");
    QTest::newRow("first run: the last adapter with a gateway") << "" << 1;
    QTest::newRow("chosen before, other letter case") << "ETH0" << 0;
    QTest::newRow("chosen before, by its caption") << "wi-fi" << 1;
    QTest::newRow("chosen by the system name of a captioned adapter") << "wlan0" << -1;
    QTest::newRow("chosen before, gone now") << "usb9" << -1;
    QTest::newRow("an adapter not offered") << "docker1" << -1;
}

void TSettingsWindowTest::adapterList()
{
    QFETCH(QString, ifName);
    QFETCH(int, selected);
    const TTestIfList adapters({
        {"eth0", "", {{"192.168.1.10", "255.255.255.0"}}, {"192.168.1.1"}},
        {"wlan0", "Wi-Fi", {{"10.0.0.5", "255.0.0.0"}}, {"fe80::1", "10.0.0.1"}},
        {"docker0", "", {{"172.17.0.1", "255.255.0.0"}}, {}},
        {"emptygw", "", {{"10.2.2.2", "255.255.255.0"}}, {"0.0.0.0"}},
        {"noaddress", "", {}, {"10.9.9.1"}},
        {"zeroaddress", "", {{"0.0.0.0", "255.0.0.0"}}, {"10.9.9.1"}},
        {"docker1", "", {{"10.1.1.1", "0.0.0.0"}}, {"10.9.9.1"}},
    });
    TfmSettings window(nullptr, true);
    window.SetAdapters(ifName.toStdString(), &adapters);
    window.show();
    QStringList items;
    for (int i = 0; i < window.cmbIfList->count(); ++i)
        items << window.cmbIfList->itemText(i);
    QCOMPARE(items, (QStringList{"eth0 (192.168.1.10 / 255.255.255.0)", "Wi-Fi (10.0.0.5 / 255.0.0.0)",
                                 "docker0 (172.17.0.1 / 255.255.0.0)", "emptygw (10.2.2.2 / 255.255.255.0)"}));
    QCOMPARE(window.cmbIfList->currentIndex(), selected);
    const QStringList names{"eth0", "Wi-Fi", "docker0", "emptygw"};
    // Empty when nothing is selected; otherwise the caption, or the name where the adapter has no
    // caption.
    QCOMPARE(window.SelectedAdapterName(),
             selected < 0 ? std::nullopt : std::optional<std::string>(names[selected].toStdString()));
    // An adapter chosen before that is gone still lets OK pass; the name stays.
    TBoxCatcher boxes;
    // OK passes with a selection or with a name chosen before, even one no longer listed.
    QCOMPARE(PressOK(window), !ifName.isEmpty() || selected >= 0);
    // The user's pick counts.
    window.cmbIfList->setCurrentIndex(2);
    QCOMPARE(window.SelectedAdapterName(), std::optional<std::string>("docker0"));
}

// Three hexadecimal octets with dashes, colons, dots or no separator, in either case, are
// accepted; the all-zero prefix, other lengths and a blank comment are refused.
void TSettingsWindowTest::prefixInputCheck_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("comment");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("lower case, no separators") << "001a2b" << "Printers" << true;
    QTest::newRow("dashes") << "00-1A-2B" << "Printers" << true;
    QTest::newRow("colons") << "00:1A:2B" << "Printers" << true;
    QTest::newRow("dots") << "00.1a.2b" << "x" << true;
    QTest::newRow("the zero prefix") << "00-00-00" << "Nothing" << false;
    QTest::newRow("two octets") << "001A" << "Short" << false;
    QTest::newRow("four octets") << "001A2B3C" << "Long" << false;
    QTest::newRow("not hexadecimal") << "G01A2B" << "Typo" << false;
    QTest::newRow("blank comment") << "001A2B" << "   " << false;
    QTest::newRow("empty comment") << "001A2B" << "" << false;
}

void TSettingsWindowTest::prefixInputCheck()
{
    QFETCH(QString, prefix);
    QFETCH(QString, comment);
    QFETCH(bool, accepted);
    TfmPartialInput input(nullptr);
    QCOMPARE(input.windowTitle(), QString("Partial Match"));
    // Eight characters fit a prefix written with separators, as in "00-1A-2B".
    QCOMPARE(input.lePartial->maxLength(), 8);
    QVERIFY(input.lbPartial->wordWrap());
    input.show();
    input.lePartial->setText(prefix);
    input.leComment->setText(comment);
    TBoxCatcher boxes;
    // An accepted prefix closes the dialog; a refusal shows one message and keeps it open.
    input.bpButtons->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(input.result() == QDialog::Accepted, accepted);
    QCOMPARE(input.isVisible(), !accepted);
    QCOMPARE(boxes.Texts(), accepted ? QStringList() : QStringList{"Three octets of a MAC address and a comment are required"});
    // Cancel always closes.
    if (!accepted) {
        input.bpButtons->button(QDialogButtonBox::Cancel)->click();
        QCOMPARE(input.result(), int(QDialog::Rejected));
        QVERIFY(!input.isVisible());
    }
}

// Adds prefixes through the dialog and deletes several at once, checking after each step that the
// window's rows and the shared list agree.
void TSettingsWindowTest::prefixesAddedAndDeleted()
{
    const auto rows = [](const TfmSettings& window) {
        QStringList texts;
        for (int i = 0; i < window.lbPartialMatch->count(); ++i)
            texts << window.lbPartialMatch->item(i)->text();
        return texts;
    };
    const auto listed = [] {
        QStringList texts;
        for (std::size_t i = 0; i < PartialList().Count(); ++i)
            texts << QString::fromStdString(PartialList()[i].ToString() + " " + PartialList()[i].Comment);
        return texts;
    };
    // The shared list may already hold prefixes, so each check is made against what was there
    // before.
    const QStringList before = listed();
    auto window = NewSettings();
    QCOMPARE(rows(*window), before);
    // btAdd opens the dialog modally; the TWhenShown timer fills it and presses OK from inside
    // that loop.
    const auto add = [&](const QString& prefix, const QString& comment) {
        TWhenShown<TfmPartialInput> input([&](TfmPartialInput& dialog) {
            dialog.lePartial->setText(prefix);
            dialog.leComment->setText(comment);
            dialog.bpButtons->button(QDialogButtonBox::Ok)->click();
        });
        window->btAdd->click();
        QVERIFY(input.Ran);
    };
    TBoxCatcher boxes;
    add("001a2b", "Printers");
    QCOMPARE(rows(*window), before + QStringList{"00-1A-2B Printers"});
    QCOMPARE(listed(), rows(*window));
    // The same three octets in another notation count as a duplicate: an error box, and the list
    // is unchanged.
    add("00:1A:2B", "Again");
    QCOMPARE(boxes.Texts(), QStringList{"Duplicates are not allowed"});
    QCOMPARE(boxes.Boxes[0].Icon, QMessageBox::Critical);
    QCOMPARE(listed(), rows(*window));
    add("AB-CD-EF", "Cameras");
    add("11.22.33", "Kept");
    QCOMPARE(listed(), rows(*window));
    // Deleting needs a selection; several rows go at once, the others stay.
    QVERIFY(!window->btDelete->isEnabled());
    // Selects the rows of the first and third prefixes added, leaving "Kept" unselected.
    for (int i = 0; i < window->lbPartialMatch->count(); ++i) {
        QListWidgetItem* row = window->lbPartialMatch->item(i);
        row->setSelected(row->text().startsWith("00-1A-2B") || row->text().startsWith("AB-CD-EF"));
    }
    QVERIFY(window->btDelete->isEnabled());
    window->btDelete->click();
    QCOMPARE(rows(*window), before + QStringList{"11-22-33 Kept"});
    QCOMPARE(listed(), rows(*window));
    QVERIFY(!window->btDelete->isEnabled());
    // Closing by the title bar undoes nothing.
    window->close();
    QCOMPARE(listed(), before + QStringList{"11-22-33 Kept"});
    std::string comment;
    // The deleted prefix no longer matches; the kept one matches and returns its comment.
    QVERIFY(!PartialList().Match(StrToMAC("00-1A-2B-01-02-03"), comment));
    QVERIFY(PartialList().Match(StrToMAC("11-22-33-01-02-03"), comment) && comment == "Kept");
    // The kept prefix is the last entry; removing it restores the list as it was before.
    PartialList().RemovePartial(PartialList()[PartialList().Count() - 1]);
}

// Texts are translated again whenever the window's visibility changes, while typed text and the
// current selections stay as they were.
void TSettingsWindowTest::translatedOnEveryShow()
{
    auto window = NewSettings();
    window->hide();
    // What the user typed is data: even a text that is a translation key stays.
    window->leUserName->setText("Password");
    window->edCustomRange->setText("Test");
    Lang().SetLanguage("German");
    // Shows the German table really differs, so the checks below mean something.
    QVERIFY(Translated("Basic") != "Basic");
    window->cmbDataRetention->setCurrentIndex(2);
    window->show();
    QCOMPARE(window->windowTitle(), Translated("Settings"));
    QCOMPARE(window->pcSettings->tabText(0), Translated("Basic"));
    QCOMPARE(window->pcSettings->tabText(3), Translated("E-mail"));
    QCOMPARE(window->cgBehaviour->Item(TfmSettings::biCloseToTray)->text(),
             Translated("When closing, show in the notification area"));
    QCOMPARE(window->lbMaxThreads->text(), Translated("Scan this many devices simultaneously:"));
    QCOMPARE(window->cmbDataRetention->itemText(2), Translated("Indefinitely"));
    QCOMPARE(window->cmbDataRetention->currentIndex(), 2);
    QCOMPARE(window->btAdd->text(), Translated("Add") + "...");
    QCOMPARE(window->leUserName->text(), QString("Password"));
    QCOMPARE(window->edCustomRange->text(), QString("Test"));
    // The messages follow the language too.
    window->SetAdapters("", nullptr);
    {
        TBoxCatcher boxes;
        QVERIFY(!PressOK(*window));
        QCOMPARE(boxes.Texts(), QStringList{Translated("You must choose a network adapter")});
    }
    // And back, the next time its visibility changes.
    Lang().SetLanguage("English");
    // Hiding is itself a visibility change, so English returns at once.
    window->hide();
    QCOMPARE(window->pcSettings->tabText(0), QString("Basic"));
    QCOMPARE(window->btOK->text(), QString("OK"));
}

// Opens the settings window from the main window's command: it is filled from the main window's
// fields, every control is changed, and after OK each field, the database, the secret store and
// the stored devices hold the new values.
void TSettingsWindowTest::settingsCommandRoundTrip()
{
    auto main = NewMainWindow("eth-old");
    main->GenRescanFreq = 45;
    main->GenMaxThreads = 192;
    main->GenMinToTray = false;
    main->UpdateChecker->AutoCheck = false;
    main->CustomRanges->FromText("10.0.0.1-10.0.0.9");
    main->AdvAutoKnownLaa = true;
    main->AdvDhcpMonitor = true;
    main->AdvOnlineRecog = false;
    main->GenSoundAlert = "/tmp/ding.wav";
    main->GenExecCommand = "/tmp/notify";
    main->AdvDataRetention = 2;
    main->AdvEnableMail = true;
    main->AdvAutoSmtp = false;
    main->AdvEmailOnce = false;
    main->AdvMailServer = "mail.example.test:465";
    main->AdvMailSender = "watch@example.test";
    main->AdvRecipients = "me@example.test";
    main->AdvMailUserName = "watcher";
    main->AdvMailPassword = "old secret";
    main->AdvMailConnection = 2;
    // A relay is present, so automatic settings may be switched on.
    main->AlertRelay = {"127.0.0.1:1", "relay", "key", "noreply@example.test"};
    const TPrefixedDevices devices;

    bool filled = false;
    TWhenShown<TfmSettings> user([&](TfmSettings& w) {
        // Filled from the main window's fields.
        filled = w.udRescanFreq->Position() == 45 && w.udMaxThreads->Position() == 192 &&
                 !w.cgBehaviour->Checked(TfmSettings::biCloseToTray) && !w.cgBehaviour->Checked(TfmSettings::biAutoStart) &&
                 !w.cgBehaviour->Checked(TfmSettings::biAutoUpdate) && w.edCustomRange->text() == "10.0.0.1-10.0.0.9" &&
                 w.cgWhitelisting->Checked(0) && w.cgScanningOptions->Checked(TfmSettings::soDhcpMonitor) &&
                 !w.cgScanningOptions->Checked(TfmSettings::soOnlineRecog) && w.fePlaySound->FileName() == "/tmp/ding.wav" &&
                 w.feExecCommand->FileName() == "/tmp/notify" && w.cmbDataRetention->currentIndex() == 2 &&
                 w.cbEnableEmail->isChecked() && !w.cbAutoSmtp->isChecked() && !w.cbEmailOnce->isChecked() &&
                 w.leMailServer->text() == "mail.example.test:465" && w.leMailSender->text() == "watch@example.test" &&
                 w.leRecipients->text() == "me@example.test" && w.leUserName->text() == "watcher" &&
                 w.lePassword->text() == "old secret" && w.cmbConnType->currentIndex() == 2 &&
                 w.cmbIfList->currentIndex() == -1 && w.leMailServer->isEnabled();
        // Every control changed.
        w.udRescanFreq->setValue(0);
        w.udMaxThreads->setValue(64);
        // Turning autostart on also checks close-to-tray, which becomes GenMinToTray true.
        w.cgBehaviour->SetChecked(TfmSettings::biAutoStart, true); // brings close-to-tray with it
        w.cgBehaviour->SetChecked(TfmSettings::biAutoUpdate, true);
        w.edCustomRange->setText("192.168.5.1-192.168.5.20, 10.1.0.1-10.1.0.2");
        w.cgWhitelisting->SetChecked(0, false);
        w.cgScanningOptions->SetChecked(TfmSettings::soDhcpMonitor, false); // no listener in tests
        w.cgScanningOptions->SetChecked(TfmSettings::soOnlineRecog, true);
        w.fePlaySound->SetFileName("/tmp/other.ogg");
        w.feExecCommand->SetFileName("");
        w.cmbDataRetention->setCurrentIndex(0);
        w.cbEnableEmail->setChecked(true);
        w.cbEmailOnce->setChecked(true);
        w.leMailServer->setText("smtp.example.test");
        // Picking "STARTTLS" after typing the server turns it into "smtp.example.test:587".
        SetTo(w.cmbConnType, 1);
        w.leMailSender->setText("");
        w.leRecipients->setText("you@example.test");
        w.leUserName->setText("other");
        w.lePassword->setText("new secret");
        // Checked last, after the server fields were typed, which their saved values show.
        w.cbAutoSmtp->setChecked(true);
        w.btOK->click();
    });
    main->acSettingsExecute();
    QVERIFY(user.Ran);
    QVERIFY(filled);
    QCOMPARE(main->GenRescanFreq, 0);
    QCOMPARE(main->GenMaxThreads, 64);
    QVERIFY(main->GenMinToTray);
    // Read again from the autostart state after OK.
    QVERIFY(main->AutoStartEnabled);
    QVERIFY(main->UpdateChecker->AutoCheck);
    // The blanks after the comma are gone in the saved text.
    QCOMPARE(main->CustomRanges->ToText(), std::string("192.168.5.1-192.168.5.20,10.1.0.1-10.1.0.2"));
    QVERIFY(!main->AdvAutoKnownLaa);
    QVERIFY(!main->AdvDhcpMonitor);
    QVERIFY(main->AdvOnlineRecog);
    QCOMPARE(main->GenSoundAlert, std::string("/tmp/other.ogg"));
    QCOMPARE(main->GenExecCommand, std::string());
    QCOMPARE(main->AdvDataRetention, 0);
    QVERIFY(main->AdvEnableMail);
    QVERIFY(main->AdvAutoSmtp);
    QVERIFY(main->AdvEmailOnce);
    QCOMPARE(main->AdvMailServer, std::string("smtp.example.test:587"));
    QCOMPARE(main->AdvMailSender, std::string());
    QCOMPARE(main->AdvRecipients, std::string("you@example.test"));
    QCOMPARE(main->AdvMailUserName, std::string("other"));
    QCOMPARE(main->AdvMailPassword, std::string("new secret"));
    QCOMPARE(main->AdvMailConnection, 1);
    // Nothing was selected, so the remembered adapter name is kept.
    QCOMPARE(main->GenIfName, std::string("eth-old")); // no adapter selected: kept
    // The prefix is applied to the stored devices and saved: the comment it
    // carries replaces the device's own. A device it does not match is left alone.
    QVERIFY(devices.Matching.Known);
    QCOMPARE(devices.Matching.Info, std::string("Office printers"));
    QVERIFY(!devices.Other.Known);
    QCOMPARE(devices.Other.Info, std::string("my own comment"));
    // The matched device was written to the database; the other was never saved.
    const TDeviceDict stored = TPrefixedDevices::Stored();
    const TDeviceItem* saved = stored.TryGetValue(devices.Matching.HWAddr);
    QVERIFY(saved && saved->Known && saved->Info == "Office printers");
    QVERIFY(!stored.TryGetValue(devices.Other.HWAddr));
    // Saved at once: the table and, for the password, the secret store.
    QCOMPARE(Database().ReadValue("GenMaxThreads", 0).AsInt(), 64);
    QCOMPARE(Database().ReadValue("AdvRecipients", "").AsText(), std::string("you@example.test"));
    // The password is looked for by value, as its key in the store is chosen by the main window.
    QVERIFY(std::find_if(secrets.begin(), secrets.end(), [](const auto& s) { return s.second == "new secret"; }) !=
            secrets.end());
    // Turning autostart off shows, at the end, that AutoStartEnabled is read again at each OK.
    AutoRun().SetEnabled(false);

    // Values outside the lists: retention survives, the connection becomes "Regular".
    main->AdvDataRetention = 7;
    main->AdvMailConnection = 9;
    // A retention of 7 is shown as no selection and kept; a connection of 9 is shown as "Regular"
    // and saved as 0.
    TWhenShown<TfmSettings> again([&](TfmSettings& w) {
        filled = w.cmbDataRetention->currentIndex() == -1 && w.cmbConnType->currentIndex() == 0;
        w.btOK->click();
    });
    main->acSettingsExecute();
    QVERIFY(again.Ran);
    QVERIFY(filled);
    QCOMPARE(main->AdvDataRetention, 7);
    QCOMPARE(main->AdvMailConnection, 0);
    QVERIFY(!main->AutoStartEnabled);
}

// Changes every kind of value, has OK refused, then closes by the title bar: the main window, the
// devices and the database keep their old values.
void TSettingsWindowTest::titleBarCloseChangesNothing()
{
    auto main = NewMainWindow("eth-old");
    main->GenMaxThreads = 192;
    main->AdvRecipients = "me@example.test";
    main->CustomRanges->FromText("10.0.0.1-10.0.0.9");
    Database().WriteValue("GenMaxThreads", 192);
    const TPrefixedDevices devices;
    TBoxCatcher boxes;
    TWhenShown<TfmSettings> user([&](TfmSettings& w) {
        w.udMaxThreads->setValue(256);
        w.leRecipients->setText("");
        w.edCustomRange->setText("");
        // A refused OK applies the autostart switch, which a cancel keeps.
        w.cgBehaviour->SetChecked(TfmSettings::biAutoStart, true);
        // Mail is switched on with the recipients cleared and no server, so OK is refused with the
        // mail message.
        w.cbEnableEmail->setChecked(true);
        w.btOK->click();
        w.close();
    });
    main->acSettingsExecute();
    QVERIFY(user.Ran);
    QCOMPARE(boxes.Texts(), QStringList{"Please specify your SMTP server and a recipient"});
    QCOMPARE(main->GenMaxThreads, 192);
    QCOMPARE(main->AdvRecipients, std::string("me@example.test"));
    QCOMPARE(main->CustomRanges->ToText(), std::string("10.0.0.1-10.0.0.9"));
    QVERIFY(!main->AdvEnableMail);
    QVERIFY(!main->AutoStartEnabled); // read again only on OK
    QVERIFY(!devices.Matching.Known);
    // The refused OK applied autostart, and the close left it on; it is switched off again below.
    QVERIFY(AutoRun().IsEnabled());
    // The stored thread count is still the value written before.
    QCOMPARE(Database().ReadValue("GenMaxThreads", 0).AsInt(), 192);
    AutoRun().SetEnabled(false);
}

void TSettingsWindowTest::firstRunOpensTheWindow()
{
    // No adapter chosen and no start with the session: the settings window
    // opens by itself; closing it lets the start-up finish.
    bool opened = false;
    // Set up before the main window is created, as the settings window opens during its start-up.
    TWhenShown<TfmSettings> user([&](TfmSettings& w) {
        opened = true;
        w.close();
    });
    auto main = NewMainWindow("");
    // NewMainWindow does not wait on a first run, so the wait is done here, after the window was
    // closed.
    QVERIFY(QTest::qWaitFor([&] { return main->TimerArmed; }, 5000));
    QVERIFY(opened);
    // Closing without OK chooses no adapter.
    QCOMPARE(main->GenIfName, std::string());
}

CORVANE_GUI_TEST_MAIN(TSettingsWindowTest)

#include "SettingsWindowTest.moc"
