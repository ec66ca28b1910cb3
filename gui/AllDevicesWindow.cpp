/*
 * Builds the device manager dialog over the shared device store. The list widget holds one
 * TDeviceNode per store item and gets its cell texts, images and sort order back through CellText,
 * NodeItem and CompareNodes. RefreshList rebuilds Devices and the rows from the store under the
 * current filter. Edits, marks and forgets change the store item first and then write to the
 * database. Commands run through Guard, which turns any exception into an error box and then
 * re-runs UpdateActions, so the enabled actions always follow the selection.
 */
#include "gui/AllDevicesWindow.h"

#include "base/Language.h"
#include "core/Database.h"
#include "core/DeviceDict.h"
#include "core/DeviceListFile.h"
#include "gui/ActivityWindow.h"
#include "gui/ErrorBox.h"
#include "gui/LazVirtualStringTree.h"
#include "gui/PropertiesWindow.h"
#include "gui/Translate.h"
#include "net/Formatter.h"
#include "net/VendorDict.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

// English captions in TColumn order; TranslateForm looks them up by column number, so the order
// must stay colMAC through colComment.
const char* const ColumnTitles[] = {"MAC address", "Vendor", "First Seen", "Last Seen", "Comment"};
// Database keys of the three settings this window keeps; the constructor reads them and the
// destructor writes them.
const char* const SortColumnKey = "DevManSortColumn";
const char* const SortDescKey = "DevManSortDesc";
const char* const FilterKey = "DeviceFilter";

// Images of the main window's device list.
constexpr int UnknownImage = 1;
// Indexes into the image list given to the constructor; OnGetImageIndex returns one of them for
// the MAC column and -1, no image, for every other column.
constexpr int KnownImage = 2;

// A row's object: the device it shows (owned by the store).
class TDeviceNode : public TNodeObject {
public:
    // Holds only the pointer, so deleting the node in OnFreeNode leaves the device in the store.
    explicit TDeviceNode(TDeviceItem* item) : Item(item) {}
    TDeviceItem* Item;
};

// Byte by byte, with a to z taken as A to Z.
int CompareAsciiIgnoreCase(const std::string& a, const std::string& b)
{
    // The shared prefix decides first; "acme" against "ACME Ltd" ties on four bytes, and the final
    // length test then sorts the shorter one first.
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        auto up = [](char c) {
            // Only ASCII letters fold; bytes of 128 and up compare as unsigned values, so they
            // sort after every ASCII byte.
            return static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        };
        if (up(a[i]) != up(b[i]))
            return up(a[i]) < up(b[i]) ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Equal within the same millisecond.
int CompareTimes(TDateTime a, TDateTime b)
{
    // Rounding the day value to whole milliseconds makes times that differ only by floating-point
    // noise compare equal.
    const long long ma = std::llround(a * MSecsPerDay);
    const long long mb = std::llround(b * MSecsPerDay);
    return ma == mb ? 0 : (ma < mb ? -1 : 1);
}

QDateTime ToQDateTime(TDateTime value)
{
    // Builds the result from the decoded calendar fields, so the QDateTime shows the same year,
    // day and clock time as the stored value.
    const TDateTimeParts p = DecodeDateTime(value);
    return QDateTime(QDate(p.Year, p.Month, p.Day), QTime(p.Hour, p.Minute, p.Second, p.MilliSecond));
}

// The user's locale forms of a date-time, for files that are not ISO 8601.
bool ReadLocaleDateTime(std::string_view text, TDateTime& value)
{
    const QLocale locale = QLocale::system();
    const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed();
    const QString date = locale.dateFormat(QLocale::ShortFormat);
    QDateTime result;
    // Tries the short date with the long time, then with the short time; in a locale whose long
    // time shows seconds, a text without seconds fails the first form and is taken by the second.
    for (QLocale::FormatType timeFormat : {QLocale::LongFormat, QLocale::ShortFormat}) {
        result = locale.toDateTime(s, date + QLatin1Char(' ') + locale.timeFormat(timeFormat));
        if (result.isValid())
            break;
    }
    // Last, a date alone is taken as midnight; a text that does not parse as a date gives an
    // invalid QDate and so an invalid result.
    if (!result.isValid())
        result = QDateTime(locale.toDate(s, date), QTime(0, 0));
    if (!result.isValid())
        return false;
    const QDate d = result.date();
    const QTime t = result.time();
    // `value` is written only on success; when false is returned it keeps whatever it held before.
    value = EncodeDateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec());
    return true;
}

} // namespace

