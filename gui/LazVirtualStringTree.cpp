/*
 * Shows a flat list of owner objects in a tree view. TListModel exposes Rows_ as table rows whose
 * texts, images and comparisons come from the owner's callbacks, and TListProxy sorts and filters
 * on top of it. Added objects wait in Pending_ until a zero-delay timer, or any query that calls
 * Flush, moves them into Rows_ in one insertion. RowIndex_ and the cached sort keys are kept in
 * step with source row positions, and removed objects are handed to OnFreeNode. The file also fits
 * column widths, builds the copy and save pop-up, and writes rows to the clipboard or a report
 * file.
 */
#include "gui/LazVirtualStringTree.h"

#include "core/TextCompare.h"
#include "gui/ErrorBox.h"
#include "gui/ReportExport.h"
#include "gui/Translate.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTimer>

#include <algorithm>

namespace corvane {

// The rows as the view sees them; cell texts and images come from the owner.
class TListModel final : public QAbstractTableModel {
public:
    explicit TListModel(TLazVirtualStringTree* tree) : QAbstractTableModel(tree), Tree_(tree) {}

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        // This is a flat table: only the invisible root has children. Objects still in Pending_
        // are not counted until Flush moves them.
        return parent.isValid() ? 0 : static_cast<int>(Tree_->Rows_.size());
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        // Reports at least one column even when none was added, so a list without columns still
        // shows its rows in a single column.
        return parent.isValid() ? 0 : std::max(1, Tree_->ColumnCount());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= rowCount())
            return {};
        if (role == Qt::DisplayRole)
            return Tree_->CellText(index.row(), index.column());
        if (role == Qt::DecorationRole && Tree_->OnGetImageIndex) {
            const int image = Tree_->OnGetImageIndex(Tree_->Rows_[index.row()].Object, index.column());
            // A negative image index, or one past Images_, gives no decoration.
            if (image >= 0 && image < Tree_->Images_.size())
                return Tree_->Images_[image];
        }
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < Tree_->ColumnCount())
            return Tree_->Columns_[section].Text;
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        // Rows can be selected but never edited or expanded.
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
    }

    using QAbstractTableModel::beginInsertColumns;
    using QAbstractTableModel::beginInsertRows;
    using QAbstractTableModel::beginRemoveRows;
    using QAbstractTableModel::beginResetModel;
    using QAbstractTableModel::endInsertColumns;
    using QAbstractTableModel::endInsertRows;
    using QAbstractTableModel::endRemoveRows;
    using QAbstractTableModel::endResetModel;

private:
    // The owning widget, whose rows and callbacks the model reads directly.
    TLazVirtualStringTree* Tree_;
};

// Natural-order sorting and the text filter over the rows.
class TListProxy final : public QSortFilterProxyModel {
public:
    explicit TListProxy(TLazVirtualStringTree* tree) : QSortFilterProxyModel(tree), Tree_(tree) {}
    void RefilterRows() { invalidateRowsFilter(); }

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override
    {
        // Compares source rows, so the cached sort keys follow source positions, not sorted ones.
        return Tree_->CompareRows(left.row(), right.row(), left.column()) < 0;
    }
    bool filterAcceptsRow(int sourceRow, const QModelIndex&) const override
    {
        // Rows hide by the Filtered flag that FilterByText sets; the proxy only reads it.
        return !Tree_->Rows_[sourceRow].Filtered;
    }

private:
    TLazVirtualStringTree* Tree_;
};

namespace {

bool IsControlOrBlank(QChar c)
{
    // Treats every code unit up to the space, control characters included, as blank.
    return c.unicode() <= 32;
}

QString TrimRight(const QString& s)
{
    int n = s.size();
    while (n > 0 && IsControlOrBlank(s[n - 1]))
        --n;
    return s.left(n);
}

QString TrimBoth(const QString& s)
{
    int first = 0;
    while (first < s.size() && IsControlOrBlank(s[first]))
        ++first;
    return TrimRight(s.mid(first));
}

} // namespace

