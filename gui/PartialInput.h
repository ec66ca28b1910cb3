#pragma once
#include "gui/BaseDialog.h"

class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QLineEdit;

namespace corvane {

// "Partial Match": asks for the first three octets of a MAC address and a
// comment, for a prefix whose devices are approved automatically.
class TfmPartialInput : public TfmBaseDialog {
    Q_OBJECT
public:
    explicit TfmPartialInput(QWidget* owner);

    // Three octets in hexadecimal, separators "-", "." and ":" allowed, not
    // all zero: the prefix followed by "000000" reads as a MAC address.
    static bool IsValidPrefix(const QString& prefix);
    // OK: keeps the dialog open, with a message, until the prefix is valid
    // and the comment is not blank.
    void btOKClick();

    QGroupBox* gbPartial = nullptr;
    QLabel* lbPartial = nullptr;
    QLineEdit* lePartial = nullptr;
    QLabel* lbComment = nullptr;
    QLineEdit* leComment = nullptr;
    QDialogButtonBox* bpButtons = nullptr;
};

}