TfmDeviceManager::TfmDeviceManager(QWidget* owner, QList<QIcon> images) : TfmBaseDialog(owner)
{
    setObjectName(QStringLiteral("fmDeviceManager"));
    SetCaption(this, QStringLiteral("All devices ever seen on the network"));
    // The one dialog with a sizeable border.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // The grip matches the sizeable border; the base constructor turns it off.
    setSizeGripEnabled(true);
    SetClientSize(850, 580);
    // Actions come before the layout because CreateLayout binds the buttons to them, and pmMain
    // must exist before SetPopupMenu below.
    CreateActions();
    CreateLayout(images);

    stDevices->SetOptions(tfSortableHeader | tfCopyMenu | tfSaveMenu | tfMultiSelect | tfShowHeader);
    stDevices->SetPopupMenu(pmMain);

    // A stored value that is no number reads as 0, like one outside the choices.
    const auto read = [&db = Database()](const char* key) {
        try {
            return db.ReadValue(key, 0).AsInt();
        } catch (const ESettingValue&) {
            return 0;
        }
    };
    const int filter = read(FilterKey);
    // An index outside dfAll to dfUnknown falls back to all devices. This runs before
    // currentIndexChanged is connected, so it starts no refresh; the single RefreshList below
    // builds the list.
    cmbDevFilter->setCurrentIndex(filter >= dfAll && filter <= dfUnknown ? filter : dfAll);
    const int sortColumn = read(SortColumnKey);
    const bool descending = read(SortDescKey) != 0;
    // A column outside the list falls back to the MAC column; any nonzero stored direction reads
    // as descending.
    stDevices->SetSort(sortColumn >= 0 && sortColumn < ColumnCount ? sortColumn : colMAC,
                       descending ? Qt::DescendingOrder : Qt::AscendingOrder);

    connect(cmbDevFilter, &QComboBox::currentIndexChanged, this, [this] { RefreshList(); });
    connect(edFind, &QLineEdit::textChanged, this, [this](const QString& text) {
        stDevices->FilterByText(text);
        UpdateActions();
    });
    RefreshList();
    TranslateForm();
}

TfmDeviceManager::~TfmDeviceManager()
{
    // The list's objects go first: they point into the store.
    stDevices->Clear();
    try {
        TDatabase& db = Database();
        // A negative index, as from a list with no current choice, is stored as 0, a value the
        // constructor accepts.
        db.WriteValue(FilterKey, std::max(0, cmbDevFilter->currentIndex()));
        db.WriteValue(SortColumnKey, std::max(0, stDevices->SortColumn()));
        db.WriteValue(SortDescKey, stDevices->SortDirection() == Qt::DescendingOrder ? 1 : 0);
    } catch (...) {
        // A window that is going away has nobody left to tell.
    }
}

