/*
 * Tests a tray icon wrapper whose registration with the notification area depends on two things:
 * whether the icon is meant to be shown, and whether a tray is there. TProbeTrayIcon replaces the
 * tray check with a flag the test sets. It also counts AddIcon and RemoveIcon calls, so each test
 * can run SetVisible, CheckTray and flag changes in any order and then compare the counts,
 * Registered() and Visible(). Other tests cover the tooltip, the menu, the drawn image, click
 * handling and removal on destruction. main sets up the GUI test environment before the
 * QApplication and sets the display name the tooltip checks expect.
 */
#include "GuiTestEnv.h"
#include "gui/TrayIcon.h"

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTest>

#include <stdexcept>

using namespace corvane;

namespace {

// The icon with the notification area under the test's control, counting
// registrations.
class TProbeTrayIcon : public TTrayIcon {
public:
    // The availability check reads Available on each call, so a test changes what the icon sees
    // just by setting the field. Until a test sets it, the icon sees no tray.
    explicit TProbeTrayIcon(QObject* owner) : TTrayIcon(owner, [this] { return Available; })
    {
        // A solid image of the size GetIconSize reports gives the icon a picture before any
        // registration is made.
        QPixmap image(GetIconSize());
        image.fill(Qt::blue);
        SetIcon(QIcon(image));
    }
    bool Available = false;
    // These count calls to the overrides below, not the current registration state. A row can end
    // with Adds 2 and Removes 1.
    int Adds = 0;
    int Removes = 0;

protected:
    // The override counts the call and then forwards it, so the base registration still happens.
    void AddIcon() override
    {
        ++Adds;
        TTrayIcon::AddIcon();
    }
    void RemoveIcon() override
    {
        ++Removes;
        TTrayIcon::RemoveIcon();
    }
};

} // namespace

class TTrayIconTest : public QObject {
    Q_OBJECT
private slots:
    void registrationFollowsVisibilityAndTray_data();
    void registrationFollowsVisibilityAndTray();
    void newTrayGetsANewRegistration();
    void tipMenuAndImage();
    void onlyASingleClickRunsTheHandler_data();
    void onlyASingleClickRunsTheHandler();
    void destructionRemovesTheIcon();
};

// Steps: "show", "hide" (SetVisible), "tray+"/"tray-" (the notification area
// appears/goes), "poll" (the periodic check).
void TTrayIconTest::registrationFollowsVisibilityAndTray_data()
{
    // Each row gives the expected call counts after all steps, and the final Registered() and
    // Visible().
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("adds");
    QTest::addColumn<int>("removes");
    QTest::addColumn<bool>("registered");
    QTest::addColumn<bool>("visible");
    QTest::newRow("created hidden") << QStringList{"tray+", "poll"} << 0 << 0 << false << false;
    QTest::newRow("shown twice adds once") << QStringList{"tray+", "show", "show", "poll"} << 1 << 0 << true << true;
    // Hiding an icon that was never shown calls RemoveIcon zero times.
    QTest::newRow("hiding a hidden icon does nothing") << QStringList{"tray+", "hide", "hide"} << 0 << 0 << false << false;
    QTest::newRow("shown then hidden") << QStringList{"tray+", "show", "hide"} << 1 << 1 << false << false;
    // Visible() already reports true, but nothing is added until a poll sees a tray.
    QTest::newRow("shown without a tray waits for one")
        << QStringList{"show", "poll"} << 0 << 0 << false << true;
    QTest::newRow("tray appears while shown") << QStringList{"show", "tray+", "poll"} << 1 << 0 << true << true;
    // Trace: show adds (1), the poll after tray- removes (1), and the poll after tray+ adds again
    // (2).
    QTest::newRow("tray restarts while shown")
        << QStringList{"tray+", "show", "tray-", "poll", "tray+", "poll"} << 2 << 1 << true << true;
    // The icon is not meant to be shown, so the tray coming back adds nothing. The single remove
    // comes from hide.
    QTest::newRow("tray restarts while hidden")
        << QStringList{"tray+", "show", "hide", "tray-", "poll", "tray+", "poll"} << 1 << 1 << false << false;
    // The poll removes the registration once. The later hide finds nothing registered and does not
    // remove again.
    QTest::newRow("tray gone, then hidden") << QStringList{"tray+", "show", "tray-", "poll", "hide"} << 1 << 1 << false
                                            << false;
}

void TTrayIconTest::registrationFollowsVisibilityAndTray()
{
    QFETCH(QStringList, steps);
    QFETCH(int, adds);
    QFETCH(int, removes);
    QFETCH(bool, registered);
    QFETCH(bool, visible);
    TProbeTrayIcon icon(nullptr);
    for (const QString& step : steps) {
        if (step == "show")
            icon.SetVisible(true);
        else if (step == "hide")
            icon.SetVisible(false);
        else if (step == "tray+")
            icon.Available = true;
        else if (step == "tray-")
            icon.Available = false;
        else if (step == "poll")
            icon.CheckTray();
        else
            QFAIL(qPrintable("unknown step " + step));
    }
    QCOMPARE(icon.Adds, adds);
    QCOMPARE(icon.Removes, removes);
    QCOMPARE(icon.Registered(), registered);
    QCOMPARE(icon.Visible(), visible);
}

