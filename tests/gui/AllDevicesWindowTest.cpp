// The all-devices window on a real database in private folders.
#include "gui/AllDevicesWindow.h"

#include "base/Clock.h"
#include "core/Database.h"
#include "core/DeviceDict.h"
#include "core/DeviceListFile.h"
#include "gui/LazVirtualStringTree.h"
#include "gui/PropertiesWindow.h"
#include "net/Formatter.h"
#include "net/IPAddr.h"
#include "tests/gui/GuiTestEnv.h"
#include "tests/gui/SavedList.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QtTest>

#include <fstream>
#include <malloc.h>
#include <memory>
#include <string>
#include <vector>

using namespace corvane;

namespace {

// Parses MAC text through StrToMAC; every caller in this file passes colon-separated hex such as
// "02:00:00:00:00:01".
THWAddr Mac(const char* text)
{
    return StrToMAC(text);
}

// Answers the window's questions without showing anything.
class TTestWindow : public TfmDeviceManager {
public:
    // Gives no parent and three empty icons, so the window is built without real images; the
    // overrides below replace every dialog it would open.
    TTestWindow() : TfmDeviceManager(nullptr, {QIcon(), QIcon(), QIcon()}) {}

    // Returned by AskForget; set it to false to take the "no" answer and check that nothing is
    // removed.
    bool ForgetAnswer = true;
    // Count of devices the window asked to forget; -1 means it has not asked since construction.
    int ForgetAsked = -1;
    // Handed back by both file questions; AskExportFile and AskImportFile always return true, so
    // every export and import runs on this name.
    QString FileName;
    // Export form picked in the save dialog; the export test shows that 1 writes CSV even under an
    // .xml name.
    int FilterIndex = 0;
    // Null: the properties window is cancelled.
    std::function<void(TfmProperties&)> OnProperties;
    // Collects every message passed to ShowError, in order, so a test can compare the exact text
    // or check that none was shown.
    QStringList Errors;

