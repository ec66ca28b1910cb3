#pragma once
#include <QString>

namespace corvane {

// The current language's text for an English text (the translation key).
QString L(const char* english);
QString L(const QString& english);
// Translates, then fills the "%s"/"%d" placeholders in order.
QString LFormat(const char* english, const QStringList& args);

}
