// Pictures for review, not compared with stored pixels: the main window in
// French with a few devices, and the activity window in dark mode. They are
// written to the screenshots folder of the build.
#include "GuiTestEnv.h"
#include "OfflineMainWindow.h"
#include "base/Clock.h"
#include "base/Language.h"
#include "core/Database.h"
#include "core/DeviceItem.h"
#include "gui/ActivityWindow.h"
#include "gui/DarkMode.h"
#include "gui/FoundDeviceItem.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QSet>
#include <QTest>

#include <memory>

using namespace corvane;

namespace {

// The one device address the activity test uses: the device row is saved under it, each activity
// is recorded for it, and the activity window is opened for it, so the window finds exactly these
// records.
const THWAddr Device{{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}};

// Builds a heap-allocated found-device row that the caller hands to AddNode; its MAC shares the
// first five octets with Device and takes the last from the caller, so the three rows differ only
// in that octet.
TFoundDeviceItem* Row(const char* ip, std::uint8_t lastOctet, std::int32_t ping, const char* host)
{
    auto* item = new TFoundDeviceItem;
    item->IP = StrToIPAddr(ip);
    item->MAC = THWAddr{{0x00, 0x1A, 0x2B, 0x3C, 0x4D, lastOctet}};
    item->PingTime = ping;
    item->HostName = host;
    return item;
}

// Saves the window's picture and checks that it holds more than one colour.
void Shoot(QWidget* window, const QString& name)
{
    const QString folder = QStringLiteral(CORVANE_SCREENSHOT_DIR);
    QVERIFY(QDir().mkpath(folder));
    const QImage image = window->grab().toImage();
    QVERIFY(!image.isNull());
    QSet<QRgb> colours;
    // Samples every third pixel in both directions; an 800 x 600 grab gives 267 x 200 = 53400
    // samples, enough to tell a drawn window from a blank one.
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            colours.insert(image.pixel(x, y));
    QVERIFY2(colours.size() > 10, "the window drew next to nothing");
    const QString path = folder + QLatin1Char('/') + name;
    // The path goes into the failure text, so a failed save names the file that could not be
    // written.
    QVERIFY2(image.save(path), qPrintable(path));
    qInfo("screenshot: %s", qPrintable(path));
}

} // namespace

class TScreenshotTest : public QObject {
    Q_OBJECT
private slots:
    // Light first: dark mode, once on, stays on for the process.
    void mainWindowInFrench()
    {
        // CONFIG is emptied first so values left by other runs cannot change the window; only the
        // four values written here shape it.
        Database().Exec("DELETE FROM CONFIG");
        Database().WriteValue("AdvDhcpMonitor", false);
        Database().WriteValue("Language", std::string("French"));
        Database().WriteValue("DarkMode", false);
        auto window = TfmCVNMain::Create<test::TOfflineMainWindow>({});
        window->GenIfName = "eth0";
        window->stMainView->AddNode(Row("192.168.1.1", 0x01, 1, "router.lan"));
        window->stMainView->AddNode(Row("192.168.1.20", 0x14, 3, "printer.lan"));
        window->stMainView->AddNode(Row("192.168.1.33", 0x21, -1, ""));
        // Called after the three rows are added, so the status bar is refreshed before the picture
        // is taken.
        window->UpdateStatusBar();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Shows that the "Language" value written above reached the language object before the
        // picture is taken.
        QCOMPARE(QString::fromStdString(Lang().LanguageName()), QString("French"));
        Shoot(window.get(), QStringLiteral("main-window-french.png"));
        // Set back to English so the next slot starts in the default language.
        Lang().SetLanguage("English");
    }

    void activityWindowInDarkMode()
    {
        TDarkMode dark;
        dark.Enable();
        QVERIFY(dark.Enabled());
        // The calendar colours come from the dark-mode palette so the activity calendar matches
        // the dark window.
        CalendarBackColor = ToQColor(TDarkMode::WindowColor());
        CalendarTextColor = ToQColor(TDarkMode::TextColor());
        TFixedClock clock(EncodeDateTime(2026, 5, 20, 15, 30, 0));
        TDeviceItem item(Device);
        Database().SaveDevice(item);
        // The clock is moved before each AddActivity so the records fall on six mornings of May at
        // 9:10.
        for (int day : {4, 5, 11, 12, 13, 18}) {
            clock.Set(EncodeDateTime(2026, 5, day, 9, 10, 0));
            Database().AddActivity(Device, StrToIPAddr("192.168.1.20"));
        }
        // Three records on 19 May, at 8:10, 9:10 and 14:10.
        for (int hour : {8, 9, 14}) {
            clock.Set(EncodeDateTime(2026, 5, 19, hour, 10, 0));
            Database().AddActivity(Device, StrToIPAddr("192.168.1.20"));
        }
        // Back to 20 May 15:30, so when the window opens, every record lies in the past.
        clock.Set(EncodeDateTime(2026, 5, 20, 15, 30, 0));
        auto* window = new TfmActivity(nullptr, Device, "00-1A-2B-3C-4D-5E", "Acme Networks");
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        Shoot(window, QStringLiteral("activity-window-dark.png"));
        window->close();
    }
};

int main(int argc, char** argv)
{
    // The test environment is built before QApplication and so outlives it.
    test::TGuiTestEnv env;
    QApplication app(argc, argv);
    // Without this, closing the activity window, the last one open, would quit the application
    // while tests still run.
    app.setQuitOnLastWindowClosed(false);
    TScreenshotTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ScreenshotTest.moc"
