#pragma once
#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTreeView>

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

class QAction;
class QMenu;

namespace corvane {

// Base of the objects that windows keep behind the rows of a list. The list
// never creates, interprets or frees them: the owner frees each one in its
// OnFreeNode handler.
class TNodeObject {
public:
    virtual ~TNodeObject() = default;
};

// The option byte of the list control.
enum TListOption : std::uint8_t {
    tfSortableHeader = 0x01, // header shown, a click on a column sorts by it
    tfCopyMenu = 0x02,       // pop-up gets "Copy..." (with one item per column) and "Copy All"
    tfSaveMenu = 0x04,       // pop-up gets "Save to File"
    tfCheckBoxes = 0x08,     // reserved: no list of the program uses check boxes
    tfMultiSelect = 0x10,    // several rows can be selected
    tfShowHeader = 0x20,     // header shown without click-to-sort
    tfShowRoot = 0x40,       // reserved: every list of the program is flat
};

class TListModel;
class TListProxy;

// The program's list control: a flat virtual list whose owner supplies cell
// texts and images through handlers and keeps one object per row. It adds the
// option byte, a built-in Copy / Copy All / Save to File pop-up, export of the
// visible rows through the report writers, natural-order sorting, a text
// filter, columns fitted to the width and a double click that counts only on a
// row. Rows appended in a burst are inserted in one batch.
class TLazVirtualStringTree : public QTreeView {
    Q_OBJECT
public:
    explicit TLazVirtualStringTree(QWidget* parent = nullptr);
    ~TLazVirtualStringTree() override;

    // Handlers of the owning window.
    std::function<QString(TNodeObject* node, int column)> OnGetText;
    // Index into Images(); -1 for none.
    std::function<int(TNodeObject* node, int column)> OnGetImageIndex;
    std::function<void(TNodeObject* node)> OnFreeNode;
    // When set, sorting uses its result unchanged (negative, 0, positive).
    std::function<int(TNodeObject* a, TNodeObject* b, int column)> OnCompareNodes;
    std::function<void(TNodeObject* node, int column)> OnNodeDblClick;

    // Stores and applies the option flags; each window calls it once.
    void SetOptions(std::uint8_t flags);
    std::uint8_t ListOptions() const { return ListOptions_; }

    // Columns, in index order (layout of the owning window).
    int AddColumn(const QString& text, int width, int minWidth = 10);
    int ColumnCount() const { return static_cast<int>(Columns_.size()); }
    QString ColumnText(int column) const;
    void SetColumnText(int column, const QString& text);

    void SetImages(QList<QIcon> images);
    const QList<QIcon>& Images() const { return Images_; }

    // The window's own pop-up menu; the built-in items are appended to it.
    void SetPopupMenu(QMenu* menu);
    QMenu* PopupMenu() const { return PopupMenu_; }

    // Rows. AddNode appends at the end of the source order; the row shows at
    // its sorted place. Clear and DeleteNode hand every object to OnFreeNode.
    void AddNode(TNodeObject* object);
    void DeleteNode(TNodeObject* object);
    void Clear();
    int RootNodeCount() const;
    // Source (insertion) order.
    TNodeObject* NodeAt(int index) const;
    TNodeObject* NodeFromIndex(const QModelIndex& viewIndex) const;
    // Rows in display order: every row not hidden by the filter.
    std::vector<TNodeObject*> VisibleNodes() const;
    // Selected rows in display order.
    std::vector<TNodeObject*> SelectedNodes() const;
    TNodeObject* FirstSelected() const;
    int SelectedCount() const;
    // Selects the row (only it) and, when asked, scrolls it into view without centring.
    void SelectNode(TNodeObject* object, bool scrollIntoView = true);
    // Texts of the row (or of all rows) may have changed: redraw and re-sort.
    void InvalidateNode(TNodeObject* object);
    void Invalidate();

    // Sort column (-1: source order) and direction.
    int SortColumn() const;
    Qt::SortOrder SortDirection() const;
    void SetSort(int column, Qt::SortOrder order);

