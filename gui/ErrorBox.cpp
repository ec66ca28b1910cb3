#include "gui/ErrorBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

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

namespace {

bool StaysOnTop(const QWidget* w)
{
    return w && w->isVisible() && (w->windowFlags() & Qt::WindowStaysOnTopHint);
}

}

QWidget* BoxOwner(QWidget* parent)
{
    if (StaysOnTop(parent ? parent->window() : nullptr))
        return parent;
    // Boxes are left out: a box opened over another one keeps its own owner.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (StaysOnTop(w) && !qobject_cast<QMessageBox*>(w))
            return w;
    return parent;
}

QMessageBox::StandardButton ShowMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                           const QString& text, QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton defaultButton)
{
    QWidget* owner = BoxOwner(parent);
    // On the heap: the alert pop-up frees itself when a newer alert closes it,
    // and takes its children along, also a box whose loop is still running.
    QPointer<QMessageBox> box = new QMessageBox(icon, caption, text, buttons, owner);
    if (defaultButton != QMessageBox::NoButton)
        box->setDefaultButton(defaultButton);
    if (StaysOnTop(owner ? owner->window() : nullptr))
        box->setWindowFlag(Qt::WindowStaysOnTopHint);
    const int result = box->exec();
    if (!box)
        return QMessageBox::NoButton;
    delete box.data();
    return static_cast<QMessageBox::StandardButton>(result);
}

void ShowErrorBox(QWidget* parent, const QString& text)
{
    ShowMessageBox(parent, QMessageBox::Critical, QApplication::applicationDisplayName(), text);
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
