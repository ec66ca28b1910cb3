#pragma once
#include <QSpinBox>

#include <optional>

namespace corvane {

// A number edit with up-down arrows. The arrows move by the step; a typed
// number counts when it reads as an integer (blanks and thousands separators
// ignored), limited to the range, and need not be a multiple of the step; a
// text that is no integer leaves the last valid position.
class TUpDownEdit : public QSpinBox {
    Q_OBJECT
public:
    TUpDownEdit(int minimum, int maximum, int step, QWidget* parent = nullptr);

    // The position, after taking in whatever has been typed.
    int Position();
    void SetPosition(int value) { setValue(value); }

    // The integer a text stands for, not yet limited to any range.
    static std::optional<long long> ReadInteger(const QString& text);

protected:
    QValidator::State validate(QString& text, int& pos) const override;
    int valueFromText(const QString& text) const override;
    QString textFromValue(int value) const override;
};

}