void TfmDeviceManager::CreateActions()
{
    // Makes an action with an English caption whose trigger runs the given member inside Guard.
    auto action = [this](QAction*& target, const char* caption, void (TfmDeviceManager::*run)()) {
        target = new QAction(this);
        SetCaption(target, QString::fromLatin1(caption));
        connect(target, &QAction::triggered, this, [this, run] { Guard([this, run] { (this->*run)(); }); });
    };
    action(acActivity, "Activity", &TfmDeviceManager::acActivityExecute);
    acActivity->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    acActivity->setShortcutContext(Qt::WindowShortcut);
    action(acEdit, "Edit", &TfmDeviceManager::acEditExecute);
    action(acForget, "Forget", &TfmDeviceManager::acForgetExecute);
    // The mark actions are made by hand because MarkSelected takes an argument and wraps its own
    // work in Guard.
    acMarkAsKnown = new QAction(this);
    SetCaption(acMarkAsKnown, QStringLiteral("Mark as Known"));
    connect(acMarkAsKnown, &QAction::triggered, this, [this] { MarkSelected(true); });
    acMarkAsUnknown = new QAction(this);
    SetCaption(acMarkAsUnknown, QStringLiteral("Mark as Unknown"));
    connect(acMarkAsUnknown, &QAction::triggered, this, [this] { MarkSelected(false); });
    action(acExport, "Export...", &TfmDeviceManager::acExportExecute);
    action(acImport, "Import...", &TfmDeviceManager::acImportExecute);
    // Adding the actions to the window makes their shortcuts work even while the popup menu is
    // closed.
    addActions({acActivity, acEdit, acForget, acMarkAsKnown, acMarkAsUnknown, acExport, acImport});

    // The popup holds only the row commands; export and import are reached through their buttons.
    pmMain = new QMenu(this);
    pmMain->addActions({acActivity, acEdit, acForget});
    pmMain->addSeparator();
    pmMain->addActions({acMarkAsKnown, acMarkAsUnknown});
}

void TfmDeviceManager::CreateLayout(const QList<QIcon>& images)
{
    // No margins here, because the base dialog's contents margins already give the border space.
    auto* client = new QVBoxLayout(this);
    client->setContentsMargins(0, 0, 0, 0);

    cmbDevFilter = new QComboBox(this);
    cmbDevFilter->setEditable(false);
    SetItems(cmbDevFilter, {QStringLiteral("All Devices"), QStringLiteral("Known devices"),
                            QStringLiteral("Unknown devices")});
    client->addWidget(cmbDevFilter);

    stDevices = new TLazVirtualStringTree(this);
    for (const char* title : ColumnTitles)
        stDevices->AddColumn(QString::fromLatin1(title), 150);
    stDevices->SetTextOnlyColumn(colMAC);
    stDevices->SetImages(images);
    // The tree asks for texts, images, order and freeing through these callbacks, each one handed
    // a row's TDeviceNode.
    stDevices->OnGetText = [this](TNodeObject* node, int column) { return CellText(node, column); };
    stDevices->OnGetImageIndex = [this](TNodeObject* node, int column) {
        if (column != colMAC)
            return -1;
        const TDeviceItem* item = NodeItem(node);
        return item && item->Known ? KnownImage : UnknownImage;
    };
    // The tree owns its nodes; each node made in RefreshList is deleted here when its row goes,
    // through Clear or DeleteNode.
    stDevices->OnFreeNode = [](TNodeObject* node) { delete node; };
    stDevices->OnCompareNodes = [this](TNodeObject* a, TNodeObject* b, int column) {
        return CompareNodes(a, b, column);
    };
    stDevices->OnNodeDblClick = [this](TNodeObject*, int) { Guard([this] { acEditExecute(); }); };
    client->addWidget(stDevices, 1);

    // As a child of the viewport the label lies over the rows, and mouse events pass through it to
    // the list.
    lbEmpty = new QLabel(stDevices->viewport());
    lbEmpty->setAlignment(Qt::AlignCenter);
    lbEmpty->setWordWrap(true);
    lbEmpty->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Any change in the rows may show or hide the empty text and change which actions are enabled.
    connect(stDevices, &TLazVirtualStringTree::RowsChanged, this, [this] {
        ShowEmptyMessage();
        UpdateActions();
    });
    connect(stDevices->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateActions(); });

    pnButtons = new QWidget(this);
    auto* buttons = new QHBoxLayout(pnButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(15);
    // Each button takes its caption, enabled state and trigger from its action.
    const std::pair<QToolButton**, QAction*> bound[] = {
        {&btActivity, acActivity}, {&btEdit, acEdit}, {&btDelete, acForget}, {&btExport, acExport}, {&btImport, acImport}};
    for (const auto& [button, action] : bound) {
        *button = new QToolButton(pnButtons);
        (*button)->setDefaultAction(action);
        (*button)->setToolButtonStyle(Qt::ToolButtonTextOnly);
        (*button)->setMinimumWidth(90);
        (*button)->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
        buttons->addWidget(*button);
    }
    edFind = new QLineEdit(pnButtons);
    buttons->addWidget(edFind, 1);
    client->addWidget(pnButtons);
}