TLazVirtualStringTree::TLazVirtualStringTree(QWidget* parent) : QTreeView(parent)
{
    Model_ = new TListModel(this);
    Proxy_ = new TListProxy(this);
    Proxy_->setSourceModel(Model_);
    Proxy_->setDynamicSortFilter(true);
    // Column -1 keeps the source order, so rows appear in insertion order until a column is
    // chosen.
    Proxy_->sort(-1);
    setModel(Proxy_);
    setRootIsDecorated(false);
    setUniformRowHeights(true); // keeps scrolling through tens of thousands of rows cheap
    setItemsExpandable(false);
    setAllColumnsShowFocus(true);
    setEditTriggers(NoEditTriggers);
    setSelectionBehavior(SelectRows);
    setSelectionMode(SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The header stays hidden and inert until SetOptions asks for it.
    header()->setStretchLastSection(false);
    header()->setVisible(false);
    header()->setSortIndicatorShown(false);
    header()->setSectionsClickable(false);
}

TLazVirtualStringTree::~TLazVirtualStringTree()
{
    // The owner frees its objects; views and models go with the widget.
    std::vector<TNodeObject*> objects;
    // The objects are gathered and both containers emptied before OnFreeNode runs, so no row still
    // points at an object while it is being freed.
    objects.reserve(Rows_.size() + Pending_.size());
    for (const TRow& row : Rows_)
        objects.push_back(row.Object);
    objects.insert(objects.end(), Pending_.begin(), Pending_.end());
    Rows_.clear();
    Pending_.clear();
    if (OnFreeNode)
        for (TNodeObject* object : objects)
            OnFreeNode(object);
}

void TLazVirtualStringTree::SetOptions(std::uint8_t flags)
{
    ListOptions_ = flags;
    // tfSortableHeader gives a visible, clickable header with a sort indicator; tfShowHeader alone
    // shows a plain header.
    const bool sortable = flags & tfSortableHeader;
    header()->setVisible(sortable || (flags & tfShowHeader));
    setSortingEnabled(sortable);
    if (sortable)
        header()->setSortIndicator(-1, Qt::AscendingOrder); // no order until one is chosen
    header()->setSectionsClickable(sortable);
    header()->setSortIndicatorShown(sortable);
    // Without tfMultiSelect, the selection mode is left as it was.
    if (flags & tfMultiSelect)
        setSelectionMode(ExtendedSelection);
    // A menu set before the options gets its copy and save items now; BuildPopupMenu does nothing
    // once the menu is built.
    if (PopupMenu_)
        BuildPopupMenu(PopupMenu_);
}

int TLazVirtualStringTree::AddColumn(const QString& text, int width, int minWidth)
{
    const int index = ColumnCount();
    // The model always reports at least one column: the first real one replaces it.
    if (index > 0)
        Model_->beginInsertColumns(QModelIndex(), index, index);
    Columns_.push_back({text, width, minWidth});
    if (index > 0)
        Model_->endInsertColumns();
    else
        emit Model_->headerDataChanged(Qt::Horizontal, 0, 0);
    header()->resizeSection(index, width);
    ResetSortKeys();
    return index;
}

QString TLazVirtualStringTree::ColumnText(int column) const
{
    return column >= 0 && column < ColumnCount() ? Columns_[column].Text : QString();
}

void TLazVirtualStringTree::SetColumnText(int column, const QString& text)
{
    if (column < 0 || column >= ColumnCount())
        return;
    Columns_[column].Text = text;
    // Only the header repaints; the sort keys hold cell texts, not column titles.
    emit Model_->headerDataChanged(Qt::Horizontal, column, column);
}

void TLazVirtualStringTree::SetImages(QList<QIcon> images)
{
    Images_ = std::move(images);
    viewport()->update();
}

void TLazVirtualStringTree::SetPopupMenu(QMenu* menu)
{
    // The menu is not filled here; its items are added by SetOptions or when it is first opened.
    PopupMenu_ = menu;
}

// ---- rows -------------------------------------------------------------------

void TLazVirtualStringTree::AddNode(TNodeObject* object)
{
    // The object is not a row yet. RootNodeCount and NodeAt already count it, but the model sees
    // it only after Flush.
    Pending_.push_back(object);
    ScheduleFlush();
}

void TLazVirtualStringTree::ScheduleFlush()
{
    // One pending timer serves any number of AddNode calls, so thousands of additions in one event
    // turn become one insertion.
    if (FlushQueued_)
        return;
    FlushQueued_ = true;
    // The widget is the callback's context, so the callback is dropped if the widget is destroyed
    // first.
    QTimer::singleShot(0, this, [this] {
        FlushQueued_ = false;
        Flush();
    });
}

// Const so that const queries can bring Rows_ up to date first; emitting the signal needs the
// cast.
void TLazVirtualStringTree::Flush() const
{
    if (Pending_.empty())
        return;
    auto* self = const_cast<TLazVirtualStringTree*>(this);
    const int first = static_cast<int>(Rows_.size());
    // New rows go after all existing ones, e.g. 3 pending objects added to 10 rows become rows 10
    // to 12.
    Model_->beginInsertRows(QModelIndex(), first, first + static_cast<int>(Pending_.size()) - 1);
    for (TNodeObject* object : Pending_) {
        RowIndex_[object] = static_cast<int>(Rows_.size());
        Rows_.push_back({object, false});
    }
    // Cleared before endInsertRows, so RootNodeCount and NodeAt do not count these objects twice
    // while views react.
    Pending_.clear();
    Model_->endInsertRows();
    emit self->RowsChanged();
}

void TLazVirtualStringTree::RebuildRowIndex()
{
    // Needed after an erase, since every later row moves up one position.
    RowIndex_.clear();
    for (int i = 0; i < static_cast<int>(Rows_.size()); ++i)
        RowIndex_[Rows_[i].Object] = i;
}

int TLazVirtualStringTree::SourceRowOf(TNodeObject* object) const
{
    // Flush comes first; otherwise an object still in Pending_ would report -1 as if unknown.
    Flush();
    const auto it = RowIndex_.find(object);
    return it == RowIndex_.end() ? -1 : it->second;
}

void TLazVirtualStringTree::DeleteNode(TNodeObject* object)
{
    const int row = SourceRowOf(object);
    if (row < 0)
        return;
    Model_->beginRemoveRows(QModelIndex(), row, row);
    Rows_.erase(Rows_.begin() + row);
    // Keeps the sort-key cache aligned with source rows; rows past its size were never cached.
    if (row < static_cast<int>(SortKeys_.size())) {
        SortKeys_.erase(SortKeys_.begin() + row);
        SortKeyValid_.erase(SortKeyValid_.begin() + row);
    }
    RebuildRowIndex();
    Model_->endRemoveRows();
    // The object is freed only after the model has let go of its row.
    if (OnFreeNode)
        OnFreeNode(object);
    emit RowsChanged();
}

void TLazVirtualStringTree::Clear()
{
    std::vector<TNodeObject*> objects;
    objects.reserve(Rows_.size() + Pending_.size());
    // A reset rather than row removals: one signal covers any number of rows.
    Model_->beginResetModel();
    for (const TRow& row : Rows_)
        objects.push_back(row.Object);
    objects.insert(objects.end(), Pending_.begin(), Pending_.end());
    Rows_.clear();
    Pending_.clear();
    RowIndex_.clear();
    ResetSortKeys();
    Model_->endResetModel();
    if (OnFreeNode)
        for (TNodeObject* object : objects)
            OnFreeNode(object);
    emit RowsChanged();
}

int TLazVirtualStringTree::RootNodeCount() const
{
    // Counts pending objects too, so until Flush it can exceed the model's row count.
    return static_cast<int>(Rows_.size() + Pending_.size());
}

TNodeObject* TLazVirtualStringTree::NodeAt(int index) const
{
    // Indexes run over Rows_ first, then Pending_. With 5 rows and 2 pending, index 6 is the
    // second pending object and 7 gives null.
    if (index < 0)
        return nullptr;
    if (index < static_cast<int>(Rows_.size()))
        return Rows_[index].Object;
    index -= static_cast<int>(Rows_.size());
    return index < static_cast<int>(Pending_.size()) ? Pending_[index] : nullptr;
}

TNodeObject* TLazVirtualStringTree::NodeFromIndex(const QModelIndex& viewIndex) const
{
    if (!viewIndex.isValid())
        return nullptr;
    // The proxy row is mapped back to the source row, because sorting and filtering make the two
    // differ.
    const QModelIndex source = Proxy_->mapToSource(viewIndex);
    return source.isValid() ? Rows_[source.row()].Object : nullptr;
}

std::vector<TNodeObject*> TLazVirtualStringTree::VisibleNodes() const
{
    Flush();
    std::vector<TNodeObject*> out;
    // Only rows that pass the filter, in the view's current sort order.
    const int n = Proxy_->rowCount();
    out.reserve(n);
    for (int r = 0; r < n; ++r)
        out.push_back(Rows_[Proxy_->mapToSource(Proxy_->index(r, 0)).row()].Object);
    return out;
}

std::vector<TNodeObject*> TLazVirtualStringTree::SelectedNodes() const
{
    Flush();
    QModelIndexList rows = selectionModel()->selectedRows();
    // Sorted by view row, so selected rows come out top to bottom whatever order they were picked
    // in.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    std::vector<TNodeObject*> out;
    out.reserve(rows.size());
    for (const QModelIndex& index : rows)
        out.push_back(NodeFromIndex(index));
    return out;
}

TNodeObject* TLazVirtualStringTree::FirstSelected() const
{
    const auto nodes = SelectedNodes();
    return nodes.empty() ? nullptr : nodes.front();
}

int TLazVirtualStringTree::SelectedCount() const
{
    Flush();
    return static_cast<int>(selectionModel()->selectedRows().size());
}

void TLazVirtualStringTree::SelectNode(TNodeObject* object, bool scrollIntoView)
{
    const int row = SourceRowOf(object);
    if (row < 0)
        return;
    // A row hidden by the filter has no view index, so it cannot be selected.
    const QModelIndex index = Proxy_->mapFromSource(Model_->index(row, 0));
    if (!index.isValid())
        return;
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (scrollIntoView)
        scrollTo(index, EnsureVisible);
}

void TLazVirtualStringTree::InvalidateNode(TNodeObject* object)
{
    const int row = SourceRowOf(object);
    if (row < 0)
        return;
    // Only this row's cached key is dropped; with dynamic sorting on, dataChanged lets the proxy
    // re-sort the row.
    if (row < static_cast<int>(SortKeyValid_.size()))
        SortKeyValid_[row] = 0;
    emit Model_->dataChanged(Model_->index(row, 0), Model_->index(row, Model_->columnCount() - 1));
}

void TLazVirtualStringTree::Invalidate()
{
    Flush();
    ResetSortKeys();
    // invalidate re-runs both the filter and the sort over all rows.
    Proxy_->invalidate();
    viewport()->update();
}

// ---- sorting and filtering -------------------------------------------------

QString TLazVirtualStringTree::CellText(int sourceRow, int column) const
{
    // Without OnGetText, every cell is empty.
    return OnGetText ? OnGetText(Rows_[sourceRow].Object, column) : QString();
}

void TLazVirtualStringTree::ResetSortKeys() const
{
    SortKeyColumn_ = -1;
    SortKeys_.clear();
    SortKeyValid_.clear();
}

const std::string& TLazVirtualStringTree::SortKey(int sourceRow, int column) const
{
    // The cache holds one column's keys; switching column discards them all.
    if (column != SortKeyColumn_) {
        ResetSortKeys();
        SortKeyColumn_ = column;
    }
    // Grows lazily to cover rows flushed since the last comparison; the new slots start invalid.
    if (SortKeys_.size() < Rows_.size()) {
        SortKeys_.resize(Rows_.size());
        SortKeyValid_.resize(Rows_.size(), 0);
    }
    if (!SortKeyValid_[sourceRow]) {
        // The key is the cell text as UTF-8, computed once per row until invalidated.
        SortKeys_[sourceRow] = CellText(sourceRow, column).toStdString();
        SortKeyValid_[sourceRow] = 1;
    }
    return SortKeys_[sourceRow];
}

int TLazVirtualStringTree::CompareRows(int left, int right, int column) const
{
    if (OnCompareNodes)
        return OnCompareNodes(Rows_[left].Object, Rows_[right].Object, column);
    // Both keys are taken before comparing: the second may grow the cache.
    const std::string& a = SortKey(left, column);
    const std::string& b = SortKey(right, column);
    return CompareCellTexts(a, b);
}

int TLazVirtualStringTree::CompareCellTexts(const std::string& a, const std::string& b)
{
    // Empty cells sort before every non-empty one and equal to each other, e.g. ("", "x") gives
    // -1. The rest is left to CompareTextLogical.
    if (a.empty())
        return b.empty() ? 0 : -1;
    if (b.empty())
        return 1;
    return CompareTextLogical(a, b);
}

int TLazVirtualStringTree::SortColumn() const
{
    return Proxy_->sortColumn();
}

Qt::SortOrder TLazVirtualStringTree::SortDirection() const
{
    return Proxy_->sortOrder();
}

void TLazVirtualStringTree::SetSort(int column, Qt::SortOrder order)
{
    // A column beyond the list becomes -1, which restores insertion order.
    if (column >= ColumnCount())
        column = -1;
    // With a sortable header, the indicator drives the sort, so the header and the order agree;
    // otherwise the proxy sorts directly.
    if (isSortingEnabled() && column >= 0)
        header()->setSortIndicator(column, order); // sorts through the view
    else
        Proxy_->sort(column, order);
}

void TLazVirtualStringTree::FilterByText(const QString& text)
{
    Flush();
    // Updates pause while every row is tested, so the list repaints once.
    setUpdatesEnabled(false);
    const int columns = std::max(1, ColumnCount());
    for (int r = 0; r < static_cast<int>(Rows_.size()); ++r) {
        // An empty filter shows every row. Otherwise a row shows when any column contains the
        // text, case ignored, e.g. "lap" matches "Laptop".
        bool shown = text.isEmpty();
        for (int c = 0; !shown && c < columns; ++c)
            shown = CellText(r, c).contains(text, Qt::CaseInsensitive);
        Rows_[r].Filtered = !shown;
    }
    Proxy_->RefilterRows();
    setUpdatesEnabled(true);
}

// ---- layout ----------------------------------------------------------------

void TLazVirtualStringTree::AutoFitColumns()
{
    if (Columns_.empty())
        return;
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // Room for a vertical scroll bar is always taken off, whether or not one is shown.
    const int client = width() - 2 * frameWidth() - scrollBar;
    std::vector<int> columns;
    int used = 0;
    for (int c = 0; c < ColumnCount(); ++c)
        if (!header()->isSectionHidden(c)) {
            columns.push_back(c);
            used += header()->sectionSize(c);
        }
    // Negative when the visible columns are wider than the client area; the excess is then taken
    // back from them.
    int spare = client - used;
    std::vector<int> widths(ColumnCount());
    std::vector<int> minimums(ColumnCount());
    int headersNeed = 0;
    for (int c : columns) {
        widths[c] = header()->sectionSize(c);
        // A column's minimum is its own MinWidth or the header's minimum, whichever is larger.
        minimums[c] = std::max(Columns_[c].MinWidth, header()->minimumSectionSize());
        headersNeed += std::max(minimums[c], HeaderTextWidth(c));
    }
    // Translated headers are often longer than the English ones: keep them
    // whole while there is room for all of them.
    if (headersNeed <= client)
        for (int c : columns)
            minimums[c] = std::max(minimums[c], HeaderTextWidth(c));
    // A column below its minimum takes its room from the others first.
    for (int c : columns)
        if (widths[c] < minimums[c]) {
            spare -= minimums[c] - widths[c];
            widths[c] = minimums[c];
        }
    // An even share for every column; what a column's minimum refuses goes to the others.
    std::vector<int> active = columns;
    while (spare != 0 && !active.empty()) {
        const int n = static_cast<int>(active.size());
        // The spare is split evenly, with the remainder going to the first columns. Spare 10 over
        // 3 columns gives 4, 3, 3; spare -10 gives -4, -3, -3, since division truncates toward
        // zero.
        const int share = spare / n;
        const int rest = spare % n;
        std::vector<int> next;
        int given = 0;
        for (int i = 0; i < n; ++i) {
            const int c = active[i];
            int add = share + (i < std::abs(rest) ? (spare > 0 ? 1 : -1) : 0);
            const int minimum = minimums[c];
            // A column that would drop below its minimum stops there and leaves the round; the
            // shortfall stays in spare for the next round.
            if (widths[c] + add < minimum)
                add = minimum - widths[c];
            else
                next.push_back(c);
            widths[c] += add;
            given += add;
        }
        spare -= given;
        // When no column hit its minimum, the whole spare was given out and nothing is left to
        // share.
        if (next.size() == active.size())
            break;
        active = std::move(next);
    }
    for (int c : columns)
        if (header()->sectionSize(c) != widths[c])
            header()->resizeSection(c, widths[c]);
}

int TLazVirtualStringTree::HeaderTextWidth(int column) const
{
    if (column < 0 || column >= ColumnCount())
        return 0;
    QStyleOptionHeader option;
    option.initFrom(header());
    option.section = column;
    option.text = Columns_[column].Text;
    option.fontMetrics = header()->fontMetrics();
    // With the indicator shown, its room is counted, so the arrow does not cut the text.
    if (header()->isSortIndicatorShown())
        option.sortIndicator = QStyleOptionHeader::SortDown;
    return header()->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), header()).width();
}