    // Hides the rows in none of whose cells `text` occurs (case ignored); an
    // empty text shows every row. Rows added later are shown.
    void FilterByText(const QString& text);
    // Fits the visible columns to the width left beside a vertical scroll bar.
    // When the width holds every header's text, no column gets narrower than
    // its header; otherwise only the columns' own minimums hold.
    void AutoFitColumns();
    // The width a column needs to show its whole header text (and a sort mark
    // when the header sorts).
    int HeaderTextWidth(int column) const;

    // Lines of the selected (SelectedOnly) or visible rows: all columns joined
    // by tabs (column -1) or one column's text; trailing blanks and controls cut.
    QStringList GetRowsText(bool selectedOnly, int column) const;

    // Built-in commands (also bound to the main window's File > Save...).
    bool SelectionActionUpdate() const;
    bool CopyAllUpdate() const;
    bool SaveToFileUpdate() const;
    void CopySelected(int column);
    void CopyAll();
    // Asks for a file name, then SaveToFile.
    void SaveToFileExecute();
    // Writes the visible rows and columns; the format follows the name's ending
    // (.htm HTML, .csv CSV, .xml XML, .json JSON, anything else text).
    // Throws when the file cannot be written.
    void SaveToFile(const QString& path);
    // The column's cells are written as text in every export format, never as
    // numbers, whatever they look like (a MAC address shown as twelve digits).
    void SetTextOnlyColumn(int column);
    bool IsTextOnlyColumn(int column) const;
    // The caption of the nearest window among the parents (empty when none).
    QString ParentFormCaption() const;

    // Re-translates the built-in items and the column titles.
    void Translate();

    // Both empty 0; only A empty -1; only B empty 1; otherwise natural order.
    static int CompareCellTexts(const std::string& a, const std::string& b);
    // The actions behind the built-in pop-up items (built on first need).
    QList<QAction*> PopupActions() const { return PopupActions_; }
    QMenu* OwnPopup() const { return OwnPopup_; }
    void BuildPopupMenu(QMenu* popup);
    // Runs the enabling rules of the built-in actions.
    void UpdateActions();

signals:
    // A row was added or removed, or the list cleared (status texts follow it).
    void RowsChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    friend class TListModel;
    friend class TListProxy;

    struct TColumn {
        QString Text;
        int Width;
        int MinWidth;
    };
    struct TRow {
        TNodeObject* Object;
        bool Filtered;
    };

    void Flush() const;
    void ScheduleFlush();
    void RebuildRowIndex();
    int SourceRowOf(TNodeObject* object) const;
    QString CellText(int sourceRow, int column) const;
    int CompareRows(int left, int right, int column) const;
    const std::string& SortKey(int sourceRow, int column) const;
    void ResetSortKeys() const;
    std::vector<int> VisibleColumnsInDisplayOrder() const;
    QAction* AddPopupItem(QMenu* menu, const char* caption, int tag);

    std::uint8_t ListOptions_ = 0;
    std::vector<TColumn> Columns_;
    QList<QIcon> Images_;
    QMenu* PopupMenu_ = nullptr;
    QMenu* OwnPopup_ = nullptr;
    bool PopupBuilt_ = false;
    QList<QAction*> PopupActions_;
    QList<QAction*> SelectionActions_;
    QAction* CopyAllAction_ = nullptr;
    QAction* SaveAction_ = nullptr;
    std::vector<bool> TextOnlyColumns_;

    // Rows shown to the view, and rows appended since the last batch insert.
    mutable std::vector<TRow> Rows_;
    mutable std::vector<TNodeObject*> Pending_;
    mutable std::unordered_map<TNodeObject*, int> RowIndex_;
    bool FlushQueued_ = false;

    // Cell texts of the sort column, as UTF-8, computed once per row.
    mutable int SortKeyColumn_ = -1;
    mutable std::vector<std::string> SortKeys_;
    mutable std::vector<char> SortKeyValid_;

    TListModel* Model_ = nullptr;
    TListProxy* Proxy_ = nullptr;
};

}