void TfmDeviceManager::setVisible(bool visible)
{
    TfmBaseDialog::setVisible(visible);
    // The base fixes the size it fits; this window stays sizeable.
    if (visible) {
        // The layout's need becomes the lower limit, so the user can shrink the window only as far
        // as the controls still fit.
        setMinimumSize(layout()->totalMinimumSize());
        // setFixedSize also set the maximum; lifting it here lets the window be enlarged or
        // maximised.
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
}

void TfmDeviceManager::TranslateForm()
{
    TfmBaseDialog::TranslateForm();
    for (int c = 0; c < ColumnCount; ++c)
        stDevices->SetColumnText(c, L(ColumnTitles[c]));
    edFind->setPlaceholderText(L("Find"));
    lbEmpty->setText(L("No devices have been detected yet.") + QLatin1Char('\n') + L("Please scan your network first."));
    ShowEmptyMessage();
}

void TfmDeviceManager::ShowEmptyMessage()
{
    // The label is sized to the viewport at each call; it is called on row changes, on translation
    // and on refresh.
    lbEmpty->setGeometry(stDevices->viewport()->rect());
    // Shown only when the list has no rows at all; rows the find box hides still count, so a
    // search with no hits shows no message.
    lbEmpty->setVisible(stDevices->RootNodeCount() == 0);
}

void TfmDeviceManager::Guard(const std::function<void()>& fn)
{
    try {
        // Any exception, not only a std::exception, ends in the error box with its text; the
        // enabled actions are then refreshed whether or not the command failed.
        fn();
    } catch (...) {
        ShowError(CurrentExceptionText());
    }
    UpdateActions();
}

void TfmDeviceManager::UpdateActions()
{
    const int selected = stDevices->SelectedCount();
    // Activity and Edit work on one device, so they need exactly one selected row; two selected
    // rows disable both but leave Forget and the marks enabled.
    acActivity->setEnabled(selected == 1);
    acEdit->setEnabled(selected == 1);
    for (QAction* a : {acForget, acMarkAsKnown, acMarkAsUnknown})
        a->setEnabled(selected > 0);
    // Rows the find box hides count.
    acExport->setEnabled(stDevices->RootNodeCount() > 0);
    acImport->setEnabled(true);
    stDevices->UpdateActions();
}

// ---- the list -----------------------------------------------------------------

void TfmDeviceManager::RefreshList()
{
    stDevices->Clear();
    Devices.clear();
    // The filter index picks the rows: dfKnown keeps known items, dfUnknown keeps unknown ones,
    // and dfAll or any other index keeps every item.
    const int filter = cmbDevFilter->currentIndex();
    for (const auto& [mac, item] : DeviceList()) {
        if ((filter == dfKnown && !item->Known) || (filter == dfUnknown && item->Known))
            continue;
        // Devices keeps the store's order; the tree's sort decides the order shown.
        Devices.push_back(item.get());
    }
    for (TDeviceItem* item : Devices)
        stDevices->AddNode(new TDeviceNode(item));
    ShowEmptyMessage();
    UpdateActions();
}

TDeviceItem* TfmDeviceManager::NodeItem(TNodeObject* node) const
{
    // Every node in this tree is a TDeviceNode made in RefreshList, which is what the cast relies
    // on; a null node gives a null item.
    return node ? static_cast<TDeviceNode*>(node)->Item : nullptr;
}

QString TfmDeviceManager::CellText(TNodeObject* node, int column) const
{
    const TDeviceItem* item = NodeItem(node);
    if (!item)
        return {};
    switch (column) {
    case colMAC: return QString::fromStdString(Formatter().FormatMAC(item->HWAddr));
    case colVendor: return QString::fromStdString(Vendors().GetVendor(item->HWAddr));
    case colFirstSeen: return QString::fromStdString(RelativeDateText(item->FirstSeen));
    case colLastSeen: return QString::fromStdString(RelativeDateText(item->LastSeen));
    case colComment: return QString::fromStdString(item->Info);
    default: return {};
    }
}

int TfmDeviceManager::CompareNodes(TNodeObject* a, TNodeObject* b, int column) const
{
    const TDeviceItem* x = NodeItem(a);
    const TDeviceItem* y = NodeItem(b);
    switch (column) {
    // Each column compares stored values rather than shown text: the MAC by address, the dates to
    // the millisecond, and vendor and comment with ASCII case ignored.
    case colMAC: return CompareHWAddr(x->HWAddr, y->HWAddr);
    case colVendor: return CompareAsciiIgnoreCase(Vendors().GetVendor(x->HWAddr), Vendors().GetVendor(y->HWAddr));
    case colFirstSeen: return CompareTimes(x->FirstSeen, y->FirstSeen);
    case colLastSeen: return CompareTimes(x->LastSeen, y->LastSeen);
    case colComment: return CompareAsciiIgnoreCase(x->Info, y->Info);
    default: return 0;
    }
}

// ---- commands -------------------------------------------------------------------

void TfmDeviceManager::acEditExecute()
{
    // The action needs exactly one selected row, but a double click reaches here through Guard
    // with any selection, and then the first selected row is used.
    TNodeObject* node = stDevices->FirstSelected();
    TDeviceItem* item = NodeItem(node);
    if (!item)
        return;
    // The texts come from the row as shown, so the dialog matches the list.
    const auto dialog = TfmProperties::CreateStored(this, item->HWAddr, CellText(node, colMAC),
                                                    CellText(node, colVendor), CellText(node, colLastSeen));
    dialog->cbKnownDevice->setChecked(item->Known);
    dialog->mmComment->setPlainText(QString::fromStdString(item->Info));
    if (!ExecProperties(*dialog))
        return;
    // When the dialog is accepted, the item changes first, then its row is redrawn and the
    // database is written; an error from SaveDevice goes on to Guard's error box.
    item->Known = dialog->cbKnownDevice->isChecked();
    item->Info = dialog->mmComment->toPlainText().toStdString();
    stDevices->InvalidateNode(node);
    Database().SaveDevice(*item);
}

void TfmDeviceManager::MarkSelected(bool known)
{
    Guard([this, known] {
        // Every row first, so that a database error leaves no row unmarked in memory.
        const std::vector<TNodeObject*> nodes = stDevices->SelectedNodes();
        for (TNodeObject* node : nodes) {
            NodeItem(node)->Known = known;
            stDevices->InvalidateNode(node);
        }
        for (TNodeObject* node : nodes)
            Database().SaveDevice(*NodeItem(node));
    });
}

void TfmDeviceManager::acForgetExecute()
{
    // The question counts the selected rows; three selected rows ask whether to forget 3 devices.
    const std::vector<TNodeObject*> nodes = stDevices->SelectedNodes();
    if (nodes.empty() || !AskForget(static_cast<int>(nodes.size())))
        return;
    // The addresses are copied so that the store and database steps below need no item after its
    // row and store entry are gone.
    std::vector<THWAddr> forgotten;
    for (TNodeObject* node : nodes) {
        TDeviceItem* item = NodeItem(node);
        forgotten.push_back(item->HWAddr);
        // The slot is set to null rather than erased, so the other pointers keep their positions.
        std::replace(Devices.begin(), Devices.end(), item, static_cast<TDeviceItem*>(nullptr));
        stDevices->DeleteNode(node);
    }
    // Rows and store entries go first, and the database transaction runs last.
    for (const THWAddr& mac : forgotten)
        DeviceList().Remove(mac);
    // One transaction: the rows go together or, on an error, none of them.
    TDatabase& db = Database();
    TSQLiteDB::TTransactionScope transaction(db);
    for (const THWAddr& mac : forgotten)
        db.DeleteDevice(mac);
    transaction.Commit();
}

void TfmDeviceManager::acActivityExecute()
{
    TNodeObject* node = stDevices->FirstSelected();
    TDeviceItem* item = NodeItem(node);
    if (!item)
        return;
    // Owned by this window: it closes with it.
    auto* window = new TfmActivity(this, item->HWAddr, CellText(node, colMAC), CellText(node, colVendor));
    // Shown without waiting, so the command returns at once.
    window->show();
}

void TfmDeviceManager::ExportXML(const QString& fileName)
{
    const std::string name = fileName.toStdString();
    // Writes the whole store, regardless of the filter and the find box.
    WriteDeviceListFile(name, DeviceListToXML(DeviceListRecords(DeviceList())));
}

void TfmDeviceManager::ExportCSV(const QString& fileName)
{
    TCSVTexts texts;
    // The column titles are translated, in the file's column order.
    for (const char* title : {"Known Device", "MAC address", "Comment", "First Seen", "Last Seen"})
        texts.Titles.push_back(L(title).toStdString());
    // Dates and times are written in the user's locale forms: the short date format and the long
    // time format.
    texts.DateText = [](TDateTime value) {
        return QLocale::system().toString(ToQDateTime(value).date(), QLocale::ShortFormat).toStdString();
    };
    texts.TimeText = [](TDateTime value) {
        return QLocale::system().toString(ToQDateTime(value).time(), QLocale::LongFormat).toStdString();
    };
    WriteDeviceListFile(fileName.toStdString(), DeviceListToCSV(DeviceListRecords(DeviceList()), texts));
}

void TfmDeviceManager::acExportExecute()
{
    QString fileName;
    int filterIndex = 0;
    // A cancelled file dialog does nothing.
    if (!AskExportFile(fileName, filterIndex))
        return;
    try {
        // The chosen filter decides the form, not the name's ending.
        if (filterIndex == 1)
            ExportCSV(fileName);
        else
            ExportXML(fileName);
    } catch (const std::exception&) {
        // Any std::exception from writing, whatever its cause, is shown as this one message with
        // the file name.
        ShowError(QStringLiteral("Cannot create file: %1").arg(fileName));
    }
}

void TfmDeviceManager::acImportExecute()
{
    QString fileName;
    if (!AskImportFile(fileName))
        return;
    // Read and checked in full before anything is stored.
    const std::vector<TDeviceListRecord> records =
        ParseDeviceListXML(ReadDeviceListFile(fileName.toStdString()), ReadLocaleDateTime);
    // Errors from reading, parsing or storing go on to Guard, which shows them, so RefreshList
    // runs only after a successful import.
    ImportDeviceList(records, DeviceList(), Database());
    RefreshList();
}

// ---- seams --------------------------------------------------------------------

bool TfmDeviceManager::AskForget(int count)
{
    // Returns true only for OK; Cancel is the default button.
    return ShowMessageBox(this, QMessageBox::Question, windowTitle(),
                          LFormat("Forget %d selected device(s)?", {QString::number(count)}),
                          QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel) == QMessageBox::Ok;
}

bool TfmDeviceManager::AskExportFile(QString& fileName, int& filterIndex)
{
    const QStringList filters = {QStringLiteral("XML (*.xml)"), QStringLiteral("CSV (*.csv)")};
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(QStringLiteral("xml"));
    // A dialog closed without a chosen file counts as cancelled.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    fileName = dialog.selectedFiles().first();
    // The position of the chosen filter in `filters`; a filter that is not found (indexOf gives
    // -1) becomes 0, XML.
    filterIndex = std::max<int>(0, filters.indexOf(dialog.selectedNameFilter()));
    return true;
}

bool TfmDeviceManager::AskImportFile(QString& fileName)
{
    // An empty name means the user cancelled.
    fileName = QFileDialog::getOpenFileName(this, QString(), QString(), QStringLiteral("XML (*.xml)"));
    return !fileName.isEmpty();
}

bool TfmDeviceManager::ExecProperties(TfmProperties& dialog)
{
    return dialog.exec() == QDialog::Accepted;
}

void TfmDeviceManager::ShowError(const QString& text)
{
    ShowErrorBox(this, text);
}

}