void TLazVirtualStringTree::resizeEvent(QResizeEvent* event)
{
    QTreeView::resizeEvent(event);
    AutoFitColumns();
}

std::vector<int> TLazVirtualStringTree::VisibleColumnsInDisplayOrder() const
{
    std::vector<int> out;
    for (int v = 0; v < header()->count(); ++v) {
        // Walks visual positions, so columns the user dragged come out in their shown order.
        const int c = header()->logicalIndex(v);
        if (c >= 0 && c < ColumnCount() && !header()->isSectionHidden(c))
            out.push_back(c);
    }
    return out;
}

// ---- double click and pop-up ----------------------------------------------

void TLazVirtualStringTree::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid()) {
        event->accept(); // empty space below the rows: nothing fires
        return;
    }
    // OnNodeDblClick gets the clicked row's object and the clicked column.
    QTreeView::mouseDoubleClickEvent(event);
    if (OnNodeDblClick)
        OnNodeDblClick(NodeFromIndex(index), index.column());
}

void TLazVirtualStringTree::contextMenuEvent(QContextMenuEvent* event)
{
    Flush();
    QMenu* menu = PopupMenu_;
    // When no menu was set and the options ask for copy or save, the list builds its own menu on
    // first use and keeps it.
    if (!menu && (ListOptions_ & (tfCopyMenu | tfSaveMenu))) {
        if (!OwnPopup_) {
            OwnPopup_ = new QMenu(this);
            BuildPopupMenu(OwnPopup_);
        }
        menu = OwnPopup_;
    }
    if (!menu)
        return;
    // A menu set after SetOptions gets its items when it is first opened.
    if (!PopupBuilt_)
        BuildPopupMenu(menu);
    // Enabled states are refreshed on every opening, from the current selection and row count.
    UpdateActions();
    menu->popup(event->globalPos());
}

