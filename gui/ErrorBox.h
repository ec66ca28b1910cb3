#pragma once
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

// The message of the exception being handled (inside a catch block).
QString CurrentExceptionText();

}
