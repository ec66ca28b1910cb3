// The activity, device properties and about windows, on a real database in a
// temporary folder at a fixed clock.
#include "GuiTestEnv.h"
#include "base/Clock.h"
#include "base/Language.h"
#include "base/OSUtil.h"
#include "core/Database.h"
#include "core/DeviceItem.h"
#include "corvane/Version.h"
#include "gui/AboutWindow.h"
#include "gui/ActivityWindow.h"
#include "gui/CalendarLite.h"
#include "gui/LazVirtualStringTree.h"
#include "gui/PropertiesWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

using namespace corvane;

namespace {

// Device is the address every window is opened for; Other stands for a second device whose
// activity must not show up.
const THWAddr Device{{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}};
const THWAddr Other{{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5F}};

// "Now" of every test: 2026-05-20 15:30, a Wednesday.
TDateTime TestNow()
{
    return EncodeDateTime(2026, 5, 20, 15, 30, 0);
}

// One hour of recorded activity: day, hour, address text and device; Mac defaults to Device, so
// most data rows can leave it out.
struct TSighting {
    QDate Day;
    int Hour;
    const char* IP;
    THWAddr Mac = Device;
};

} // namespace

// These declarations let QTest data columns hold the vectors; QDate is already a known meta type.
Q_DECLARE_METATYPE(std::vector<TSighting>)
Q_DECLARE_METATYPE(std::vector<QDate>)

namespace {

// Records the sightings through the database's own hourly record.
void Record(const std::vector<TSighting>& sightings)
{
    // AddActivity is called while the clock reads ten past the sighting's hour, so each entry
    // lands in that hour of that day.
    TFixedClock clock(TestNow());
    for (const TSighting& s : sightings) {
        TDeviceItem item(s.Mac);
        // Every sighting saves its device row before its activity is added, and that includes
        // Other.
        Database().SaveDevice(item);
        clock.Set(EncodeDateTime(s.Day.year(), s.Day.month(), s.Day.day(), s.Hour, 10, 0));
        Database().AddActivity(s.Mac, StrToIPAddr(s.IP));
        // A second sighting in the same hour keeps the first address.
        Database().AddActivity(s.Mac, StrToIPAddr("10.9.9.9"));
    }
}

// The calendar's plain-grid date of each cell of the month shown.
std::map<QDate, QRect> CellRects(TCalendarLite* cal, QTableView* view)
{
    // The grid cells hold only day numbers, so each cell's month is inferred from its row and its
    // number.
    std::map<QDate, QRect> cells;
    const QDate first(cal->yearShown(), cal->monthShown(), 1);
    for (int r = 0; r < view->model()->rowCount(); ++r) {
        for (int c = 0; c < view->model()->columnCount(); ++c) {
            const QModelIndex index = view->model()->index(r, c);
            bool isDay = false;
            const int day = index.data().toInt(&isDay);
            // Header and empty cells yield no positive integer and are skipped.
            if (!isDay || day < 1)
                continue;
            QDate date(first.year(), first.month(), day);
            // In the top two rows, days above 20 belong to the previous month; in row 4 and below,
            // days under 15 belong to the next month. For example, a 30 in row 0 becomes the
            // previous month's first day plus 29 days.
            if (r <= 1 && day > 20)
                date = first.addMonths(-1).addDays(day - 1);
            else if (r >= 4 && day < 15)
                date = first.addMonths(1).addDays(day - 1);
            // visualRect gives the cell's rectangle in the view's viewport coordinates.
            cells[date] = view->visualRect(index);
        }
    }
    return cells;
}

QString HourText(int hour)
{
    // Hour labels use the locale's short time format, so they follow the locale set in
    // initTestCase; with it, hour 7 gives "07:00", as the column test expects.
    return QLocale().toString(QTime(hour, 0), QLocale::ShortFormat);
}

void SavePng(QWidget* w, const char* name)
{
    // The saved images are not read back by any test.
    w->grab().save(QStringLiteral("/tmp/") + QString::fromLatin1(name));
}

} // namespace

