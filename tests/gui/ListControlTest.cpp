/*
 * Tests the list control TLazVirtualStringTree as a window uses it: natural sorting, re-sorting on
 * added and changed rows, text filtering, clipboard copies, popup menus, double-clicks, saving in
 * several file formats, column widths, freeing of rows, and one batch insert for a large list.
 * Each test builds a TFixture, which parents the list to a window, reads cell text from
 * TRow::Cells and lets the list delete rows through OnFreeNode. Rows go in through AddNode, and
 * the shown order comes back through VisibleNodes. Each TRow destructor bumps the fixture's Freed
 * counter, so tests can count deletions the list performed.
 */
#include "gui/LazVirtualStringTree.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace corvane;

namespace {

// One row: its cell texts, and a counter the owner's free handler bumps.
struct TRow final : TNodeObject {
    QStringList Cells;
    // Points at TFixture::Freed, so a row must not outlive its fixture.
    int* Freed;
    TRow(QStringList cells, int* freed) : Cells(std::move(cells)), Freed(freed) {}
    ~TRow() override { ++*Freed; }
};

// A list as a window sets it up: columns, handlers, options.
struct TFixture {
    std::unique_ptr<QWidget> Window = std::make_unique<QWidget>();
    // Window is declared first and so constructed first; the list is its child, so resetting
    // Window deletes the list as well.
    TLazVirtualStringTree* List = new TLazVirtualStringTree(Window.get());
    int Freed = 0;

    explicit TFixture(const QStringList& columns, std::uint8_t options = tfSortableHeader | tfCopyMenu | tfSaveMenu | tfShowHeader)
    {
        Window->setWindowTitle(QStringLiteral("Devices"));
        for (const QString& c : columns)
            List->AddColumn(c, 100);
        // QStringList::value gives an empty string for a column past the row's cells, so short
        // rows show blanks.
        List->OnGetText = [](TNodeObject* node, int column) { return static_cast<TRow*>(node)->Cells.value(column); };
        List->OnFreeNode = [](TNodeObject* node) { delete node; };
        List->SetOptions(options);
    }
    TRow* Add(const QStringList& cells)
    {
        auto* row = new TRow(cells, &Freed);
        List->AddNode(row);
        return row;
    }
    // Reads cells in display order, after sort and filter. Calling VisibleNodes also runs the
    // pending batch insert, so rows added just before show up without an event loop pass.
    QStringList Column(int column) const
    {
        QStringList out;
        for (TNodeObject* node : List->VisibleNodes())
            out << static_cast<TRow*>(node)->Cells.value(column);
        return out;
    }
};

} // namespace

class TListControlTest : public QObject {
    Q_OBJECT
private slots:
    void naturalSort_data();
    void naturalSort();
    void sortFollowsAddedAndChangedRows();
    void filterHidesRowsWithoutText();
    void copyCommands();
    void popupMenus();
    void doubleClickOnlyOnRows();
    void saveInEveryFormat();
    void columnsFillTheWidth();
    void rowsAreFreedByTheOwner();
    void largeListInOneBatch();
};

void TListControlTest::naturalSort_data()
{
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<int>("order");
    QTest::addColumn<QStringList>("expected");
    // Upper and lower case compare alike and digit runs compare by value, so "Item1" < "item2" <
    // "item10"; the empty cell comes first.
    QTest::newRow("empty first, digits by value") << QStringList{"item10", "item2", "", "Item1"} << int(Qt::AscendingOrder)
                                                  << QStringList{"", "Item1", "item2", "item10"};
    // Descending is the exact reverse of the ascending order, so the empty cell ends up last.
    QTest::newRow("descending puts empty last") << QStringList{"item10", "item2", "", "Item1"} << int(Qt::DescendingOrder)
                                                << QStringList{"item10", "item2", "Item1", ""};
    QTest::newRow("addresses by octet value") << QStringList{"192.168.1.10", "192.168.1.9", "10.0.0.1", "192.168.1.100"}
                                              << int(Qt::AscendingOrder)
                                              << QStringList{"10.0.0.1", "192.168.1.9", "192.168.1.10", "192.168.1.100"};
    QTest::newRow("ping times by number") << QStringList{"100 ms", "9 ms", "10 ms"} << int(Qt::AscendingOrder)
                                          << QStringList{"9 ms", "10 ms", "100 ms"};
}

