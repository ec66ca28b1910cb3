/*
 * Drives the main window's commands through a subclass of the offline main window that records
 * opened addresses and information boxes in the global world instead of reaching the desktop. Rows
 * are TRow nodes carrying an IP, a port and a MAC, and NewWindow makes the MAC column follow the
 * current format. init clears world and the CONFIG table, turns off the DHCP monitor setting, sets
 * English and removes CORVANE_WEB_URL before each test; cleanup restores English for the program
 * and for Qt's own texts. The tests cover enabling rules, web and manual addresses, MAC format,
 * dark mode, translation, shortcuts, the status bar and header widths.
 */
#include "GuiTestEnv.h"
#include "OfflineMainWindow.h"
#include "base/Language.h"
#include "core/Database.h"
#include "net/Formatter.h"

#include "gui/ActivityWindow.h"
#include "gui/QtTranslations.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLibraryInfo>
#include <QSignalSpy>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdlib>

using namespace corvane;

namespace {

// What the test window did instead of reaching the desktop.
struct TWorld {
    // Each address passed to OpenUrl, as text, in the order opened.
    QStringList Urls;
    // Each text passed to ShowInformation, in order.
    QStringList Infos;
};
// Shared by all tests and reset in init, so each test sees only its own entries.
TWorld world;

// A main-list row as the scan leaves it.
class TRow final : public TNodeObject {
public:
    // The MAC is 00:1A:2B:3C:4D followed by lastOctet, so rows differ only in their last byte;
    // port 0 marks the row the enabling tests expect to have no web page.
    TRow(const char* ip, std::uint16_t port, std::uint8_t lastOctet)
        : IP(StrToIPAddr(ip)), Port(port), MAC{{0x00, 0x1A, 0x2B, 0x3C, 0x4D, lastOctet}}
    {
    }
    TIPAddr IP;
    std::uint16_t Port;
    THWAddr MAC;
};

// The offline window, with addresses and information boxes recorded.
class TTestWindow : public test::TOfflineMainWindow {
public:
    using TOfflineMainWindow::TOfflineMainWindow;

protected:
    std::optional<TWebServer> WebServerOf(TNodeObject* node) const override
    {
        // Any TRow reports its address and port, port 0 included, and the window decides what that
        // enables; other node types give no web server.
        if (const auto* row = dynamic_cast<const TRow*>(node))
            return TWebServer{row->IP, row->Port};
        return std::nullopt;
    }
    // Records the address instead of opening it in a browser.
    void OpenUrl(const QUrl& url) override { world.Urls << url.toString(); }
    void ShowInformation(const QString& text) override { world.Infos << text; }
};

std::unique_ptr<TTestWindow> NewWindow()
{
    auto window = TfmCVNMain::Create<TTestWindow>({});
    // The MAC column as the scan's rows show it: in the current format.
    window->stMainView->OnGetText = [](TNodeObject* node, int column) {
        // Column 1 is formatted with the global Formatter at each call, so a format change shows
        // on the next read; every other column shows the IP, and nodes other than TRow give empty
        // text.
        const auto* row = dynamic_cast<const TRow*>(node);
        if (!row)
            return QString();
        return column == 1 ? QString::fromStdString(Formatter().FormatMAC(row->MAC))
                           : QString::fromStdString(row->IP.ToString());
    };
    return window;
}

// A null string removes CORVANE_WEB_URL while an empty string sets it to empty; the enabling rules
// test both cases.
void SetSite(const QString& site)
{
    if (site.isNull())
        qunsetenv("CORVANE_WEB_URL");
    else
        qputenv("CORVANE_WEB_URL", site.toUtf8().constData());
}

// Matches the menu text exactly; language names stay untranslated, since "French" is found while
// German is active. Returns null when no item matches.
QAction* LanguageItem(const TfmCVNMain& window, const QString& name)
{
    for (QAction* item : window.mmiLanguage->actions())
        if (item->text() == name)
            return item;
    return nullptr;
}

// Translates with the language active at the call, so expected texts follow each switch.
QString Tr(const char* english)
{
    return QString::fromStdString(Lang().Translate(english));
}

} // namespace

class TCommandsTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void enablingRules_data();
    void enablingRules();
    void webPageAndManualAddresses();
    void macFormat_data();
    void macFormat();
    void darkModeIsSavedAndTold();
    void languageSwitchTranslatesWindows();
    void shortcutsWorkInTheWindow_data();
    void shortcutsWorkInTheWindow();
    void statusPanelsStayUnderHints();
    void statusPanelsShowTranslatedStateFromTheStart();
    void qtDialogsFollowTheLanguage();
    void translatedHeadersKeepTheirText();
};

void TCommandsTest::init()
{
    world = TWorld();
    Database().Exec("DELETE FROM CONFIG");
    // Settings that keep every test window off the network.
    Database().WriteValue("AdvDhcpMonitor", false);
    Lang().SetLanguage("English");
    SetSite({});
}

void TCommandsTest::cleanup()
{
    SetSite({});
    Lang().SetLanguage("English");
    // Qt's catalogue is reset apart from the program's language, so standard dialogs are English
    // again for the next test.
    TQtTranslations::Apply("English");
}

// The three flags are the expected states of the selection commands, the web page command and the
// manual command.
void TCommandsTest::enablingRules_data()
{
    // Row: 0 none selected, 1 a device without web server, 2 one with.
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("site");
    QTest::addColumn<bool>("selectionCommands");
    QTest::addColumn<bool>("webPage");
    QTest::addColumn<bool>("manual");
    QTest::newRow("nothing selected, no site") << 0 << QString() << false << false << false;
    QTest::newRow("no web server, https site") << 1 << "https://www.example.com" << true << false << true;
    QTest::newRow("web server, site with a path") << 2 << "https://www.example.com/en" << true << true << true;
    // A plain http site leaves the manual off, while the web page command still depends only on
    // the selected row.
    QTest::newRow("web server, plain http site refused") << 2 << "http://www.example.com" << true << true << false;
    // An empty site behaves like no site at all.
    QTest::newRow("nothing selected, empty site") << 0 << "" << false << false << false;
}

// SetSite runs before the window is made, so the site is in place when it starts.
void TCommandsTest::enablingRules()
{
    QFETCH(int, row);
    QFETCH(QString, site);
    QFETCH(bool, selectionCommands);
    QFETCH(bool, webPage);
    QFETCH(bool, manual);
    SetSite(site);
    auto window = NewWindow();
    auto* plain = new TRow("192.168.1.10", 0, 1);
    auto* web = new TRow("192.168.1.20", 8080, 2);
    window->stMainView->AddNode(plain);
    window->stMainView->AddNode(web);
    window->UpdateActions();
    // With nothing selected after UpdateActions, Properties is off.
    QVERIFY(!window->acProperties->isEnabled());
    // A new selection applies the rules at once, before any shortcut acts.
    if (row != 0)
        window->stMainView->SelectNode(row == 1 ? plain : web);
    QCOMPARE(window->acProperties->isEnabled(), selectionCommands);
    QCOMPARE(window->acActivity->isEnabled(), selectionCommands);
    // Row 1 has port 0, so its web page stays off although a site is set; row 2, on port 8080,
    // enables it.
    QCOMPARE(window->acWebPage->isEnabled(), webPage);
    QCOMPARE(window->acHelp->isEnabled(), manual);
    // Enabled in every state (no scan runs here).
    for (QAction* a : {window->acMACDelimNone, window->acMACDelimDash, window->acMACDelimColon, window->acAbout,
                       window->acShowApp, window->acQuitApp, window->acSettings, window->acDeviceManager})
        QVERIFY2(a->isEnabled(), qPrintable(a->text()));
}

