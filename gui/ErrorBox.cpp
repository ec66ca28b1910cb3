#include "gui/ErrorBox.h"

#include <QApplication>
#include <QMessageBox>

#include <exception>

namespace corvane {

QString CurrentExceptionText()
{
    try {
        throw;
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

void ShowErrorBox(QWidget* parent, const QString& text)
{
    QMessageBox::critical(parent, QApplication::applicationDisplayName(), text);
}

bool Guarded(QWidget* parent, const std::function<void()>& fn)
{
    try {
        fn();
        return true;
    } catch (...) {
        ShowErrorBox(parent, CurrentExceptionText());
        return false;
    }
}

}