void TListControlTest::naturalSort()
{
    QFETCH(QStringList, cells);
    QFETCH(int, order);
    QFETCH(QStringList, expected);
    // Every row holds "x" in column 0, so only column 1 decides the order.
    TFixture f({"Key", "Other"});
    for (const QString& c : cells)
        f.Add({"x", c});
    f.List->SetSort(1, Qt::SortOrder(order));
    QCOMPARE(f.Column(1), expected);
    QCOMPARE(f.List->SortColumn(), 1);
    QCOMPARE(int(f.List->SortDirection()), order);
}

void TListControlTest::sortFollowsAddedAndChangedRows()
{
    TFixture f({"Name"});
    // The sort is set on an empty list, so each row must be placed as it arrives.
    f.List->SetSort(0, Qt::AscendingOrder);
    f.Add({"b"});
    TRow* d = f.Add({"d"});
    QCOMPARE(f.Column(0), (QStringList{"b", "d"}));
    f.Add({"a"}); // lands at its sorted place, not at the end
    f.Add({"c"});
    QCOMPARE(f.Column(0), (QStringList{"a", "b", "c", "d"}));
    d->Cells[0] = "0";
    // After a cell's text changes, InvalidateNode re-sorts that row: "0" sorts before letters, so
    // d moves from last to first.
    f.List->InvalidateNode(d);
    QCOMPARE(f.Column(0), (QStringList{"0", "a", "b", "c"}));
    // A header click sorts too.
    QTest::mouseClick(f.List->header()->viewport(), Qt::LeftButton, {},
                      QPoint(f.List->header()->sectionViewportPosition(0) + 5, 5));
    // Clicking the header of the column already sorted ascending flips it to descending.
    QCOMPARE(f.List->SortDirection(), Qt::DescendingOrder);
    QCOMPARE(f.Column(0), (QStringList{"c", "b", "a", "0"}));
}

void TListControlTest::filterHidesRowsWithoutText()
{
    TFixture f({"IP", "Name"});
    f.Add({"10.0.0.1", "Printer"});
    f.Add({"10.0.0.2", "laptop"});
    f.Add({"10.0.0.3", "PRINT server"});
    // The match ignores case, is a substring test and covers every column: "Printer" and "PRINT
    // server" match, "laptop" does not.
    f.List->FilterByText("print");
    QCOMPARE(f.Column(0), (QStringList{"10.0.0.1", "10.0.0.3"}));
    f.List->CopyAll();
    // Only the rows shown are copied, with a tab between cells and CRLF between lines, and no line
    // end after the last.
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("10.0.0.1\tPrinter\r\n10.0.0.3\tPRINT server"));
    f.Add({"10.0.0.4", "phone"}); // rows added after a filter are shown
    // "phone" does not contain "print", yet it counts among the three visible rows.
    QCOMPARE(f.Column(0).size(), 3);
    f.List->FilterByText(QString());
    QCOMPARE(f.Column(0).size(), 4);
    // RootNodeCount counts every row, whatever the filter hides.
    QCOMPARE(f.List->RootNodeCount(), 4);
}