class WindowsTest : public QObject {
    Q_OBJECT
private:
    // Env_ gives each test a fresh temporary folder: it is built in init and dropped in cleanup.
    std::unique_ptr<test::TGuiTestEnv> Env_;
    // Owner_ is the parent of the windows under test, so deleting it destroys them;
    // activityListsTheHourTextsAndItsColumns relies on this.
    std::unique_ptr<QWidget> Owner_;

private slots:
    void initTestCase()
    {
        // A fixed English UK locale keeps HourText and the expected time strings the same on every
        // machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    }
    void init()
    {
        Env_ = std::make_unique<test::TGuiTestEnv>();
        // The database file lies inside the per-test folder, so each test gets a new database
        // file.
        OpenDatabase((Env_->Root() + "/Corvane.DB").toStdString());
        Owner_ = std::make_unique<QWidget>();
        Owner_->resize(800, 700);
        Owner_->show();
    }
    void cleanup()
    {
        // The language is reset even when a test that switched to Russian failed part-way.
        Lang().SetLanguage("English");
        // Windows go before the database is released, and the database goes before the folder that
        // holds its file is removed.
        Owner_.reset();
        ReleaseDatabase();
        Env_.reset();
    }

    void activityOpensOnTheLastActiveDayAndMarksPlainDays_data()
    {
        QTest::addColumn<std::vector<TSighting>>("sightings");
        QTest::addColumn<QDate>("expectedDay");
        QTest::addColumn<QStringList>("expectedRows");
        QTest::addColumn<std::vector<QDate>>("marked");

        const QDate today(2026, 5, 20);
        QTest::newRow("seen today only")
            << std::vector<TSighting>{{today, 14, "192.168.1.20"}, {today, 9, "192.168.1.21"}}
            << today << QStringList{HourText(9) + "\t192.168.1.21", HourText(14) + "\t192.168.1.20"}
            << std::vector<QDate>{};
        // Three months back: the last day is chosen (and so not coloured); an
        // earlier day of that month is; activity of another device and a day
        // of the next month shown in the grid are not.
        QTest::newRow("last seen three months ago")
            << std::vector<TSighting>{{QDate(2026, 2, 3), 23, "192.168.1.7"},
                                      {QDate(2026, 2, 17), 0, "192.168.1.8"},
                                      {QDate(2026, 2, 17), 22, "192.168.1.9"},
                                      {QDate(2026, 2, 10), 8, "192.168.1.3", Other},
                                      {QDate(2026, 1, 31), 8, "192.168.1.4"}}
            << QDate(2026, 2, 17) << QStringList{HourText(0) + "\t192.168.1.8", HourText(22) + "\t192.168.1.9"}
            << std::vector<QDate>{QDate(2026, 2, 3)};
        // With no activity, the calendar opens on today and the list stays empty.
        QTest::newRow("never seen") << std::vector<TSighting>{} << today << QStringList{} << std::vector<QDate>{};
    }
    void activityOpensOnTheLastActiveDayAndMarksPlainDays()
    {
        QFETCH(std::vector<TSighting>, sightings);
        QFETCH(QDate, expectedDay);
        QFETCH(QStringList, expectedRows);
        QFETCH(std::vector<QDate>, marked);
        Record(sightings);
        // Record's clock ends with its loop, so a new fixed clock sets the current time for the
        // window itself.
        TFixedClock clock(TestNow());

        // The QPointer turns null once the window deletes itself, which the final check relies on.
        QPointer<TfmActivity> w = new TfmActivity(Owner_.get(), Device, "00-1A-2B-3C-4D-5E", "Acme Networks");
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QCOMPARE(w->windowTitle(), QString("Activity"));
        QCOMPARE(w->lbMacAddressValue->text(), QString("00-1A-2B-3C-4D-5E"));
        QCOMPARE(w->lbVendorValue->text(), QString("Acme Networks"));
        // The week's first day comes from the operating system's services, not from the locale set
        // in initTestCase.
        QCOMPARE(w->clCal->firstDayOfWeek(), static_cast<Qt::DayOfWeek>(OSServices().GetFirstDayOfWeek()));
        QCOMPARE(w->clCal->selectedDate(), expectedDay);
        QCOMPARE(w->clCal->monthShown(), expectedDay.month());
        // Rows come back as tab-joined cells in hour order; in "seen today only" the 9 o'clock row
        // comes first although it was recorded second.
        QCOMPARE(w->stReport->GetRowsText(false, -1), expectedRows);

        // What is painted: sky blue exactly on the plain days with activity.
        auto* view = w->clCal->findChild<QTableView*>();
        QVERIFY(view);
        const QImage image = view->grab().toImage();
        const auto cells = CellRects(w->clCal, view);
        // 28 is the fewest days any month has, so fewer cells mean the grid was not read.
        QVERIFY(cells.size() >= 28);
        for (const auto& [date, rect] : cells) {
            // Sampling three pixels in from the corner steps past the frame that today's cell
            // carries and reads the fill.
            const QColor inside = image.pixelColor(rect.topLeft() + QPoint(3, 3));
            const bool isMarked = std::find(marked.begin(), marked.end(), date) != marked.end();
            // The date in the failure message names the cell whose colour is wrong.
            QVERIFY2((inside == TfmActivity::ActiveDayColor()) == isMarked, qPrintable(date.toString(Qt::ISODate)));
        }
        // Today stays uncoloured even with activity, and carries the grey frame.
        if (cells.contains(TCalendarLite::TodayDate())) {
            const QRect rect = cells.at(TCalendarLite::TodayDate());
            QCOMPARE(image.pixelColor(rect.topLeft()), QColor(Qt::gray));
        }
        // Data tags contain spaces, which are replaced so the file name has none; "never seen"
        // becomes "never-seen".
        SavePng(w, qPrintable(QStringLiteral("corvane-activity-%1.png").arg(QTest::currentDataTag()).replace(' ', '-')));

        // Another day: its hours, or none.
        w->clCal->setSelectedDate(expectedDay.addDays(-1));
        // No data row has activity on the day before the expected one, so the list, the Hours
        // store and the text callback are all empty.
        QCOMPARE(w->stReport->RootNodeCount(), 0);
        QVERIFY(w->Hours.empty());
        QCOMPARE(w->stReportGetText(0, 0), QString());

        // Closing frees the window.
        w->close();
        // The window deletes itself on close through a deferred delete, so the check polls the
        // event loop until the pointer clears.
        QTRY_VERIFY(w.isNull());
    }

    // The calendar's own colours, light and dark: the neighbouring months'
    // days stay greyed, and the numbers on the sky-blue days stay readable.
    void activityCalendarReadsInBothThemes_data()
    {
        QTest::addColumn<QColor>("back");
        QTest::addColumn<QColor>("text");
        QTest::newRow("light") << QColor(Qt::white) << QColor(Qt::black);
        QTest::newRow("dark") << QColor(32, 32, 32) << QColor(Qt::white);
    }
    void activityCalendarReadsInBothThemes()
    {
        QFETCH(QColor, back);
        QFETCH(QColor, text);
        // Tuesdays, so the weekend's own colour plays no part.
        Record({{QDate(2026, 2, 3), 9, "192.168.1.7"}, {QDate(2026, 2, 10), 9, "192.168.1.7"},
                {QDate(2026, 2, 17), 9, "192.168.1.7"}});
        TFixedClock clock(TestNow());
        // The calendar colours are globals read when the window is built, so they are swapped only
        // around the constructor and restored at once.
        const QColor savedBack = CalendarBackColor;
        const QColor savedText = CalendarTextColor;
        CalendarBackColor = back;
        CalendarTextColor = text;
        std::unique_ptr<TfmActivity> w(new TfmActivity(Owner_.get(), Device, "x", "y"));
        CalendarBackColor = savedBack;
        CalendarTextColor = savedText;
        // With delete-on-close off, the window cannot delete itself; the unique_ptr deletes it at
        // the end of the test.
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QCOMPARE(w->clCal->monthShown(), 2);
        auto* view = w->clCal->findChild<QTableView*>();
        QVERIFY(view);

        // Each model index is paired with a date by matching its rect against the ones CellRects
        // found, so the foreground role can be read per date.
        std::map<QDate, QModelIndex> indexes;
        for (int r = 0; r < view->model()->rowCount(); ++r)
            for (int c = 0; c < view->model()->columnCount(); ++c) {
                const QModelIndex index = view->model()->index(r, c);
                for (const auto& [date, rect] : CellRects(w->clCal, view))
                    if (rect == view->visualRect(index))
                        indexes[date] = index;
            }
        const auto foreground = [&](QDate date) {
            return view->model()->data(indexes.at(date), Qt::ForegroundRole).value<QBrush>().color();
        };
        // Both cells are Tuesdays without activity, one from the neighbouring month and one from
        // the month shown, so only the month decides their colour.
        QVERIFY(indexes.contains(QDate(2026, 1, 27)) && indexes.contains(QDate(2026, 2, 24)));
        QCOMPARE(foreground(QDate(2026, 2, 24)), text);
        const QColor neighbour = foreground(QDate(2026, 1, 27));
        QVERIFY2(neighbour != text, qPrintable(neighbour.name()));
        // Against the background, the neighbouring month's days must be fainter than normal text
        // but still above a ratio of 1.5.
        QVERIFY(TCalendarLite::Contrast(neighbour, back) < TCalendarLite::Contrast(text, back));
        QVERIFY(TCalendarLite::Contrast(neighbour, back) > 1.5);

        // The numbers of a sky-blue day: the strongest pixel stands well out.
        const QImage image = view->grab().toImage();
        const QRect cell = CellRects(w->clCal, view).at(QDate(2026, 2, 10));
        const QColor fill = TfmActivity::ActiveDayColor();
        // The search starts at 1 and keeps the highest contrast against the fill over every pixel
        // of the cell; the digits must reach 4.5.
        double strongest = 1;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
                strongest = std::max(strongest, TCalendarLite::Contrast(image.pixelColor(x, y), fill));
        QVERIFY2(strongest >= 4.5, qPrintable(QString::number(strongest)));
    }

    void activityListsTheHourTextsAndItsColumns()
    {
        const QDate today(2026, 5, 20);
        // Putting an IPv6 address in the second hour checks that the column shows it as written.
        Record({{today, 7, "192.168.1.20"}, {today, 13, "fe80::1"}});
        TFixedClock clock(TestNow());
        auto* w = new TfmActivity(Owner_.get(), Device, "x", "y");
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QCOMPARE(w->stReport->ColumnText(0), QString("Time"));
        QCOMPARE(w->stReport->ColumnText(1), QString("IP address"));
        QCOMPARE(w->stReport->ListOptions(), std::uint8_t(0x26));
        QCOMPARE(w->stReportGetText(0, 0), QString("07:00"));
        QCOMPARE(w->stReportGetText(1, 0), QString("13:00"));
        QCOMPARE(w->stReportGetText(1, 1), QString("fe80::1"));
        // Column 2, row 2 and row -1 are out of range; each gives empty text rather than failing.
        QCOMPARE(w->stReportGetText(1, 2), QString());
        QCOMPARE(w->stReportGetText(2, 0), QString());
        QCOMPARE(w->stReportGetText(-1, 1), QString());
        // Two windows at once; the owner takes both with it.
        QPointer<TfmActivity> second = new TfmActivity(Owner_.get(), Other, "x", "y");
        second->show();
        QPointer<TfmActivity> first = w;
        // Resetting Owner_ deletes its children at once, so no event processing is needed before
        // the checks.
        Owner_.reset();
        QVERIFY(first.isNull());
        QVERIFY(second.isNull());
    }

    void propertiesShowsTheRowsOfItsCaller_data()
    {
        QTest::addColumn<bool>("found");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QStringList>("values");
        QTest::newRow("current scan") << true << QStringList{"IP address", "MAC address", "Vendor"}
                                      << QStringList{"192.168.1.20", "00:1A:2B:3C:4D:5E", "Acme Networks"};
        QTest::newRow("stored device") << false << QStringList{"MAC address", "Vendor", "Last Seen"}
                                       << QStringList{"00:1A:2B:3C:4D:5E", "Acme Networks", "Yesterday"};
    }
    void propertiesShowsTheRowsOfItsCaller()
    {
        QFETCH(bool, found);
        QFETCH(QStringList, captions);
        QFETCH(QStringList, values);
        // The values come in display order: the found device shows its IP first, and the stored
        // one shows its last-seen text last; either way the MAC and vendor end up in MacText and
        // VendorText.
        const auto dialog = found ? TfmProperties::CreateFound(Owner_.get(), Device, values[0], values[1], values[2])
                                  : TfmProperties::CreateStored(Owner_.get(), Device, values[0], values[1], values[2]);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        QCOMPARE(dialog->windowTitle(), QString("Properties"));
        const QLabel* texts[] = {dialog->lbText1, dialog->lbText2, dialog->lbText3};
        const QLabel* shown[] = {dialog->lbValue1, dialog->lbValue2, dialog->lbValue3};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(texts[i]->text(), captions[i]);
            QCOMPARE(shown[i]->text(), values[i]);
            QVERIFY(shown[i]->font().bold());
        }
        QCOMPARE(dialog->MacText, QString("00:1A:2B:3C:4D:5E"));
        QCOMPARE(dialog->VendorText, QString("Acme Networks"));
        QCOMPARE(dialog->HWAddr, Device);
        QCOMPARE(dialog->cbKnownDevice->text(), QString("I know this computer or device"));
        QVERIFY(dialog->btOK->width() >= 100);
        QVERIFY(dialog->btActivity->width() >= 100);
        QVERIFY(dialog->btActivity->geometry().right() < dialog->btOK->geometry().left());
        // Centred on its owner.
        QVERIFY((dialog->frameGeometry().center() - Owner_->frameGeometry().center()).manhattanLength() <= 4);
        SavePng(dialog.get(), found ? "corvane-properties-found.png" : "corvane-properties-stored.png");
    }