// The expected list checks the address forms: an IPv4 host with its port, an IPv6 host in
// brackets, and the manual under the site.
void TCommandsTest::webPageAndManualAddresses()
{
    SetSite("https://www.example.com");
    auto window = NewWindow();
    auto* plain = new TRow("192.168.1.10", 0, 1);
    auto* web = new TRow("192.168.1.20", 8080, 2);
    auto* web6 = new TRow("fe80::1", 80, 3);
    for (TRow* r : {plain, web, web6})
        window->stMainView->AddNode(r);

    window->stMainView->SelectNode(web);
    window->acWebPage->trigger();
    window->stMainView->SelectNode(web6);
    window->acWebPage->trigger();
    // Run directly, the command still opens nothing for a device without web server.
    window->stMainView->SelectNode(plain);
    // Calls the handler directly, past the action's enabled state; still no address may be added
    // for the port-0 row.
    window->acWebPageExecute();
    window->acHelp->trigger();
    QCOMPARE(world.Urls, (QStringList{"http://192.168.1.20:8080", "http://[fe80::1]:80",
                                      "https://www.example.com/products/corvane/manual/"}));

    // Without a configured https site there is no manual to open.
    world.Urls.clear();
    // Each site is empty, plain http or another scheme; the manual command must be off and its
    // handler must open nothing.
    for (const char* site : {"", "http://www.example.com", "ftp://www.example.com"}) {
        SetSite(QString::fromLatin1(site));
        window->UpdateActions();
        QVERIFY(!window->acHelp->isEnabled());
        window->acHelpExecute();
    }
    QVERIFY(world.Urls.isEmpty());
}

void TCommandsTest::macFormat_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("format");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("colon") << 0 << "AA:BB:CC:DD:EE:FF" << 2
                           << QStringList{"00:1A:2B:3C:4D:01", "00:1A:2B:3C:4D:02"};
    QTest::newRow("dash") << 2 << "AA-BB-CC-DD-EE-FF" << 1 << QStringList{"00-1A-2B-3C-4D-01", "00-1A-2B-3C-4D-02"};
    QTest::newRow("none") << 1 << "AABBCCDDEEFF" << 0 << QStringList{"001A2B3C4D01", "001A2B3C4D02"};
}

void TCommandsTest::macFormat()
{
    QFETCH(int, start);
    QFETCH(QString, action);
    QFETCH(int, format);
    QFETCH(QStringList, texts);
    // The start format differs from the target in every row, e.g. "dash" starts at 2, colon, and
    // must end at 1 with dashes.
    Database().WriteValue("ViewMACSeparator", std::int32_t{start});
    {
        auto window = NewWindow();
        window->stMainView->AddNode(new TRow("192.168.1.10", 0, 1));
        window->stMainView->AddNode(new TRow("192.168.1.11", 0, 2));
        // Confirms the column did not already show the expected texts, so the comparison after the
        // trigger proves a change.
        QVERIFY(window->stMainView->GetRowsText(false, 1) != texts);
        QAction* chosen = nullptr;
        for (QAction* a : window->mmiMACDelim->actions())
            if (a->text() == action)
                chosen = a;
        QVERIFY(chosen);
        chosen->trigger();
        QCOMPARE(window->stMainView->GetRowsText(false, 1), texts);
        QCOMPARE(window->MacSeparator(), format);
        // Exactly the chosen one of the group is checked.
        QStringList checked;
        for (QAction* a : window->mmiMACDelim->actions())
            if (a->isChecked())
                checked << a->text();
        QCOMPARE(checked, QStringList{action});
        // Stored with the other settings when the window saves them (at its end).
        QCOMPARE(Database().ReadValue("ViewMACSeparator", TSettingValue(std::int32_t{-1})).AsInt(), start);
    }
    // After the block the stored value equals the chosen format, e.g. 1 for the dash row.
    QCOMPARE(Database().ReadValue("ViewMACSeparator", TSettingValue(std::int32_t{-1})).AsInt(), format);
}