void TListControlTest::copyCommands()
{
    // Without tfSortableHeader the rows stay in the order added, so model row 2 is c;
    // tfMultiSelect allows selecting both a and c.
    TFixture f({"IP", "Name", "Comment"}, tfCopyMenu | tfSaveMenu | tfShowHeader | tfMultiSelect);
    QGuiApplication::clipboard()->setText("previous");
    f.List->CopyAll();
    // The clipboard is set to "previous" first, so the check shows that the empty text really
    // replaced it.
    QCOMPARE(QGuiApplication::clipboard()->text(), QString()); // an empty list copies an empty text
    TRow* a = f.Add({"10.0.0.1", "alpha", ""});
    f.Add({"10.0.0.2", "beta", "note"});
    TRow* c = f.Add({"10.0.0.3", "", "  "});
    // Without a selection, selection commands are disabled while Copy All is enabled once rows
    // exist.
    QVERIFY(!f.List->SelectionActionUpdate());
    QVERIFY(f.List->CopyAllUpdate());
    f.List->SelectNode(a);
    // Adds row 2 (c) to the selection without clearing a.
    f.List->selectionModel()->select(f.List->model()->index(2, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QCOMPARE(f.List->SelectedNodes(), (std::vector<TNodeObject*>{a, c}));
    // All columns: tab-joined, trailing tabs and blanks cut from each line.
    f.List->CopySelected(-1);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("10.0.0.1\talpha\r\n10.0.0.3"));
    // One column: the texts alone, one per line.
    f.List->CopySelected(1);
    // c has an empty Name, so the copy is "alpha" with no second line.
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("alpha"));
    f.List->CopySelected(0);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("10.0.0.1\r\n10.0.0.3"));
    QCOMPARE(f.List->GetRowsText(false, -1),
             (QStringList{"10.0.0.1\talpha", "10.0.0.2\tbeta\tnote", "10.0.0.3"}));
}

void TListControlTest::popupMenus()
{
    // The window's own menu: its items, one separator, then the built-in items.
    QWidget window;
    auto* list = new TLazVirtualStringTree(&window);
    list->AddColumn("IP address", 100);
    list->AddColumn("Name", 100);
    QMenu own;
    own.addAction("Properties");
    // The window's menu is given before the options; by the time SetOptions returns, the separator
    // and the built-in items have been appended to it.
    list->SetPopupMenu(&own);
    list->SetOptions(tfSortableHeader | tfCopyMenu | tfSaveMenu | tfShowHeader);
    QStringList shape;
    for (QAction* a : own.actions())
        shape << (a->isSeparator() ? QString("-") : a->text());
    QCOMPARE(shape, (QStringList{"Properties", "-", "Copy...", "Copy All", "Save to File"}));
    // Index 2 is "Copy...", whose submenu holds Copy, a separator, then one item per column titled
    // as its header.
    QMenu* copyMenu = own.actions()[2]->menu();
    QVERIFY(copyMenu);
    QStringList sub;
    for (QAction* a : copyMenu->actions())
        sub << (a->isSeparator() ? QString("-") : a->text());
    QCOMPARE(sub, (QStringList{"Copy", "-", "IP address", "Name"}));
    // Without a menu of the window: the built-in items alone, no leading separator.
    TFixture f({"Hour"}, tfCopyMenu | tfSaveMenu | tfShowHeader);
    // The list's own popup does not exist until a context menu event reaches the viewport.
    QVERIFY(!f.List->OwnPopup());
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), f.List->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(f.List->viewport(), &event);
    QVERIFY(f.List->OwnPopup());
    QCOMPARE(f.List->OwnPopup()->actions().first()->text(), QString("Copy..."));
    // Hidden so the menu opened by the event does not stay up during the rest of the test.
    f.List->OwnPopup()->hide();
    // Enabling rules follow the list's state.
    f.List->UpdateActions();
    for (QAction* a : f.List->PopupActions())
        QVERIFY(!a->isEnabled());
    TRow* row = f.Add({"10"});
    f.List->SelectNode(row);
    f.List->UpdateActions();
    for (QAction* a : f.List->PopupActions())
        QVERIFY(a->isEnabled());
}