    void propertiesSavesTheEditOnlyOnOK_data()
    {
        QTest::addColumn<bool>("pressOK");
        QTest::newRow("OK") << true;
        QTest::newRow("close box") << false;
    }
    void propertiesSavesTheEditOnlyOnOK()
    {
        QFETCH(bool, pressOK);
        TDeviceItem stored(Device);
        stored.Info = "printer";
        // A comment is stored first, so the dialog has to load it into mmComment.
        Database().SaveDevice(stored);

        const auto dialog = TfmProperties::CreateFound(Owner_.get(), Device, "192.168.1.20", "x", "y");
        // EditDeviceProperties runs the dialog modally, so the edits are queued on a zero timer,
        // with the dialog as context, and run inside that loop.
        QTimer::singleShot(0, dialog.get(), [&] {
            QCOMPARE(dialog->mmComment->toPlainText(), QString("printer"));
            QVERIFY(!dialog->cbKnownDevice->isChecked());
            // Enter adds no line break to the comment.
            dialog->mmComment->setFocus();
            dialog->mmComment->moveCursor(QTextCursor::End);
            QTest::keyClicks(dialog->mmComment, " upstairs");
            // Key_Return is the main key and Key_Enter the keypad one; both are tried.
            QTest::keyClick(dialog->mmComment, Qt::Key_Return);
            QTest::keyClick(dialog->mmComment, Qt::Key_Enter);
            dialog->cbKnownDevice->setChecked(true);
            if (pressOK)
                QTest::mouseClick(dialog->btOK, Qt::LeftButton);
            else
                dialog->close();
        });
        // The result is true only when OK closed the dialog; the close box gives false.
        QCOMPARE(EditDeviceProperties(*dialog, stored), pressOK);

        // What the database holds now.
        TDatabase& db = Database();
        {
            // Plain SQL reads the row back, so the check sees what was written to the database,
            // not the in-memory item; the statement ends with the block.
            TSQLiteDB::TStatementScope statement(db, "SELECT INFO, KNOWN FROM DEVICE WHERE HWADDR = :HWADDR");
            db.BindHWAddr("HWADDR", Device);
            QVERIFY(db.Step());
            QCOMPARE(QString::fromStdString(db.ColumnText(0)), pressOK ? QString("printer upstairs") : QString("printer"));
            QCOMPARE(db.ColumnBool(1), pressOK);
        }
        // After OK, the caller's item is also updated to match what was saved.
        QCOMPARE(stored.Known, pressOK);
    }