QAction* TLazVirtualStringTree::AddPopupItem(QMenu* menu, const char* caption, int tag)
{
    // The caption is translated here; PopupActions_ keeps every action so Translate can reach it
    // later.
    auto* action = new QAction(L(caption), this);
    action->setData(tag);
    menu->addAction(action);
    PopupActions_.push_back(action);
    return action;
}

void TLazVirtualStringTree::BuildPopupMenu(QMenu* popup)
{
    // Runs once per widget, so a second menu passed later gets no items.
    if (PopupBuilt_)
        return;
    if (ListOptions_ & (tfCopyMenu | tfSaveMenu)) {
        const QList<QAction*> own = popup->actions();
        const bool anyShown = std::any_of(own.begin(), own.end(), [](QAction* a) { return !a->isSeparator() && a->isVisible(); });
        // A separator goes in only when the menu already shows items of its own.
        if (anyShown)
            popup->addSeparator();
        if (ListOptions_ & tfCopyMenu) {
            QMenu* copyMenu = popup->addMenu(L("Copy..."));
            QAction* parent = copyMenu->menuAction();
            // Tag -1 means whole rows: CopySelected then joins every column with tabs.
            parent->setData(-1);
            PopupActions_.push_back(parent);
            SelectionActions_.push_back(parent);
            QAction* copy = AddPopupItem(copyMenu, "Copy", -1);
            SelectionActions_.push_back(copy);
            copyMenu->addSeparator();
            // One item per column, at least one, each tagged with its column index.
            for (int c = 0; c < std::max(1, ColumnCount()); ++c) {
                auto* item = new QAction(ColumnText(c), this);
                item->setData(c);
                copyMenu->addAction(item);
                PopupActions_.push_back(item);
                SelectionActions_.push_back(item);
            }
            // The submenu's own action is left out; it only opens the submenu.
            for (QAction* a : SelectionActions_)
                if (a != parent)
                    connect(a, &QAction::triggered, this, [this, a] { CopySelected(a->data().toInt()); });
            CopyAllAction_ = AddPopupItem(popup, "Copy All", -1);
            connect(CopyAllAction_, &QAction::triggered, this, &TLazVirtualStringTree::CopyAll);
        }
        if (ListOptions_ & tfSaveMenu) {
            SaveAction_ = AddPopupItem(popup, "Save to File", -1);
            // Saving runs under Guarded, so an exception becomes an error box instead of leaving
            // the slot.
            connect(SaveAction_, &QAction::triggered, this, [this] { Guarded(this, [this] { SaveToFileExecute(); }); });
        }
    }
    PopupBuilt_ = true;
}