void TListControlTest::doubleClickOnlyOnRows()
{
    TFixture f({"IP", "Name"});
    f.Window->resize(400, 300);
    f.List->resize(400, 300);
    f.Window->show();
    // The window must be shown and exposed, or visualRect gives no usable geometry.
    QVERIFY(QTest::qWaitForWindowExposed(f.Window.get()));
    TRow* row = f.Add({"10.0.0.1", "alpha"});
    // Lets the queued batch insert put the row into the model before its cell rectangle is taken.
    QTest::qWait(0);
    TNodeObject* hit = nullptr;
    int column = -1;
    int calls = 0;
    f.List->OnNodeDblClick = [&](TNodeObject* node, int c) {
        hit = node;
        column = c;
        ++calls;
    };
    // The rectangle of row 0, column 1, so the handler must report column 1.
    const QRect cell = f.List->visualRect(f.List->model()->index(0, 1));
    QTest::mouseDClick(f.List->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(calls, 1);
    QCOMPARE(hit, static_cast<TNodeObject*>(row));
    QCOMPARE(column, 1);
    // Empty space below the rows fires nothing.
    QTest::mouseDClick(f.List->viewport(), Qt::LeftButton, {}, QPoint(10, f.List->viewport()->height() - 5));
    QCOMPARE(calls, 1);
}

void TListControlTest::saveInEveryFormat()
{
    TFixture f({"IP address", "Count", "Name"});
    f.Add({"10.0.0.1", "007", "x220"});
    f.Add({"10.0.0.2", "12", "printer"});
    f.Add({"10.0.0.3", "", "x2"});
    // "x2" matches "x220" and "x2" but not the row named "printer".
    f.List->FilterByText("x2"); // only the rows shown are saved
    // Moves Name to visual position 1, so the shown order is IP address, Name, Count.
    f.List->header()->moveSection(2, 1); // and the columns in the order shown
    QTemporaryDir dir;
    const auto save = [&](const QString& name) {
        const QString path = dir.filePath(name);
        f.List->SaveToFile(path);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return QByteArray();
        return file.readAll();
    };
    // The UTF-8 byte order mark.
    const QByteArray bom("\xEF\xBB\xBF");
    // Each of these names gives the text format, with the window title "Devices" as its caption
    // line.
    for (const QString& name : {QString("list.txt"), QString("list.html"), QString("list")}) {
        const QByteArray text = save(name);
        QVERIFY2(text.startsWith(bom + "Devices\r\n"), qPrintable(name)); // text format: mark, then the caption line
        const QList<QByteArray> lines = text.mid(3).split('\n');
        QVERIFY(lines.size() >= 5);
        QVERIFY(lines[1].indexOf("IP address") < lines[1].indexOf("Name"));
        QVERIFY(lines[1].indexOf("Name") < lines[1].indexOf("Count"));
        QVERIFY(!text.contains("10.0.0.2"));
        QVERIFY(text.contains("x220"));
    }
    const QByteArray csv = save("list.CSV");
    // Upper-case extensions still pick the format: .CSV gives quoted cells, .HTM gives HTML.
    QVERIFY(csv.startsWith(bom + "Devices\r\n\"IP address\""));
    QVERIFY(csv.contains("10.0.0.1") && !csv.contains("10.0.0.2"));
    const QByteArray html = save("list.HTM");
    QVERIFY(html.startsWith("<"));
    QVERIFY(html.contains("<th>IP address</th>"));
    QVERIFY(html.indexOf("<th>Name</th>") < html.indexOf("<th>Count</th>"));
    const QByteArray xml = save("list.xml");
    QVERIFY(xml.startsWith("<?xml"));
    QVERIFY(xml.contains("x220") && !xml.contains("printer"));
    const QByteArray json = save("list.json");
    QVERIFY(json.startsWith("{"));
    // 007 is a number (7), x220 stays a text, an empty cell is an empty text.
    QVERIFY(QRegularExpression(R"(:\s*7\s*[,\r\n}])").match(QString::fromUtf8(json)).hasMatch());
    QVERIFY(!json.contains("\"007\""));
    QVERIFY(json.contains("\"x220\""));
    QVERIFY(json.contains("\"\""));
    // A file that cannot be created raises.
    bool raised = false;
    try {
        // Missing parent folders are not created, and the failure surfaces as a std::exception.
        f.List->SaveToFile(dir.filePath("missing/folder/list.txt"));
    } catch (const std::exception&) {
        raised = true;
    }
    QVERIFY(raised);
}

void TListControlTest::columnsFillTheWidth()
{
    TFixture f({"A", "B", "C"});
    f.Window->resize(700, 300);
    f.List->setGeometry(0, 0, 700, 300);
    f.Window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.Window.get()));
    // The width the columns fill: the list's width minus the frame on both sides and a vertical
    // scroll bar's width, which is subtracted even though the list has no rows.
    const auto expectedWidth = [&] {
        return f.List->width() - 2 * f.List->frameWidth() -
               f.List->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, f.List);
    };
    const auto sum = [&] {
        int s = 0;
        for (int c = 0; c < 3; ++c)
            s += f.List->header()->sectionSize(c);
        return s;
    };
    QCOMPARE(sum(), expectedWidth());
    f.List->resize(350, 300); // shrink: all columns give up width together
    QCOMPARE(sum(), expectedWidth());
    const int a = f.List->header()->sectionSize(0);
    const int c = f.List->header()->sectionSize(2);
    // After shrinking, columns A and C differ by at most one pixel, so the width was shared out
    // evenly.
    QVERIFY(std::abs(a - c) <= 1);
    // A hidden column takes no share: the two columns left fill the whole width.
    f.List->header()->hideSection(1);
    f.List->resize(500, 300);
    QCOMPARE(f.List->header()->sectionSize(0) + f.List->header()->sectionSize(2), expectedWidth());
}

