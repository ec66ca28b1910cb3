#pragma once
#include "gui/BaseDialog.h"

#include <QIcon>
#include <QList>
#include <QString>

#include <vector>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;

namespace corvane {

class TDeviceItem;
class TfmProperties;
class TLazVirtualStringTree;
class TNodeObject;

// Every device ever seen, from the device store: filter, find, sort, edit a
// device's comment and known flag, mark several known or unknown, forget
// them, see one's activity, export the store as XML or CSV and import an
// exported XML file. Every change goes at once to the store and the database.
// Unlike the other dialogs it keeps three settings of its own: the filter
// and the sort column and direction, read when it is made and written when
// it is destroyed.
class TfmDeviceManager : public TfmBaseDialog {
    Q_OBJECT
public:
    // Filter values, the index of cmbDevFilter.
    enum TFilter { dfAll = 0, dfKnown = 1, dfUnknown = 2 };
    // List columns.
    enum TColumn { colMAC = 0, colVendor, colFirstSeen, colLastSeen, colComment, ColumnCount };

    // Images: the main window's device images (1 unknown, 2 known device).
    TfmDeviceManager(QWidget* owner, QList<QIcon> images); // FormCreate
    ~TfmDeviceManager() override;                          // FormDestroy

    void RefreshList();
    void MarkSelected(bool known);
    // Every device of the store; EDeviceListFile when the file cannot be written.
    void ExportXML(const QString& fileName);
    void ExportCSV(const QString& fileName);
    TDeviceItem* NodeItem(TNodeObject* node) const;
    QString CellText(TNodeObject* node, int column) const;

    void acActivityExecute();
    void acEditExecute();
    void acForgetExecute();
    void acExportExecute();
    void acImportExecute();
    // Runs the enabling rules of the actions (the idle update of other toolkits).
    void UpdateActions();

    // Devices of the rows, in row order; not owned. Forgotten ones become null.
    std::vector<TDeviceItem*> Devices;

    QComboBox* cmbDevFilter = nullptr;
    TLazVirtualStringTree* stDevices = nullptr;
    QWidget* pnButtons = nullptr;
    QToolButton* btActivity = nullptr;
    QToolButton* btEdit = nullptr;
    QToolButton* btDelete = nullptr;
    QToolButton* btExport = nullptr;
    QToolButton* btImport = nullptr;
    QLineEdit* edFind = nullptr;
    QLabel* lbEmpty = nullptr;
    QMenu* pmMain = nullptr;
    QAction* acActivity = nullptr;
    QAction* acEdit = nullptr;
    QAction* acForget = nullptr;
    QAction* acMarkAsKnown = nullptr;
    QAction* acMarkAsUnknown = nullptr;
    QAction* acExport = nullptr;
    QAction* acImport = nullptr;

    void setVisible(bool visible) override;

protected:
    void TranslateForm() override;

    // Seams for tests; the defaults ask the user.
    virtual bool AskForget(int count);
    // A file name and the chosen filter (0 XML, 1 CSV); false when cancelled.
    virtual bool AskExportFile(QString& fileName, int& filterIndex);
    virtual bool AskImportFile(QString& fileName);
    virtual bool ExecProperties(TfmProperties& dialog);
    // "Cannot create file" and the errors of the store and the database.
    virtual void ShowError(const QString& text);

private:
    void CreateLayout(const QList<QIcon>& images);
    void CreateActions();
    void ShowEmptyMessage();
    int CompareNodes(TNodeObject* a, TNodeObject* b, int column) const;
    void Guard(const std::function<void()>& fn);
};

}