void TLazVirtualStringTree::UpdateActions()
{
    const bool selected = SelectionActionUpdate();
    for (QAction* a : SelectionActions_)
        a->setEnabled(selected);
    if (CopyAllAction_)
        CopyAllAction_->setEnabled(CopyAllUpdate());
    if (SaveAction_)
        SaveAction_->setEnabled(SaveToFileUpdate());
}

void TLazVirtualStringTree::Translate()
{
    for (QAction* a : PopupActions_)
        a->setText(L(a->text()));
    for (int c = 0; c < ColumnCount(); ++c)
        Columns_[c].Text = L(Columns_[c].Text);
    if (ColumnCount() > 0)
        emit Model_->headerDataChanged(Qt::Horizontal, 0, ColumnCount() - 1);
    // Translated headers can be longer, so the columns are fitted again.
    AutoFitColumns();
}

// ---- copy and save ---------------------------------------------------------

bool TLazVirtualStringTree::SelectionActionUpdate() const
{
    return SelectedCount() > 0;
}

bool TLazVirtualStringTree::CopyAllUpdate() const
{
    return RootNodeCount() > 0;
}

bool TLazVirtualStringTree::SaveToFileUpdate() const
{
    return RootNodeCount() > 0;
}

QStringList TLazVirtualStringTree::GetRowsText(bool selectedOnly, int column) const
{
    // Either the selected rows in view order or all rows the filter shows.
    const std::vector<TNodeObject*> nodes = selectedOnly ? SelectedNodes() : VisibleNodes();
    const int columns = std::max(1, ColumnCount());
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(nodes.size()));
    for (TNodeObject* node : nodes) {
        const int row = SourceRowOf(node);
        QString line;
        // One column gives its cell alone. With -1, every column is followed by a tab and
        // TrimRight drops the trailing ones, e.g. "a", "", "c" gives "a\t\tc".
        if (column != -1) {
            line = CellText(row, column);
        } else {
            for (int c = 0; c < columns; ++c) {
                line += CellText(row, c);
                line += QLatin1Char('\t');
            }
        }
        lines.push_back(TrimRight(line));
    }
    return lines;
}