    using TfmDeviceManager::ShowError;

protected:
    // Records the count before answering, so a "no" answer still shows how many devices the window
    // meant to forget.
    bool AskForget(int count) override
    {
        ForgetAsked = count;
        return ForgetAnswer;
    }
    bool AskExportFile(QString& fileName, int& filterIndex) override
    {
        fileName = FileName;
        filterIndex = FilterIndex;
        return true;
    }
    bool AskImportFile(QString& fileName) override
    {
        fileName = FileName;
        return true;
    }
    // A false result is how the window learns the properties dialog was cancelled; with a callback
    // set, the dialog counts as confirmed after the callback has changed its fields.
    bool ExecProperties(TfmProperties& dialog) override
    {
        if (!OnProperties)
            return false;
        OnProperties(dialog);
        return true;
    }
    // Collects the message instead of showing a box, so a failing import or export never blocks
    // the test.
    void ShowError(const QString& text) override { Errors << text; }
};

// Creates the device in the in-memory list, or reuses the entry with the same MAC through
// GetOrAdd, and saves it to the database at once, so tests can check both stores. LastSeen is one
// unit after FirstSeen. The returned reference points into the device list and must not be used
// after ReleaseDeviceList.
TDeviceItem& AddDevice(const char* mac, bool known, const char* info, TDateTime firstSeen)
{
    TDeviceItem& item = DeviceList().GetOrAdd(Mac(mac));
    item.Known = known;
    item.Info = info;
    item.FirstSeen = firstSeen;
    item.LastSeen = firstSeen + 1;
    Database().SaveDevice(item);
    return item;
}

std::string Value(const std::string& sql)
{
    TDatabase& db = Database();
    TSQLiteDB::TStatementScope statement(db, sql);
    return db.Step() ? db.ColumnText(0) : std::string("<none>");
}

// Reads one column of the rows now shown, in display order, through the window's own CellText, so
// the filter, the find box and the sort all apply; hidden rows are left out.
QStringList Column(TfmDeviceManager& w, int column)
{
    QStringList texts;
    for (TNodeObject* node : w.stDevices->VisibleNodes())
        texts << w.CellText(node, column);
    return texts;
}

// VisibleNodes is called for its effect and its result dropped, before the tree's own selectAll;
// UpdateActions then recomputes the enabled commands for the new selection. With no visible row
// nothing is selected.
void SelectAll(TfmDeviceManager& w)
{
    w.stDevices->VisibleNodes();
    w.stDevices->selectAll();
    w.UpdateActions();
}

// Row numbers are model rows in the current sort order, so a test sorts first when it needs
// particular devices. ClearAndSelect with Rows replaces any earlier selection and covers whole
// rows; {0, 2, 3} on four rows sorted by MAC leaves only the second unselected.
void SelectRows(TfmDeviceManager& w, const std::vector<int>& rows)
{
    w.stDevices->VisibleNodes();
    QItemSelection selection;
    for (int r : rows) {
        const QModelIndex index = w.stDevices->model()->index(r, 0);
        selection.select(index, index);
    }
    w.stDevices->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    w.UpdateActions();
}

// A kB figure of /proc/self/status ("VmHWM", "VmRSS") in bytes; 0 when missing.
std::size_t StatusBytes(const std::string& key)
{
    // A line matches only when it starts with the key and a colon, so "VmRSS" never matches a
    // longer key; stoull skips the padding and stops at the " kB" unit, and the figure is scaled
    // from kilobytes to bytes.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, key.size() + 1, key + ":") == 0)
            return std::stoull(line.substr(key.size() + 1)) * 1024;
    return 0;
}

// Lets the peak resident size start again from the current one, after the
// heap gave back what earlier tests freed.
bool ResetPeakMemory()
{
    // malloc_trim first returns freed heap memory to the system, so the new peak does not start
    // from memory that earlier tests left in the allocator.
    malloc_trim(0);
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    // False when the write to clear_refs failed, so the test stops instead of reading a peak that
    // was never reset.
    return static_cast<bool>(clear);
}

// A device list file of Size bytes: one real item, then Filler repeated
// inside the Cache element up to the size.
void WriteLargeList(const QString& path, std::size_t size, const std::string& filler)
{
    // One real device, MAC 020000000077, known, comment "big", which the memory test looks up
    // after the import.
    const std::string head = "<?xml version=\"1.0\"?><CONFIG><Cache Count=\"1\">"
                             "<Item0 Known=\"True\" HWAddr=\"020000000077\" Comment=\"big\"/>";
    const std::string tail = "</Cache></CONFIG>";
    std::string block;
    // The filler is repeated into a block of at least 64 KiB so most of the file is written in
    // large chunks; with "<a/>" the block is exactly 16384 copies.
    while (block.size() < 64 * 1024)
        block += filler;
    std::ofstream out(path.toStdString(), std::ios::binary | std::ios::trunc);
    out << head;
    std::size_t written = head.size();
    // Whole blocks first while the tail still fits, then single fillers; the file ends less than
    // one filler below Size, e.g. 0 to 3 bytes under it with the 4-byte "<a/>".
    while (written + block.size() + tail.size() <= size) {
        out << block;
        written += block.size();
    }
    for (; written + filler.size() + tail.size() <= size; written += filler.size())
        out << filler;
    out << tail;
}

} // namespace