    void windowsTranslateCaptionsButNotTheDevicesData()
    {
        // The language is switched at run time; cleanup switches it back even if a check here
        // fails.
        Lang().SetLanguage("Russian");
        const auto dialog = TfmProperties::CreateFound(Owner_.get(), Device, "192.168.1.20", "x", "Vendor");
        dialog->mmComment->setPlainText("Vendor");
        dialog->show();
        QCOMPARE(dialog->lbText3->text(), QString::fromUtf8("Производитель"));
        QCOMPARE(dialog->cbKnownDevice->text(), QString::fromUtf8("Я знаю этот компьютер или устройство"));
        // A comment or value that happens to be a translation key is data: unchanged.
        QCOMPARE(dialog->lbValue3->text(), QString("Vendor"));
        QCOMPARE(dialog->mmComment->toPlainText(), QString("Vendor"));
        auto* activity = new TfmActivity(Owner_.get(), Device, "x", "Vendor");
        activity->show();
        QCOMPARE(activity->windowTitle(), QString::fromUtf8("Активность"));
        QCOMPARE(activity->stReport->ColumnText(0), QString::fromUtf8("Время"));
        QCOMPARE(activity->lbVendorValue->text(), QString("Vendor"));
        Lang().SetLanguage("English");
        // Shown again: back in English.
        activity->hide();
        activity->show();
        QCOMPARE(activity->windowTitle(), QString("Activity"));
        QCOMPARE(activity->stReport->ColumnText(0), QString("Time"));
    }