void TLazVirtualStringTree::CopySelected(int column)
{
    // Lines are joined with CR LF, and TrimBoth strips blanks from both ends of the whole text, so
    // leading and trailing empty rows go too.
    QGuiApplication::clipboard()->setText(TrimBoth(GetRowsText(true, column).join(QStringLiteral("\r\n"))));
}

void TLazVirtualStringTree::CopyAll()
{
    QGuiApplication::clipboard()->setText(TrimBoth(GetRowsText(false, -1).join(QStringLiteral("\r\n"))));
}

QString TLazVirtualStringTree::ParentFormCaption() const
{
    // The title of the nearest enclosing window, or empty when the list is not inside one.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (w->isWindow())
            return w->windowTitle();
    return {};
}

void TLazVirtualStringTree::SaveToFileExecute()
{
    const QString filter = L("TXT") + QStringLiteral(" (*.txt);;") + L("CSV") + QStringLiteral(" (*.csv);;") + L("HTML") +
                           QStringLiteral(" (*.htm);;") + L("XML") + QStringLiteral(" (*.xml);;") + L("JSON") +
                           QStringLiteral(" (*.json)");
    QFileDialog dialog(this, QString(), QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without an extension gets .txt.
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    SaveToFile(dialog.selectedFiles().constFirst());
}

void TLazVirtualStringTree::SaveToFile(const QString& path)
{
    Flush();
    // Columns go in display order and hidden ones are left out, matching what the user sees.
    const std::vector<int> columns = VisibleColumnsInDisplayOrder();
    TReportTable table;
    table.Caption = ParentFormCaption();
    // No list of the program sets a caption of its own, so HTML pages carry no title.
    table.HtmlTitle = windowTitle();
    for (int c : columns) {
        table.Headers.push_back(ColumnText(c));
        table.TextOnly.push_back(IsTextOnlyColumn(c));
    }
    const std::vector<TNodeObject*> nodes = VisibleNodes();
    table.RowCount = static_cast<int>(nodes.size());
    // Cells are read on demand by view row and column position, each mapped back to its source row
    // and logical column.
    table.Cell = [&](int r, int i) { return CellText(SourceRowOf(nodes[r]), columns[i]); };
    ExportReport(path, table);
}

void TLazVirtualStringTree::SetTextOnlyColumn(int column)
{
    if (column < 0)
        return;
    // Grows as needed; columns never marked read as not text-only.
    if (static_cast<std::size_t>(column) >= TextOnlyColumns_.size())
        TextOnlyColumns_.resize(static_cast<std::size_t>(column) + 1, false);
    TextOnlyColumns_[static_cast<std::size_t>(column)] = true;
}

bool TLazVirtualStringTree::IsTextOnlyColumn(int column) const
{
    return column >= 0 && static_cast<std::size_t>(column) < TextOnlyColumns_.size() &&
           TextOnlyColumns_[static_cast<std::size_t>(column)];
}

}
