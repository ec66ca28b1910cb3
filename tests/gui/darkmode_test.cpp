/*
 * Checks the dark theme as process-wide state that later slots build on, so the slots run in
 * declaration order. The first cases run with dark mode off. A main window created with the
 * DarkMode setting then switches it on, and the following cases inspect the colour table, the
 * application palette and style, and that same window. NewWindow clears the stored configuration
 * before each window, so only the settings it writes matter. DarkWindow_ keeps the dark window
 * alive across slots until cleanupTestCase, and main creates the test environment before the
 * QApplication and runs the slots through qExec.
 */
#include "GuiTestEnv.h"
#include "OfflineMainWindow.h"
#include "core/Database.h"
#include "gui/ActivityWindow.h"
#include "gui/DarkMode.h"
#include "gui/MainWindow.h"
#include "gui/SecretStore.h"
#include "gui/TrayIcon.h"

#include <QAction>
#include <QApplication>
#include <QStyle>
#include <QTest>

using namespace corvane;

namespace {

// The real window, kept off the desktop's services.
using TTestWindow = test::TOfflineMainWindow;

std::unique_ptr<TTestWindow> NewWindow(bool darkMode)
{
    // Clearing CONFIG first means each window sees only the values written here, and nothing left
    // by an earlier window.
    Database().Exec("DELETE FROM CONFIG");
    Database().WriteValue("AdvDhcpMonitor", false);
    Database().WriteValue("DarkMode", darkMode);
    return TfmCVNMain::Create<TTestWindow>({});
}

QColor Rgb(int r, int g, int b)
{
    return QColor(r, g, b);
}

bool IsDarkPalette(const QPalette& palette)
{
    return palette.color(QPalette::Window) == Rgb(53, 53, 53) && palette.color(QPalette::Base) == Rgb(42, 42, 42);
}

} // namespace

// Dark mode is process-wide and stays on once enabled: the cases run in order,
// the ones that need it off first.
class TDarkModeTest : public QObject {
    Q_OBJECT
private slots:
    void offUntilEnabled();
    void windowLeavesThemeAloneWhenNotSet();
    void windowSwitchesDarkModeOnWhenSet();
    void paletteEntries_data();
    void paletteEntries();
    void applicationColours_data();
    void applicationColours();
    void enabledOncePerInstance();
    void mainWindowRendersDark();
    void mainWindowBindsItsTrayIcon();
    // cleanupTestCase runs after the last slot, so the dark window outlives every case that uses
    // it.
    void cleanupTestCase() { DarkWindow_.reset(); }

private:
    // Created by windowSwitchesDarkModeOnWhenSet and reused by the two main-window cases, which
    // therefore depend on that slot running first.
    std::unique_ptr<TTestWindow> DarkWindow_;
};

void TDarkModeTest::offUntilEnabled()
{
    QVERIFY(TDarkMode::IsSupported());
    TDarkMode mode;
    QVERIFY(!mode.Enabled());
    // Before dark mode is enabled, both colour getters and every palette entry read as zero.
    QCOMPARE(TDarkMode::WindowColor(), TColorRef{0});
    QCOMPARE(TDarkMode::TextColor(), TColorRef{0});
    for (TColorRef colour : TDarkMode::DarkPalette())
        QCOMPARE(colour, TColorRef{0});
}

void TDarkModeTest::windowLeavesThemeAloneWhenNotSet()
{
    const QString style = QApplication::style()->name();
    auto window = NewWindow(false);
    // The window builds its theme object even when the setting is off; the object stays disabled,
    // and the action that switches it remains enabled.
    QVERIFY(window->DarkTheme);
    QVERIFY(!window->DarkTheme->Enabled());
    QVERIFY(window->acDarkMode->isEnabled());
    QCOMPARE(QApplication::style()->name(), style);
    QVERIFY(!IsDarkPalette(QApplication::palette()));
    QCOMPARE(TDarkMode::WindowColor(), TColorRef{0});
    // With dark mode off, the calendar colours follow the ordinary application palette.
    QCOMPARE(CalendarBackColor, QApplication::palette().color(QPalette::Base));
    QCOMPARE(CalendarTextColor, QApplication::palette().color(QPalette::Text));
}