void TTrayIconTest::newTrayGetsANewRegistration()
{
    TProbeTrayIcon icon(nullptr);
    icon.Available = true;
    icon.SetVisible(true);
    // The QPointer turns null when the QSystemTrayIcon object is destroyed. This lets the test see
    // that the old registration was deleted, not reused.
    QPointer<QSystemTrayIcon> first = icon.SystemIcon();
    QVERIFY(first);
    icon.Available = false;
    icon.CheckTray();
    icon.Available = true;
    icon.CheckTray();
    QVERIFY(icon.SystemIcon() != nullptr);
    // QTRY_VERIFY keeps processing events until the pointer is null or the timeout passes. A
    // deletion that goes through the event loop still passes.
    QTRY_VERIFY(first.isNull()); // the old registration is gone for good
    // The new registration carries the same tooltip again.
    QCOMPARE(icon.SystemIcon()->toolTip(), QStringLiteral("Corvane"));
    // The periodic check runs by itself while the icon is meant to be shown.
    icon.Available = false;
    // No CheckTray call follows. Only the timer-driven check can unregister the icon, and it must
    // do so within three poll intervals.
    QTRY_VERIFY_WITH_TIMEOUT(!icon.Registered(), 3 * TTrayIcon::PollIntervalMs);
}

void TTrayIconTest::tipMenuAndImage()
{
    QMenu menu;
    TProbeTrayIcon icon(nullptr);
    icon.PopupMenu = &menu;
    const int small = QApplication::style()->pixelMetric(QStyle::PM_SmallIconSize);
    // The expected size is the style's small icon metric scaled by the device pixel ratio. For
    // example, 16 at ratio 2 gives 32x32.
    QCOMPARE(icon.GetIconSize(), QSize(small, small) * qApp->devicePixelRatio());
    QCOMPARE(icon.Tip(), QStringLiteral("Corvane"));
    icon.DrawIcon("MAIN_ICON_WINDOWS");
    QVERIFY(icon.Icon().availableSizes().contains(icon.GetIconSize()));
    // Drawn, not an empty square.
    const QImage image = icon.Icon().pixmap(icon.GetIconSize()).toImage();
    QCOMPARE(image.size(), icon.GetIconSize());
    // A non-zero alpha at the centre shows the image was really drawn, not left transparent.
    QVERIFY(qAlpha(image.pixel(image.width() / 2, image.height() / 2)) > 0);
    icon.Available = true;
    icon.SetVisible(true);
    QSystemTrayIcon* shown = icon.SystemIcon();
    QVERIFY(shown);
    QCOMPARE(shown->contextMenu(), &menu);
    QCOMPARE(shown->toolTip(), QStringLiteral("Corvane"));
    // Equal cache keys show the registered icon carries the same QIcon data as the wrapper.
    QCOMPARE(shown->icon().cacheKey(), icon.Icon().cacheKey());
    // A new image reaches the shown icon.
    QPixmap red(icon.GetIconSize());
    red.fill(Qt::red);
    icon.SetIcon(QIcon(red));
    // The already-registered object, the same `shown` pointer, receives the new image without a
    // new registration.
    QCOMPARE(shown->icon().cacheKey(), icon.Icon().cacheKey());
    // An image name that is not found throws instead of leaving the old image.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, icon.DrawIcon("NO_SUCH_IMAGE"));
}

void TTrayIconTest::onlyASingleClickRunsTheHandler_data()
{
    // The activation reason is stored as an int and cast back to the enum in the test.
    QTest::addColumn<int>("reason");
    QTest::addColumn<int>("clicks");
    QTest::newRow("click") << int(QSystemTrayIcon::Trigger) << 1;
    QTest::newRow("double click") << int(QSystemTrayIcon::DoubleClick) << 0;
    QTest::newRow("context menu") << int(QSystemTrayIcon::Context) << 0;
    QTest::newRow("middle click") << int(QSystemTrayIcon::MiddleClick) << 0;
}

void TTrayIconTest::onlyASingleClickRunsTheHandler()
{
    QFETCH(int, reason);
    QFETCH(int, clicks);
    TProbeTrayIcon icon(nullptr);
    icon.Available = true;
    icon.SetVisible(true);
    // Without a handler a click is ignored.
    emit icon.SystemIcon()->activated(QSystemTrayIcon::Trigger);
    int count = 0;
    icon.OnClick = [&count] { ++count; };
    // Only QSystemTrayIcon::Trigger runs the handler. Double, context and middle clicks leave
    // count at 0.
    emit icon.SystemIcon()->activated(static_cast<QSystemTrayIcon::ActivationReason>(reason));
    QCOMPARE(count, clicks);
}

void TTrayIconTest::destructionRemovesTheIcon()
{
    // The icon has a parent but is deleted directly. This checks that the destructor itself
    // unregisters the icon, not the parent's cleanup.
    QObject owner;
    auto* icon = new TProbeTrayIcon(&owner);
    icon->Available = true;
    icon->SetVisible(true);
    QPointer<QSystemTrayIcon> shown = icon->SystemIcon();
    QVERIFY(shown);
    delete icon;
    // This is checked at once, without QTRY, so the system icon must be gone by the time delete
    // returns.
    QVERIFY(shown.isNull());
}

int main(int argc, char** argv)
{
    // The GUI test environment is created before the QApplication, and this order is kept.
    test::TGuiTestEnv env;
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Corvane"));
    TTrayIconTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tray_icon_test.moc"
