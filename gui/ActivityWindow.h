#pragma once
#include "gui/BaseDialog.h"
// moc cannot parse the C++20 library headers these pull in; it needs none of them.
#ifndef Q_MOC_RUN
#include "net/HWAddr.h"
#endif

#include <QColor>
#include <QDate>
#include <QString>

#include <string>
#include <vector>

class QGroupBox;
class QLabel;
class QWidget;

namespace corvane {

class TCalendarLite;
class TLazVirtualStringTree;
class TNodeObject;

// The activity calendar's colours for the whole program, set by the main
// window when it is created (window and window-text colours of the current
// theme). An invalid colour leaves the calendar's own.
extern QColor CalendarBackColor;
extern QColor CalendarTextColor;

// The days and hours in which one device was seen: a month calendar whose
// days with activity are coloured, and the hours of the chosen day with the
// address the device had in each. Shown without waiting; it frees itself when
// closed, or goes with its owner.
class TfmActivity : public TfmBaseDialog {
    Q_OBJECT
public:
    // One hour of the chosen day: the hour (0 to 23) and the address text.
    struct THourLine {
        int Hour;
        QString IPText;
    };

    TfmActivity(QWidget* owner, const THWAddr& hwAddr, const QString& macText, const QString& vendorText);
    ~TfmActivity() override;

    THWAddr HWAddr;
    std::vector<THourLine> Hours;

    QGroupBox* gbProperties = nullptr;
    QLabel* lbMacAddress = nullptr;
    QLabel* lbMacAddressValue = nullptr;
    QLabel* lbVendor = nullptr;
    QLabel* lbVendorValue = nullptr;
    QWidget* pnInfo = nullptr;
    TCalendarLite* clCal = nullptr;
    TLazVirtualStringTree* stReport = nullptr;

    void GoToLastActiveDay();
    void LoadDay();
    void UpdateReport();
    // Cell text of the hour list: the hour in the locale's short time format,
    // then the address.
    QString stReportGetText(int index, int column) const;
    // True when the device has an activity row on that day.
    bool HasActivity(QDate day) const;
    // The sky blue of a plain day with activity.
    static QColor ActiveDayColor();

protected:
    void showEvent(QShowEvent* event) override; // FormShow
    void TranslateForm() override;

private:
    void clCalDrawCell(QDate date, unsigned state, QColor& brush) const;
};

}