// init runs before each test slot, so every test starts with an empty device list and empty
// ACTIVITY, DEVICE and CONFIG tables.
class TAllDevicesWindowTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // Drops the in-memory list as well as the rows, so no TDeviceItem from an earlier test
        // survives into the next.
        ReleaseDeviceList();
        Database().Exec("DELETE FROM ACTIVITY; DELETE FROM DEVICE; DELETE FROM CONFIG");
    }

    // An empty store shows the message and enables only Import; adding a device and refreshing
    // hides the message and enables Export.
    void anEmptyStoreShowsTheMessageAndOnlyImport()
    {
        TTestWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.windowTitle(), QString("All devices ever seen on the network"));
        QVERIFY(w.lbEmpty->isVisible());
        QCOMPARE(w.lbEmpty->text(), QString("No devices have been detected yet.\nPlease scan your network first."));
        QVERIFY(!w.acExport->isEnabled());
        QVERIFY(w.acImport->isEnabled());
        QVERIFY(!w.acEdit->isEnabled());
        QVERIFY(!w.acForget->isEnabled());
        // Sizeable, unlike the other dialogs.
        QVERIFY(w.maximumSize().width() > w.width());

        AddDevice("00:02:55:00:00:01", true, "server", EncodeDate(2024, 1, 1));
        w.RefreshList();
        QVERIFY(!w.lbEmpty->isVisible());
        QVERIFY(w.acExport->isEnabled());
        // Rows hidden by the find box still count for Export.
        w.edFind->setText("nothing matches this");
        QCOMPARE(w.stDevices->VisibleNodes().size(), size_t(0));
        QVERIFY(w.acExport->isEnabled());
        // Selecting all with no visible row is run only to see that it does not fail; no result is
        // checked.
        SelectAll(w);
    }

    void filterAndSortKeysAreRestored_data()
    {
        QTest::addColumn<int>("storedFilter");
        QTest::addColumn<int>("storedColumn");
        QTest::addColumn<int>("storedDesc");
        QTest::addColumn<int>("filter");
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("descending");
        // -100 marks a row where nothing is written, so the window starts from its defaults:
        // filter 0, column 0, ascending.
        QTest::newRow("nothing stored") << -100 << -100 << -100 << 0 << 0 << false;
        QTest::newRow("unknown, last seen, descending") << 2 << 3 << 1 << 2 << 3 << true;
        QTest::newRow("known, comment") << 1 << 4 << 0 << 1 << 4 << false;
        // An out-of-range or negative stored filter falls back to index 0, while the stored sort
        // column and direction still apply.
        QTest::newRow("filter out of range") << 7 << 1 << 1 << 0 << 1 << true;
        QTest::newRow("negative filter") << -1 << 2 << 0 << 0 << 2 << false;
    }
    // The first window lives in its own block; once it is gone the stored values must read 2, 4
    // and 1, and a second window must come up with the same filter and sort.
    void filterAndSortKeysAreRestored()
    {
        QFETCH(int, storedFilter);
        QFETCH(int, storedColumn);
        QFETCH(int, storedDesc);
        if (storedFilter != -100) {
            Database().WriteValue("DeviceFilter", storedFilter);
            Database().WriteValue("DevManSortColumn", storedColumn);
            Database().WriteValue("DevManSortDesc", storedDesc);
        }
        {
            TTestWindow w;
            QTEST(w.cmbDevFilter->currentIndex(), "filter");
            QTEST(w.stDevices->SortColumn(), "column");
            QTEST(w.stDevices->SortDirection() == Qt::DescendingOrder, "descending");
            // Changed after the stored values were checked, so the values read after the block can
            // only come from these two calls.
            w.cmbDevFilter->setCurrentIndex(2);
            w.stDevices->SetSort(4, Qt::DescendingOrder);
        }
        QCOMPARE(Database().ReadValue("DeviceFilter", 0).AsInt(), 2);
        QCOMPARE(Database().ReadValue("DevManSortColumn", 0).AsInt(), 4);
        QCOMPARE(Database().ReadValue("DevManSortDesc", 0).AsInt(), 1);
        TTestWindow again;
        QCOMPARE(again.cmbDevFilter->currentIndex(), 2);
        QCOMPARE(again.stDevices->SortColumn(), 4);
        QCOMPARE(again.stDevices->SortDirection(), Qt::DescendingOrder);
    }

    // Stored filter 2 shows only unknown devices, here "stranger" and "visitor" in MAC order.
    void filterFindAndMarkWorkTogether()
    {
        AddDevice("02:00:00:00:00:01", true, "known one", EncodeDate(2024, 1, 1));
        AddDevice("02:00:00:00:00:02", false, "stranger", EncodeDate(2024, 1, 2));
        AddDevice("02:00:00:00:00:03", false, "visitor", EncodeDate(2024, 1, 3));
        Database().WriteValue("DeviceFilter", 2);
        TTestWindow w;
        QCOMPARE(Column(w, 4), (QStringList{"stranger", "visitor"}));

        // Marked known: stays until the list is rebuilt, and is stored at once.
        SelectRows(w, {0});
        // Row 0 is "stranger" under the default sort by MAC.
        QVERIFY(w.acMarkAsKnown->isEnabled());
        w.acMarkAsKnown->trigger();
        QCOMPARE(Column(w, 4), (QStringList{"stranger", "visitor"}));
        QVERIFY(DeviceList().TryGetValue(Mac("02:00:00:00:00:02"))->Known);
        QCOMPARE(Value("SELECT KNOWN FROM DEVICE WHERE HWADDR = '02:00:00:00:00:02'"), std::string("1"));

        // The find text matches "visitor" whatever the letter case: "VISIT" against lower-case
        // text.
        w.edFind->setText("VISIT");
        QCOMPARE(Column(w, 4), QStringList{"visitor"});
        // Another filter shows every row it takes, though the text stays.
        w.cmbDevFilter->setCurrentIndex(0);
        QCOMPARE(w.edFind->text(), QString("VISIT"));
        QCOMPARE(Column(w, 4).size(), 3);
        // Back on filter 2 the list is rebuilt: "stranger" is known now and dropped, and the find
        // text applies again, leaving "visitor".
        w.cmbDevFilter->setCurrentIndex(2);
        QCOMPARE(Column(w, 4), QStringList{"visitor"});

        // Only "visitor" is shown, so only it is selected; the count of unknown devices stays 1,
        // and filter 1 then lists the other two as known.
        SelectAll(w);
        w.acMarkAsUnknown->trigger();
        QCOMPARE(Value("SELECT COUNT(*) FROM DEVICE WHERE KNOWN = 0"), std::string("1"));
        w.cmbDevFilter->setCurrentIndex(1);
        QCOMPARE(Column(w, 4), (QStringList{"known one", "stranger"}));
    }

    void sortingFollowsTheColumnsOwnOrder()
    {
        // The first-seen times differ by milliseconds on one day, with one device a year earlier;
        // the comments include an empty one and two spellings of "alpha" in different case.
        AddDevice("00:02:55:00:00:01", false, "beta", EncodeDateTime(2024, 1, 1, 0, 0, 0, 2)); // IBM Corp
        AddDevice("00:00:3B:00:00:01", false, "Alpha", EncodeDateTime(2024, 1, 1, 0, 0, 0, 1)); // i Controls
        AddDevice("00:00:0C:00:00:01", false, "", EncodeDateTime(2024, 1, 1, 0, 0, 0, 3));      // Cisco
        AddDevice("02:00:00:00:00:01", false, "alpha2", EncodeDate(2023, 1, 1));                // none
        TTestWindow w;
        const struct {
            int Column;
            QStringList Macs;
        } cases[] = {
            {0, {"00:00:0C", "00:00:3B", "00:02:55", "02:00:00"}},
            // Letter case ignored: "i Controls" before "IBM"; no vendor first.
            {1, {"02:00:00", "00:00:0C", "00:00:3B", "00:02:55"}},
            {2, {"02:00:00", "00:00:3B", "00:02:55", "00:00:0C"}},
            {4, {"00:00:0C", "00:00:3B", "02:00:00", "00:02:55"}},
        };
        // Each column is sorted ascending and then descending, and the descending list must be the
        // exact reverse, which holds because no two devices tie in any tested column.
        for (const auto& c : cases) {
            w.stDevices->SetSort(c.Column, Qt::AscendingOrder);
            QStringList macs;
            for (TNodeObject* node : w.stDevices->VisibleNodes())
                macs << QString::fromStdString(MACToStr(w.NodeItem(node)->HWAddr, ':')).left(8);
            QCOMPARE(macs, c.Macs);
            // Reversed is built by prepending, so comparing it with the ascending list checks the
            // descending order without a second table.
            w.stDevices->SetSort(c.Column, Qt::DescendingOrder);
            QStringList reversed;
            for (TNodeObject* node : w.stDevices->VisibleNodes())
                reversed.prepend(QString::fromStdString(MACToStr(w.NodeItem(node)->HWAddr, ':')).left(8));
            QCOMPARE(reversed, c.Macs);
        }
    }

    // The first trigger runs with no callback, so ExecProperties returns false and the item must
    // keep "old"; the second runs the callback, which stands for OK.
    void editSavesOnOkOnly()
    {
        TDeviceItem& item = AddDevice("02:00:00:00:00:01", false, "old", EncodeDate(2024, 1, 1));
        TTestWindow w;
        SelectRows(w, {0});
        QVERIFY(w.acEdit->isEnabled());
        w.acEdit->trigger();
        QCOMPARE(item.Info, std::string("old"));

        QString shownComment;
        // Runs inside ExecProperties while the dialog holds the current values, so it can read
        // them before changing the fields.
        w.OnProperties = [&](TfmProperties& dialog) {
            shownComment = dialog.mmComment->toPlainText();
            // The dialog's first value label must show the same text as the MAC cell of the
            // selected row.
            QCOMPARE(dialog.lbValue1->text(), w.CellText(w.stDevices->FirstSelected(), 0));
            dialog.cbKnownDevice->setChecked(true);
            dialog.mmComment->setPlainText("new, with\nline");
        };
        w.acEdit->trigger();
        QCOMPARE(shownComment, QString("old"));
        QVERIFY(item.Known);
        QCOMPARE(item.Info, std::string("new, with\nline"));
        // The multi-line comment must reach the list item, the DEVICE row and the visible cell
        // alike.
        QCOMPARE(Value("SELECT INFO FROM DEVICE"), std::string("new, with\nline"));
        QCOMPARE(Value("SELECT KNOWN FROM DEVICE"), std::string("1"));
        QCOMPARE(Column(w, 4), QStringList{"new, with\nline"});
    }

    // Four devices, each with one ACTIVITY row; sorted by MAC, rows 0, 2 and 3 are ...01, ...03
    // and ...04, leaving ...02.
    void forgetAsksAndRemovesEverywhere()
    {
        for (const char* mac : {"02:00:00:00:00:01", "02:00:00:00:00:02", "02:00:00:00:00:03", "02:00:00:00:00:04"}) {
            AddDevice(mac, false, mac, EncodeDate(2024, 1, 1));
            Database().AddActivity(Mac(mac), StrToIPAddr("192.168.1.10"));
        }
        TTestWindow w;
        w.stDevices->SetSort(0, Qt::AscendingOrder);
        SelectRows(w, {0, 2, 3});

        // A "no" answer still reports the count of 3 but removes nothing from the list or the
        // tree.
        w.ForgetAnswer = false;
        w.acForget->trigger();
        QCOMPARE(w.ForgetAsked, 3);
        QCOMPARE(DeviceList().Count(), size_t(4));
        QCOMPARE(w.stDevices->RootNodeCount(), 4);

        // After "yes" the three devices leave the list, the DEVICE table and the ACTIVITY table;
        // only ...02 and its one activity row remain, with no error shown.
        w.ForgetAnswer = true;
        w.acForget->trigger();
        QCOMPARE(Column(w, 4), QStringList{"02:00:00:00:00:02"});
        QCOMPARE(DeviceList().Count(), size_t(1));
        QVERIFY(DeviceList().TryGetValue(Mac("02:00:00:00:00:02")));
        QCOMPARE(Value("SELECT COUNT(*) FROM DEVICE"), std::string("1"));
        QCOMPARE(Value("SELECT COUNT(*) FROM ACTIVITY"), std::string("1"));
        QVERIFY(w.Errors.isEmpty());
    }

    // Filter 1 shows only the known device, which later proves that the export writes every device
    // whatever the view holds.
    void exportAndImportFiles()
    {
        QTemporaryDir dir;
        TDeviceItem& a = AddDevice("02:00:00:00:00:01", true, "nas, \"main\"", EncodeDateTime(2024, 1, 1, 8, 0, 0));
        a.Emailed = true;
        AddDevice("02:00:00:00:00:02", false, " lead", EncodeDate(2024, 2, 1));
        Database().WriteValue("DeviceFilter", 1);
        TTestWindow w;

        // The filter chosen decides the form, not the name.
        w.FileName = dir.filePath("list.xml");
        // CSV rules checked below: the header ends in CRLF, a comment with a comma and quotes is
        // enclosed in quotes with each inner quote doubled, and a leading space also forces
        // quotes.
        w.FilterIndex = 1;
        w.acExport->trigger();
        QFile csv(w.FileName);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QByteArray csvText = csv.readAll();
        QVERIFY2(csvText.startsWith("Known Device,MAC address,Comment,First Seen,Last Seen\r\n"), csvText);
        QVERIFY2(csvText.contains("True,020000000001,\"nas, \"\"main\"\"\","), csvText);
        QVERIFY2(csvText.contains("False,020000000002,\" lead\","), csvText);
        csv.close();

        // A path inside a folder that does not exist gives exactly one error naming that file.
        w.FileName = dir.filePath("no/such/folder.xml");
        w.FilterIndex = 0;
        w.acExport->trigger();
        QCOMPARE(w.Errors, QStringList{"Cannot create file: " + w.FileName});
        w.Errors.clear();

        // Every device, whatever the filter shows; then imported back.
        w.FileName = dir.filePath("list.xml");
        w.acExport->trigger();
        QVERIFY(w.Errors.isEmpty());
        // Changes made in memory only; releasing the list discards them, so every value checked
        // after the import comes from the file. The reference a is not used after the release.
        a.Known = false;
        a.Info = "changed";
        a.Emailed = false;
        ReleaseDeviceList();
        w.RefreshList();
        QCOMPARE(w.stDevices->RootNodeCount(), 0);
        // The import restores the known flag, the quoted comment and the first-seen time with its
        // hour, while Emailed, true in memory at export, comes back false.
        w.acImport->trigger();
        QVERIFY2(w.Errors.isEmpty(), qPrintable(w.Errors.join('\n')));
        QCOMPARE(DeviceList().Count(), size_t(2));
        const TDeviceItem* back = DeviceList().TryGetValue(Mac("02:00:00:00:00:01"));
        QVERIFY(back);
        QVERIFY(back->Known);
        QCOMPARE(back->Info, std::string("nas, \"main\""));
        QCOMPARE(back->FirstSeen, EncodeDateTime(2024, 1, 1, 8, 0, 0));
        QVERIFY(!back->Emailed);
        QCOMPARE(DeviceList().TryGetValue(Mac("02:00:00:00:00:02"))->Info, std::string(" lead"));
        // Rebuilt with the filter: the known one only.
        QCOMPARE(Column(w, 4), QStringList{"nas, \"main\""});

        // Not XML: the reader's error, nothing changed.
        QFile bad(dir.filePath("bad.xml"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        // Item0 is never closed, so the reader fails; the one error must mention invalid XML and
        // the list keeps its two devices.
        bad.write("<CONFIG><Cache Count=\"1\"><Item0 HWAddr=\"020000000009\"></CONFIG>");
        bad.close();
        w.FileName = bad.fileName();
        w.acImport->trigger();
        QCOMPARE(w.Errors.size(), 1);
        QVERIFY2(w.Errors.front().contains("Invalid XML"), qPrintable(w.Errors.front()));
        QCOMPARE(DeviceList().Count(), size_t(2));
    }

    // The list's MAC column is text in every export, also when its digits
    // make a number and it is not the first column shown; other cells keep
    // the number rule.
    void macColumnIsExportedAsText()
    {
        // With format 0 the MAC cell reads "001122334455", all digits; "007" is the other
        // all-digit cell.
        Formatter().MacFormat = 0;
        AddDevice("00:11:22:33:44:55", false, "007", EncodeDate(2024, 1, 5));
        TTestWindow w;
        // Moves the MAC section to the comment column's place, so MAC is not the first column
        // shown.
        w.stDevices->header()->moveSection(TfmDeviceManager::colMAC, TfmDeviceManager::colComment);
        QTemporaryDir dir;
        // Saves the tree under the given name in the temporary folder and returns what
        // test::SavedList gives, checked below as the file's text.
        const auto save = [&](const char* name) { return test::SavedList(*w.stDevices, dir.filePath(name)); };
        const QByteArray json = save("list.json");
        QVERIFY2(json.contains("\"001122334455\""), json);
        // In JSON the comment "007" becomes the number 7, followed by a comma or a line end, while
        // the MAC stays a quoted string.
        QVERIFY2(QRegularExpression(R"("comment": 7[,\r])").match(QString::fromUtf8(json)).hasMatch(), json);
        for (const char* name : {"list.txt", "list.csv", "list.htm", "list.xml"}) {
            const QByteArray text = save(name);
            QVERIFY2(text.contains("001122334455"), name);
            // "007" must not appear in any of these forms either, so that cell is written as a
            // number there too.
            QVERIFY2(!text.contains("007"), name);
        }
    }

    // A file near the size limit, of empty elements or of elements with the
    // most attributes allowed, is read with little more memory than the file.
    void importPeakMemoryStaysNearTheFileSize_data()
    {
        QTest::addColumn<QByteArray>("filler");
        QTest::newRow("empty elements") << QByteArray("<a/>");
        // Builds one element with 64 empty attributes, a0 to a63.
        QByteArray attributes = "<a";
        for (int i = 0; i < 64; ++i)
            attributes += " a" + QByteArray::number(i) + "=\"\"";
        QTest::newRow("64 attributes") << attributes + "/>";
    }
    void importPeakMemoryStaysNearTheFileSize()
    {
        QFETCH(QByteArray, filler);
        QTemporaryDir dir;
        TTestWindow w;
        w.FileName = dir.filePath("large.xml");
        // 1024 bytes under the limit, so the file passes the size check while being nearly as
        // large as an import allows.
        const std::size_t size = MaxDeviceListFileSize - 1024;
        WriteLargeList(w.FileName, size, filler.toStdString());

        // The reset comes after the file is written, so only the import's memory counts toward the
        // peak.
        QVERIFY2(ResetPeakMemory(), "the peak resident size cannot be reset");
        const std::size_t before = StatusBytes("VmRSS");
        w.acImport->trigger();
        // VmHWM is the peak since the reset, read right after the import returns.
        const std::size_t peak = StatusBytes("VmHWM");
        QVERIFY2(w.Errors.isEmpty(), qPrintable(w.Errors.join('\n')));
        const TDeviceItem* item = DeviceList().TryGetValue(Mac("02:00:00:00:00:77"));
        QVERIFY(item && item->Known && item->Info == "big");

        // Extra peak memory as a share of the file size; e.g. 1.0 means the import peaked one file
        // size above the starting resident size.
        const double growth = static_cast<double>(peak - before) / static_cast<double>(size);
        qInfo("peak memory growth: %.2f times the file of %zu bytes", growth, size);
        // The file's text itself is held once while it is read.
        QVERIFY2(growth < 1.5, qPrintable(QString::number(growth)));
    }

    void looksRight()
    {
        // A fixed clock keeps relative dates in the picture the same on every run.
        TFixedClock clock(EncodeDateTime(2024, 3, 10, 12, 0, 0));
        AddDevice("00:02:55:12:34:56", true, "file server", EncodeDate(2024, 1, 5));
        AddDevice("00:00:0C:AB:CD:EF", false, "", EncodeDate(2024, 3, 9));
        AddDevice("02:11:22:33:44:55", false, "phone, guest", EncodeDate(2024, 3, 10));
        TTestWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        SelectRows(w, {1});
        // The picture is saved only to be looked at; nothing compares its pixels.
        const QString path = QDir::tempPath() + "/corvane-all-devices.png";
        QVERIFY(w.grab().save(path));
        qInfo("window picture: %s", qPrintable(path));
    }
};

int main(int argc, char** argv)
{
    // The test environment is built before QApplication, so it is in place before any widget
    // exists.
    test::TGuiTestEnv env;
    QApplication app(argc, argv);
    // Closing a test window must not quit the application while further tests still run.
    app.setQuitOnLastWindowClosed(false);
    TAllDevicesWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "AllDevicesWindowTest.moc"
