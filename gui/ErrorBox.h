#pragma once
#include <QMessageBox>
#include <QString>

#include <functional>

class QWidget;

namespace corvane {

// Runs a command; an exception it raises is shown in an error box (the
// program's stand-in for an application-wide exception handler) instead of
// unwinding through the event loop. Returns false when it raised.
bool Guarded(QWidget* parent, const std::function<void()>& fn);

// The error box itself: the text, with the product's name as title.
void ShowErrorBox(QWidget* parent, const QString& text);

// The owner for a modal box or window that `parent` opens: `parent` itself,
// unless a window that stays on top of all others (the alert pop-up) is open;
// then that window, so that the box goes above it and the user can reach it.
QWidget* BoxOwner(QWidget* parent);

// Shows a modal message box over BoxOwner(parent) and returns the button
// pressed. Over a window that stays on top the box stays on top as well; when
// its owner is closed and freed while the box is open, the box goes with it
// and the result is NoButton.
QMessageBox::StandardButton ShowMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                           const QString& text,
                                           QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                           QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

// The message of the exception being handled (inside a catch block).
QString CurrentExceptionText();

}