void TListControlTest::rowsAreFreedByTheOwner()
{
    TFixture f({"Name"});
    TRow* a = f.Add({"a"});
    f.Add({"b"});
    f.Add({"c"}); // still waiting for its batch
    // DeleteNode frees the row at once through OnFreeNode, which brings Freed to 1.
    f.List->DeleteNode(a);
    QCOMPARE(f.Freed, 1);
    QCOMPARE(f.List->RootNodeCount(), 2);
    // Clear frees both remaining rows, including the one still waiting for its batch, which brings
    // Freed to 3.
    f.List->Clear();
    QCOMPARE(f.Freed, 3);
    QCOMPARE(f.List->RootNodeCount(), 0);
    f.Add({"d"});
    f.Window.reset(); // the list goes with its window and hands its objects back
    QCOMPARE(f.Freed, 4);
}

void TListControlTest::largeListInOneBatch()
{
    // A /16 scan lists up to 65,024 devices: appended one by one, inserted in batches.
    TFixture f({"IP address", "Name"});
    f.List->SetSort(0, Qt::DescendingOrder);
    QSignalSpy batches(f.List, &TLazVirtualStringTree::RowsChanged);
    for (int i = 0; i < 65024; ++i)
        f.Add({QString("10.0.%1.%2").arg(i / 254).arg(i % 254 + 1), QString()});
    // One event loop pass runs the queued insert: all 65,024 appends arrive in a single
    // RowsChanged.
    QTest::qWait(0);
    QCOMPARE(batches.count(), 1);
    QCOMPARE(f.List->model()->rowCount(), 65024);
    const auto visible = f.List->VisibleNodes();
    QCOMPARE(static_cast<TRow*>(visible.front())->Cells[0], QString("10.0.255.254"));
    QCOMPARE(static_cast<TRow*>(visible.back())->Cells[0], QString("10.0.0.1"));
}

// QTEST_MAIN creates the QApplication before running the test slots.
QTEST_MAIN(TListControlTest)
#include "ListControlTest.moc"