void TCommandsTest::darkModeIsSavedAndTold()
{
    // Starts from false, so the first trigger must turn the mode on.
    Database().WriteValue("DarkMode", false);
    auto window = NewWindow();
    QVERIFY(window->acDarkMode->isEnabled());
    window->acDarkMode->trigger();
    // Saved at once, and the user told the theme changes at the next start.
    QVERIFY(Database().ReadValue("DarkMode", TSettingValue(false)).AsBool());
    QCOMPARE(world.Infos, QStringList{"Please restart the app for changes to take effect"});
    window->acDarkMode->trigger();
    // The default here is true, so a missing value would fail instead of passing.
    QVERIFY(!Database().ReadValue("DarkMode", TSettingValue(true)).AsBool());
    // Each toggle shows the restart message again.
    QCOMPARE(world.Infos.size(), 2);
}

void TCommandsTest::languageSwitchTranslatesWindows()
{
    // Set before the window exists, so its first texts are German.
    Lang().SetLanguage("German");
    auto window = NewWindow();
    const QString germanProperties = Tr("Properties");
    QCOMPARE(window->acProperties->text(), germanProperties);
    QCOMPARE(window->mmiFile->title(), Tr("File"));

    // A window made later, its texts written in English: German when it shows.
    QDialog other(window.get());
    // The dialog is made after the language was set and given English texts; showing it must
    // translate them.
    other.setWindowTitle(QStringLiteral("Properties"));
    auto* layout = new QVBoxLayout(&other);
    auto* label = new QLabel(QStringLiteral("Vendor"), &other);
    auto* button = new QPushButton(QStringLiteral("Cancel"), &other);
    auto* edit = new QLineEdit(&other);
    edit->setText(QStringLiteral("Vendor")); // a user's comment: data, never translated
    edit->setPlaceholderText(QStringLiteral("Find"));
    for (QWidget* w : std::initializer_list<QWidget*>{label, button, edit})
        layout->addWidget(w);
    other.show();
    QCOMPARE(other.windowTitle(), germanProperties);
    QCOMPARE(label->text(), Tr("Vendor"));
    QCOMPARE(button->text(), Tr("Cancel"));
    QCOMPARE(edit->placeholderText(), Tr("Find"));
    QCOMPARE(edit->text(), QString("Vendor"));
    const QString germanVendor = label->text();

    QAction* french = LanguageItem(*window, "French");
    QVERIFY(french);
    // Switching to French must update the main window's actions, menus, column headers and the
    // filled-in About text right away.
    french->trigger();
    QCOMPARE(QString::fromStdString(Lang().LanguageName()), QString("French"));
    QVERIFY(french->isChecked());
    // The main window at once, from its German texts.
    QVERIFY(window->acProperties->text() != germanProperties);
    QCOMPARE(window->acProperties->text(), Tr("Properties"));
    QCOMPARE(window->mmiFile->title(), Tr("File"));
    QCOMPARE(window->mmiMACDelim->title(), Tr("MAC Address Format"));
    QCOMPARE(window->stMainView->ColumnText(6), Tr("Vendor"));
    QCOMPARE(window->acAbout->text(), Tr("About %s").replace("%s", "Corvane"));
    // The open window stays German until it is shown again.
    QCOMPARE(label->text(), germanVendor);
    // Hiding and showing again applies French to the open dialog too.
    other.hide();
    other.show();
    QCOMPARE(other.windowTitle(), Tr("Properties"));
    QCOMPARE(label->text(), Tr("Vendor"));
    QCOMPARE(button->text(), Tr("Cancel"));
    QCOMPARE(edit->placeholderText(), Tr("Find"));
    QCOMPARE(edit->text(), QString("Vendor"));

    // Translating again in the same language changes nothing.
    QStringList before;
    for (QAction* a : window->findChildren<QAction*>())
        before << a->text() + "|" + a->toolTip();
    // Both forms are translated again in French; the action texts and tool tips must stay the
    // same, so a repeated pass never translates already translated text.
    window->TranslateForm();
    window->TranslateForm(&other);
    QStringList after;
    for (QAction* a : window->findChildren<QAction*>())
        after << a->text() + "|" + a->toolTip();
    QCOMPARE(after, before);
    QCOMPARE(label->text(), Tr("Vendor"));

}

