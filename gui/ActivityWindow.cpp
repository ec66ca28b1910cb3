/*
 * Shows a non-modal window for one MAC address: a calendar that marks the days with activity and a
 * list of that day's hours with their IP addresses, all read from the ACTIVITY table through
 * Database(). A showing that is not spontaneous moves the calendar to the device's latest active
 * day and loads it, and each later change of selection reloads. LoadDay fills Hours, and
 * UpdateReport adds one THourNode per line that holds only the line's index. stReportGetText looks
 * the text up in Hours through that index, so the nodes and Hours must be rebuilt together. Each
 * painted calendar cell runs its own query.
 */
#include "gui/ActivityWindow.h"

#include "base/DateTime.h"
#include "core/Database.h"
#include "gui/CalendarLite.h"
#include "gui/ErrorBox.h"
#include "gui/LazVirtualStringTree.h"

#include "base/OSUtil.h"

#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QShowEvent>
#include <QTime>
#include <QVBoxLayout>

namespace corvane {

// These colours are read only when a window is built, so a change reaches only windows built
// afterwards.
QColor CalendarBackColor;
QColor CalendarTextColor;

namespace {

// The row of the hour list: its line in Hours.
class THourNode : public TNodeObject {
public:
    explicit THourNode(int index) : Index(index) {}
    const int Index;
};

// Gives the day at midnight, in the form bound to :DAY in both queries.
TDateTime ToDateTime(QDate date)
{
    return EncodeDate(date.year(), date.month(), date.day());
}

// Bold, right-aligned and selectable, so the user can copy a value.
QLabel* ValueLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

TfmActivity::TfmActivity(QWidget* owner, const THWAddr& hwAddr, const QString& macText, const QString& vendorText)
    : TfmBaseDialog(owner), HWAddr(hwAddr)
{
    setObjectName(QStringLiteral("fmActivity"));
    SetCaption(this, QStringLiteral("Activity"));
    SetClientSize(640, 580);
    // A non-modal window together with WA_DeleteOnClose lets several windows stay open, each freed
    // when it closes.
    setModal(false);
    // FormClose: the window frees itself.
    setAttribute(Qt::WA_DeleteOnClose);

    auto* client = new QVBoxLayout(this);
    client->setContentsMargins(0, 0, 0, 0);
    client->setSpacing(BorderWidth);

    gbProperties = new QGroupBox(this);
    SetCaption(gbProperties, QStringLiteral("Device Information"));
    gbProperties->setFixedHeight(115);
    auto* facts = new QGridLayout(gbProperties);
    lbMacAddress = new QLabel(gbProperties);
    SetCaption(lbMacAddress, QStringLiteral("MAC address"));
    lbMacAddressValue = ValueLabel(gbProperties);
    lbMacAddressValue->setText(macText);
    lbVendor = new QLabel(gbProperties);
    SetCaption(lbVendor, QStringLiteral("Vendor"));
    lbVendorValue = ValueLabel(gbProperties);
    lbVendorValue->setText(vendorText);
    facts->addWidget(lbMacAddress, 0, 0);
    facts->addWidget(lbMacAddressValue, 0, 1);
    facts->addWidget(lbVendor, 1, 0);
    facts->addWidget(lbVendorValue, 1, 1);
    facts->setColumnStretch(1, 1);
    client->addWidget(gbProperties);

    pnInfo = new QWidget(this);
    auto* info = new QHBoxLayout(pnInfo);
    info->setContentsMargins(0, 0, 0, 0);
    info->setSpacing(BorderWidth);
    clCal = new TCalendarLite(pnInfo);
    clCal->setFirstDayOfWeek(static_cast<Qt::DayOfWeek>(OSServices().GetFirstDayOfWeek()));
    clCal->SetColors(CalendarBackColor, CalendarTextColor);
    clCal->OnDrawCell = [this](QDate date, unsigned state, QColor& brush) { clCalDrawCell(date, state, brush); };
    info->addWidget(clCal, 1);

    stReport = new TLazVirtualStringTree(pnInfo);
    stReport->setFixedWidth(300);
    // Copy, save and a visible header; the hours keep their order.
    stReport->SetOptions(tfCopyMenu | tfSaveMenu | tfShowHeader);
    stReport->AddColumn(QStringLiteral("Time"), 120);
    stReport->AddColumn(QStringLiteral("IP address"), 160);
    // The cast holds because UpdateReport adds only THourNode objects.
    stReport->OnGetText = [this](TNodeObject* node, int column) {
        return stReportGetText(static_cast<THourNode*>(node)->Index, column);
    };
    // The tree owns its nodes and deletes each one when it frees it.
    stReport->OnFreeNode = [](TNodeObject* node) { delete node; };
    info->addWidget(stReport);
    client->addWidget(pnInfo, 1);

    // Runs through Guarded, as the load on showing does, so a failed query is handled there and
    // does not escape the signal.
    connect(clCal, &QCalendarWidget::selectionChanged, this, [this] { Guarded(this, [this] { LoadDay(); }); });
}

TfmActivity::~TfmActivity()
{
    // The list hands its row objects back before the hours they point at go.
    stReport->Clear();
}

void TfmActivity::showEvent(QShowEvent* event)
{
    TfmBaseDialog::showEvent(event);
    // A restore from the task bar is no new showing.
    if (event->spontaneous())
        return;
    // Order matters: selecting a new day fires selectionChanged, which loads once already. The
    // explicit LoadDay still covers a device with no activity and a day that was already selected,
    // because neither fires the signal.
    Guarded(this, [this] {
        GoToLastActiveDay();
        LoadDay();
    });
}

void TfmActivity::TranslateForm()
{
    TfmBaseDialog::TranslateForm();
    stReport->Translate();
}

void TfmActivity::GoToLastActiveDay()
{
    TDatabase& db = Database();
    TDateTime last = 0;
    {
        // The scope closes this statement before setSelectedDate can start LoadDay's own query on
        // the same database.
        TSQLiteDB::TStatementScope statement(db, "SELECT MAX(DAY) FROM ACTIVITY WHERE HWADDR = :HWADDR");
        db.BindHWAddr("HWADDR", HWAddr);
        // MAX over no rows gives NULL, which is the reason for the null test; DateOf drops any
        // time of day.
        if (db.Step() && !db.ColumnIsNull(0))
            last = DateOf(db.ColumnDate(0));
    }
    // A device without any activity keeps the calendar on today.
    if (last == 0)
        return;
    const TDateTimeParts day = DecodeDateTime(last);
    clCal->setSelectedDate(QDate(day.Year, day.Month, day.Day));
}

void TfmActivity::LoadDay()
{
    // Hours is cleared first, so a failing query leaves it empty. Nodes still in the tree then
    // fall outside the bounds check in stReportGetText.
    Hours.clear();
    {
        TDatabase& db = Database();
        TSQLiteDB::TStatementScope statement(
            db, "SELECT HOUR, IPADDR FROM ACTIVITY WHERE HWADDR = :HWADDR AND DAY = :DAY");
        db.BindHWAddr("HWADDR", HWAddr);
        db.BindDateByName("DAY", ToDateTime(clCal->selectedDate()));
        while (db.Step())
            Hours.push_back({db.ColumnInt(0), QString::fromStdString(db.ColumnText(1))});
    }
    UpdateReport();
}

void TfmActivity::UpdateReport()
{
    // Each node index runs from 0 to Hours.size() - 1, so each index matches its line.
    stReport->Clear();
    for (int i = 0; i < static_cast<int>(Hours.size()); ++i)
        stReport->AddNode(new THourNode(i));
}

QString TfmActivity::stReportGetText(int index, int column) const
{
    // Covers nodes that outlive a refresh of Hours, such as after a LoadDay that failed.
    if (index < 0 || index >= static_cast<int>(Hours.size()))
        return {};
    const THourLine& line = Hours[static_cast<std::size_t>(index)];
    switch (column) {
    case 0:
        // Hour 14 becomes 14:00 or 2:00 PM, depending on the locale's short format.
        return QLocale().toString(QTime(line.Hour, 0), QLocale::ShortFormat);
    case 1:
        return line.IPText;
    default:
        return {};
    }
}

// The day counts as active if at least one row exists, and Step returns true on the first row.
bool TfmActivity::HasActivity(QDate day) const
{
    TDatabase& db = Database();
    TSQLiteDB::TStatementScope statement(db, "SELECT 1 FROM ACTIVITY WHERE HWADDR = :HWADDR AND DAY = :DAY");
    db.BindHWAddr("HWADDR", HWAddr);
    db.BindDateByName("DAY", ToDateTime(day));
    return db.Step();
}

QColor TfmActivity::ActiveDayColor()
{
    return QColor(0xA6, 0xCA, 0xF0);
}

// A nonzero state marks the selected day, today or a day of another month; only plain cells get
// the activity colour.
void TfmActivity::clCalDrawCell(QDate date, unsigned state, QColor& brush) const
{
    // The chosen day, today and the neighbouring months' days keep the calendar's colours.
    if (state != 0)
        return;
    try {
        if (HasActivity(date))
            brush = ActiveDayColor();
    } catch (const std::exception&) {
        // No message box can open from inside a paint: the cell stays plain,
        // and the same failure reaches the user through the hour list.
    }
}

}
