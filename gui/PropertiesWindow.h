#pragma once
#include "gui/BaseDialog.h"
// moc cannot parse the C++20 library headers these pull in; it needs none of them.
#ifndef Q_MOC_RUN
#include "net/HWAddr.h"
#endif

#include <QString>

#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace corvane {

class TDeviceItem;

// Three facts about one device, its comment and its "known" flag, and the
// way to its activity window. The dialog reads and writes no data: the caller
// fills the check box and the comment, shows it modally and, on OK, takes
// both back. There is no cancel button; closing it any other way is not OK.
class TfmProperties : public TfmBaseDialog {
    Q_OBJECT
public:
    // A device of the current scan: its IP address, MAC address and vendor.
    static std::unique_ptr<TfmProperties> CreateFound(QWidget* owner, const THWAddr& hwAddr, const QString& ipText,
                                                      const QString& macText, const QString& vendorText);
    // A stored device: its MAC address, vendor and last-seen text.
    static std::unique_ptr<TfmProperties> CreateStored(QWidget* owner, const THWAddr& hwAddr, const QString& macText,
                                                       const QString& vendorText, const QString& lastSeenText);

    // Opens the device's activity window, owned by this dialog, without waiting.
    void btActivityClick();

    QString MacText;
    QString VendorText;
    THWAddr HWAddr;

    QGroupBox* gbDevInfo = nullptr;
    QLabel* lbText1 = nullptr;
    QLabel* lbValue1 = nullptr;
    QLabel* lbText2 = nullptr;
    QLabel* lbValue2 = nullptr;
    QLabel* lbText3 = nullptr;
    QLabel* lbValue3 = nullptr;
    QGroupBox* gbComment = nullptr;
    QPlainTextEdit* mmComment = nullptr;
    QCheckBox* cbKnownDevice = nullptr;
    QPushButton* btOK = nullptr;
    QPushButton* btActivity = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TRow {
        const char* Caption;
        QString Value;
    };
    TfmProperties(QWidget* owner, const THWAddr& hwAddr, const QString& macText, const QString& vendorText,
                  const TRow (&rows)[3]);
};

// The callers' use of the dialog (main list and all-devices window): fills the
// check box and the comment from Device, shows the dialog modally and, on OK,
// stores both in Device and saves it to the database. False when not OK
// (nothing changed).
bool EditDeviceProperties(TfmProperties& dialog, TDeviceItem& device);

}