void TCommandsTest::shortcutsWorkInTheWindow_data()
{
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<QString>("action");
    QTest::newRow("Ctrl+A Activity") << QKeySequence(Qt::CTRL | Qt::Key_A) << "Activity";
    QTest::newRow("Ctrl+P Properties") << QKeySequence(Qt::CTRL | Qt::Key_P) << "Properties";
}

// The shortcuts act in the main window, the list focused, without its pop-up
// menu ever being opened.
void TCommandsTest::shortcutsWorkInTheWindow()
{
    QFETCH(QKeySequence, keys);
    QFETCH(QString, action);
    auto window = NewWindow();
    // The data rows name only Activity and Properties; any other name would pick Properties.
    QAction* command = action == "Activity" ? window->acActivity : window->acProperties;
    auto* row = new TRow("192.168.1.10", 0, 1);
    window->stMainView->AddNode(row);
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    window->stMainView->setFocus();
    window->stMainView->SelectNode(row);
    QVERIFY(command->isEnabled());
    // The properties dialog is modal: close whatever modal window opens.
    QTimer closer;
    // Every 20 ms any modal window is closed, so the modal dialog opened by the shortcut cannot
    // block the test.
    closer.callOnTimeout([] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    closer.start(20);
    // Counts triggers, so the shortcut must fire the command exactly once.
    QSignalSpy triggered(command, &QAction::triggered);
    QTest::keySequence(window.get(), keys);
    QCOMPARE(triggered.size(), 1);
    // The Activity command opens its window as a child of the main window.
    if (action == "Activity")
        QVERIFY(window->findChild<TfmActivity*>());
}

// A command's hint shows in the status bar beside the four panels, never in
// their place.
void TCommandsTest::statusPanelsStayUnderHints()
{
    auto window = NewWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QStringList texts;
    // Panel texts before any hint, compared after both hints.
    for (QLabel* panel : window->sbPanels)
        texts << panel->text();
    QWidget* button = window->tbMain->widgetForAction(window->acSettings);
    QVERIFY(button);
    QTest::mouseMove(button);
    // showStatusText puts the action's hint in the status bar directly.
    window->acSettings->showStatusText(button);
    QCOMPARE(window->statusBar()->currentMessage(), Tr("Change settings"));
    window->mmiFile->popup(window->mapToGlobal(QPoint(10, 10)));
    // Making an item active in the open menu shows that item's hint.
    window->mmiFile->setActiveAction(window->acDeviceManager);
    QCOMPARE(window->statusBar()->currentMessage(), Tr("See all network devices"));
    for (int i = 0; i < 4; ++i) {
        QVERIFY2(window->sbPanels[i]->isVisible(), qPrintable(QString::number(i)));
        QCOMPARE(window->sbPanels[i]->text(), texts[i]);
    }
    // Closes the pop-up so it does not outlive the test.
    window->mmiFile->close();
}

// The panels tell the real state, translated, before the timer first runs
// (the first-run settings window may hold it up) and at once after a
// language change.
void TCommandsTest::statusPanelsShowTranslatedStateFromTheStart()
{
    // The stored language is read when the window is built, so French applies from the start.
    Database().WriteValue("Language", std::string("French"));
    auto window = NewWindow();
    // The timer has not run yet, so the panel texts can come only from construction.
    QVERIFY(!window->TimerArmed);
    const auto expectState = [&] {
        QCOMPARE(window->sbPanels[0]->text(), Tr("Idle"));
        // Panel 1 shows two counts, 0 / 0 with no scan.
        QCOMPARE(window->sbPanels[1]->text(), QString("0 / 0"));
        QCOMPARE(window->sbPanels[2]->text(), Tr("Not scheduled"));
        // The %s is filled with empty text, so the message names no adapter.
        QCOMPARE(window->sbPanels[3]->text(), Tr("Selected network adapter is unavailable: %s").replace("%s", ""));
    };
    QCOMPARE(QString::fromStdString(Lang().LanguageName()), QString("French"));
    // Makes sure the catalogue really translates this text, so the panel checks cannot pass on
    // English alone.
    QVERIFY(Tr("Idle") != "Idle");
    expectState();
    QAction* german = LanguageItem(*window, "German");
    QVERIFY(german);
    german->trigger();
    QVERIFY(Tr("Not scheduled") != "Not scheduled");
    expectState();
}

// Qt's standard buttons and dialogs take the program's language from Qt's
// own catalogues, and go back to English with it.
void TCommandsTest::qtDialogsFollowTheLanguage()
{
    // Qt's French catalogue is looked up in Qt's translations folder; without it the test is
    // skipped.
    const QString catalogue = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_fr.qm";
    if (!QFile::exists(catalogue))
        QSKIP(qPrintable("Qt's French catalogue is not installed (qt6-translations-l10n): " + catalogue));
    auto window = NewWindow();
    const auto cancelText = [] {
        QDialogButtonBox box(QDialogButtonBox::Cancel);
        // The '&' mnemonic marker is removed before comparing.
        return box.button(QDialogButtonBox::Cancel)->text().remove('&');
    };
    QCOMPARE(cancelText(), QString("Cancel"));
    LanguageItem(*window, "French")->trigger();
    QCOMPARE(cancelText(), QString("Annuler"));
    const auto fileTypeLabel = [&] {
        QFileDialog dialog(window.get());
        // The non-native dialog is used so the label comes from Qt's own widget and its catalogue.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        return dialog.labelText(QFileDialog::FileType);
    };
    const QString french = fileTypeLabel();
    LanguageItem(*window, "English")->trigger();
    QCOMPARE(cancelText(), QString("Cancel"));
    // Back in English, the label must differ from the French one.
    QVERIFY2(french != fileTypeLabel(), qPrintable(french));
    // A language whose catalogue Qt does not ship leaves Qt's English texts.
    QVERIFY(!TQtTranslations::Apply("English"));
    QVERIFY(!TQtTranslations::Apply("Klingon"));
}

// Fitting the columns to the width keeps every translated header whole when
// the width holds them all; a narrow list falls back to the columns' minimums.
void TCommandsTest::translatedHeadersKeepTheirText()
{
    auto window = NewWindow();
    // Wide enough, as the test's comment says, for every translated header to fit whole.
    window->resize(1000, 700);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    TLazVirtualStringTree* list = window->stMainView;
    for (const char* language : {"French", "Italian", "German"}) {
        LanguageItem(*window, language)->trigger();
        int total = 0;
        for (int c = 0; c < list->ColumnCount(); ++c) {
            // Each section must be at least as wide as its header text in the current language.
            QVERIFY2(list->header()->sectionSize(c) >= list->HeaderTextWidth(c),
                     qPrintable(QString("%1: %2").arg(language, list->ColumnText(c))));
            total += list->header()->sectionSize(c);
        }
        // Still fitted: the columns fill the width beside a scroll bar.
        const int client = list->width() - 2 * list->frameWidth() -
                           list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
        // E.g. a 960-pixel list with a 1-pixel frame and a 16-pixel scroll bar must have columns
        // summing to 942.
        QCOMPARE(total, client);
    }
    window->resize(400, 700);
    // qWait(0) handles the pending resize events so the columns are fitted again before measuring.
    QTest::qWait(0);
    int total = 0;
    for (int c = 0; c < list->ColumnCount(); ++c)
        total += list->header()->sectionSize(c);
    // In a narrow list only the total is checked: the columns shrink to their minimums and must
    // not exceed the width.
    QVERIFY(total <= list->width());
}

int main(int argc, char** argv)
{
    // The test environment is built before QApplication, so it is in place before any widget
    // exists.
    test::TGuiTestEnv env;
    QApplication app(argc, argv);
    // Closing a test window must not quit the application while further tests still run.
    app.setQuitOnLastWindowClosed(false);
    TCommandsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "CommandsTest.moc"