void TDarkModeTest::windowSwitchesDarkModeOnWhenSet()
{
    // The setting, read when the window is built, turns dark mode on, switching the application to
    // the Fusion style and the dark palette.
    DarkWindow_ = NewWindow(true);
    QVERIFY(DarkWindow_->DarkTheme->Enabled());
    QVERIFY(IsDarkPalette(QApplication::palette()));
    QCOMPARE(QApplication::style()->name(), QStringLiteral("fusion"));
    // The activity window's calendar follows.
    QCOMPARE(CalendarBackColor, Rgb(42, 42, 42));
    QCOMPARE(CalendarTextColor, Rgb(255, 255, 255));
}

void TDarkModeTest::paletteEntries_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("scroll bar") << 0 << Rgb(53, 53, 53);
    QTest::newRow("active caption") << 2 << Rgb(42, 130, 218);
    QTest::newRow("menu") << 4 << Rgb(42, 42, 42);
    QTest::newRow("window") << 5 << Rgb(42, 42, 42);
    QTest::newRow("window frame") << 6 << Rgb(20, 20, 20);
    QTest::newRow("window text") << 8 << Rgb(255, 255, 255);
    QTest::newRow("highlight") << 13 << Rgb(42, 130, 218);
    QTest::newRow("button face") << 15 << Rgb(53, 53, 53);
    QTest::newRow("button shadow") << 16 << Rgb(35, 35, 35);
    QTest::newRow("grey text") << 17 << Rgb(160, 160, 160);
    QTest::newRow("button highlight") << 20 << Rgb(66, 66, 66);
    QTest::newRow("3-D dark shadow") << 21 << Rgb(20, 20, 20);
    QTest::newRow("3-D light") << 22 << Rgb(40, 40, 40);
    QTest::newRow("tool-tip text stays dark") << 23 << Rgb(53, 53, 53);
    QTest::newRow("tool-tip background stays light") << 24 << Rgb(255, 255, 255);
    QTest::newRow("no system colour") << 25 << Rgb(0, 0, 0);
    QTest::newRow("hot light") << 26 << Rgb(66, 66, 66);
    QTest::newRow("menu highlight") << 29 << Rgb(42, 130, 218);
    QTest::newRow("menu bar") << 30 << Rgb(42, 42, 42);
    QTest::newRow("last") << 31 << Rgb(53, 53, 53);
}

void TDarkModeTest::paletteEntries()
{
    QFETCH(int, index);
    QFETCH(QColor, colour);
    // Entries are stored as TColorRef and converted back with ToQColor before they are compared.
    QCOMPARE(ToQColor(TDarkMode::DarkPalette()[static_cast<std::size_t>(index)]), colour);
    QCOMPARE(TDarkMode::WindowColor(), RGBColor(42, 42, 42));
    QCOMPARE(TDarkMode::TextColor(), RGBColor(255, 255, 255));
    // Red is the low byte.
    QCOMPARE(RGBColor(42, 130, 218), TColorRef{0xDA822A});
}