    void propertiesActivityGoesWithTheDialog()
    {
        auto dialog = TfmProperties::CreateStored(Owner_.get(), Device, "00:1A:2B:3C:4D:5E", "Acme", "Today");
        dialog->show();
        QTest::mouseClick(dialog->btActivity, Qt::LeftButton);
        // The activity window is created as a child of the properties dialog, so findChild can
        // find it and resetting the dialog destroys it.
        QPointer<TfmActivity> activity = dialog->findChild<TfmActivity*>();
        QVERIFY(activity);
        QVERIFY(activity->isVisible());
        QVERIFY(!activity->isModal());
        QCOMPARE(activity->HWAddr, Device);
        QCOMPARE(activity->lbMacAddressValue->text(), QString("00:1A:2B:3C:4D:5E"));
        QCOMPARE(activity->lbVendorValue->text(), QString("Acme"));
        dialog.reset();
        QVERIFY(activity.isNull());
    }

    void aboutShowsVersionProcessorAndAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("with a web address") << QString("https://www.example.org/corvane/");
        QTest::newRow("without") << QString();
    }
    void aboutShowsVersionProcessorAndAddress()
    {
        QFETCH(QString, address);
        // The subclass records the addresses it is asked to open instead of opening them, so a
        // click can be checked with no effect outside the test.
        struct TProbeAbout : TfmAbout {
            using TfmAbout::TfmAbout;
            QStringList Opened;
            void OpenURL(const QString& url) override { Opened << url; }
        } about(Owner_.get(), address);
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        QCOMPARE(about.windowTitle(), QString("About"));
        // The version label's lines are joined by CR LF; a third line appears only when an address
        // is given.
        const QStringList lines = about.lbVersion->text().split("\r\n");
        QCOMPARE(lines.value(0), QString("Corvane 2.2.4 [%1]").arg(CORVANE_PROCESSOR)); // this release
        QVERIFY(lines.value(1).contains("2025"));
        QVERIFY(about.lbVersion->font().bold());
        QVERIFY(about.lbInfo->wordWrap());
        QVERIFY(about.lbInfo->text().contains("copyright"));
        // Clicking the version label opens the address, if there is one; the branches below check
        // both outcomes.
        QTest::mouseClick(about.lbVersion, Qt::LeftButton);
        if (address.isEmpty()) {
            QCOMPARE(lines.size(), 2);
            QVERIFY(about.Opened.isEmpty());
            QCOMPARE(about.lbVersion->cursor().shape(), Qt::ArrowCursor);
        } else {
            QCOMPARE(lines.value(2), address);
            QCOMPARE(about.Opened, QStringList{address});
            QCOMPARE(about.lbVersion->cursor().shape(), Qt::PointingHandCursor);
        }
        SavePng(&about, address.isEmpty() ? "corvane-about-plain.png" : "corvane-about.png");
    }
};

QTEST_MAIN(WindowsTest)
#include "WindowsTest.moc"
