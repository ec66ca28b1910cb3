#include "gui/UpDownEdit.h"

#include <QLineEdit>
#include <QLocale>

#include <algorithm>

namespace corvane {

TUpDownEdit::TUpDownEdit(int minimum, int maximum, int step, QWidget* parent) : QSpinBox(parent)
{
    setRange(minimum, maximum);
    setSingleStep(step);
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    // Typing changes nothing until it is taken in, so a text that is no
    // number falls back to the position from before the typing.
    setKeyboardTracking(false);
}

std::optional<long long> TUpDownEdit::ReadInteger(const QString& text)
{
    const QString group = QLocale().groupSeparator();
    QString digits;
    for (const QChar c : text) {
        if (c.isSpace() || QString(c) == group)
            continue;
        digits += c;
    }
    bool ok = false;
    const long long value = digits.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

QValidator::State TUpDownEdit::validate(QString& text, int& pos) const
{
    (void)pos;
    // Anything may be typed; only a text that reads as a number moves the position.
    return ReadInteger(text) ? QValidator::Acceptable : QValidator::Intermediate;
}

int TUpDownEdit::valueFromText(const QString& text) const
{
    const auto value = ReadInteger(text);
    if (!value)
        return this->value();
    return static_cast<int>(std::clamp<long long>(*value, minimum(), maximum()));
}

QString TUpDownEdit::textFromValue(int value) const
{
    return QString::number(value);
}

int TUpDownEdit::Position()
{
    interpretText();
    // A number outside the range shows as the limit it was held to.
    lineEdit()->setText(textFromValue(value()));
    return value();
}

}