void TDarkModeTest::applicationColours_data()
{
    QTest::addColumn<int>("group");
    QTest::addColumn<int>("role");
    QTest::addColumn<QColor>("colour");
    const int active = QPalette::Active;
    const int disabled = QPalette::Disabled;
    QTest::newRow("window") << active << int(QPalette::Window) << Rgb(53, 53, 53);
    QTest::newRow("window text") << active << int(QPalette::WindowText) << Rgb(255, 255, 255);
    QTest::newRow("list and edit background") << active << int(QPalette::Base) << Rgb(42, 42, 42);
    QTest::newRow("list and edit text") << active << int(QPalette::Text) << Rgb(255, 255, 255);
    QTest::newRow("button") << active << int(QPalette::Button) << Rgb(53, 53, 53);
    QTest::newRow("button text") << active << int(QPalette::ButtonText) << Rgb(255, 255, 255);
    QTest::newRow("selection") << active << int(QPalette::Highlight) << Rgb(42, 130, 218);
    QTest::newRow("selected text") << active << int(QPalette::HighlightedText) << Rgb(255, 255, 255);
    QTest::newRow("tool tip") << active << int(QPalette::ToolTipBase) << Rgb(255, 255, 255);
    QTest::newRow("tool tip text") << active << int(QPalette::ToolTipText) << Rgb(53, 53, 53);
    QTest::newRow("link readable on dark") << active << int(QPalette::Link) << Rgb(42, 130, 218);
    QTest::newRow("disabled text") << disabled << int(QPalette::Text) << Rgb(160, 160, 160);
    QTest::newRow("disabled window text") << disabled << int(QPalette::WindowText) << Rgb(160, 160, 160);
    QTest::newRow("disabled button text") << disabled << int(QPalette::ButtonText) << Rgb(160, 160, 160);
}

void TDarkModeTest::applicationColours()
{
    QFETCH(int, group);
    QFETCH(int, role);
    QFETCH(QColor, colour);
    // These rows run after dark mode was switched on, so the style is already Fusion.
    QCOMPARE(QApplication::style()->name(), QStringLiteral("fusion"));
    const QPalette palette = QApplication::palette();
    QCOMPARE(palette.color(QPalette::ColorGroup(group), QPalette::ColorRole(role)), colour);
}

void TDarkModeTest::enabledOncePerInstance()
{
    TDarkMode mode;
    // Enable on a fresh instance installs the dark palette again, even though another instance
    // already did.
    mode.Enable();
    QVERIFY(mode.Enabled());
    QVERIFY(IsDarkPalette(QApplication::palette()));
    // A second Enable() on the same instance installs nothing again.
    QPalette other = QApplication::palette();
    other.setColor(QPalette::Window, Qt::green);
    QApplication::setPalette(other);
    mode.Enable();
    QCOMPARE(QApplication::palette().color(QPalette::Window), QColor(Qt::green));
    // The dark palette is rebuilt from the table and put back, so later slots see it again.
    QApplication::setPalette(TDarkMode::DarkQPalette(TDarkMode::DarkPalette()));
}

void TDarkModeTest::mainWindowRendersDark()
{
    auto& window = DarkWindow_;
    window->resize(1000, 700);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    window->stMainView->setFocus();
    const QImage image = window->grab().toImage();
    // The list's background, in the middle of the window, is the dark window colour.
    QCOMPARE(QColor(image.pixel(image.width() / 2, image.height() / 2)), Rgb(42, 42, 42));
    // Setting this environment variable saves the grabbed image to the path it names; when it is
    // unset, nothing is written.
    const QString out = qEnvironmentVariable("CORVANE_DARK_PNG");
    if (!out.isEmpty())
        image.save(out);
}

// The window's icon (checked here, where a whole window is at hand).
void TDarkModeTest::mainWindowBindsItsTrayIcon()
{
    auto& window = DarkWindow_;
    TTrayIcon* icon = window->AppTrayIcon;
    QVERIFY(icon);
    QCOMPARE(icon->PopupMenu, window->pmTrayIcon);
    QCOMPARE(icon->Tip(), QStringLiteral("Corvane"));
    // The icon image must include the size the tray icon asks for.
    QVERIFY(icon->Icon().availableSizes().contains(icon->GetIconSize()));
    // The window is hidden first, so that isVisible afterwards shows that the tray click brought
    // it back.
    window->hide();
    QVERIFY(icon->OnClick);
    icon->OnClick();
    QVERIFY(window->isVisible());
}

int main(int argc, char** argv)
{
    test::TGuiTestEnv env;
    QApplication app(argc, argv);
    // With quit-on-last-close off, hiding or closing windows during the slots does not ask the
    // application to quit.
    app.setQuitOnLastWindowClosed(false);
    QApplication::setApplicationDisplayName(QStringLiteral("Corvane"));
    TDarkModeTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "darkmode_test.moc"
