#pragma once
#include <QLocale>

#include <string>

namespace corvane {

// Qt's own texts (standard dialogs, their buttons, the file dialog) in the
// program's language, from the catalogues installed with Qt.
class TQtTranslations {
public:
    // The locale of a built-in language, by its English name; C for English
    // and for a name that is no built-in language.
    static QLocale LocaleOf(const std::string& languageName);

    // Replaces the catalogue in force by the language's one. False when none
    // is installed for it (or for English): Qt's English texts are shown.
    static bool Apply(const std::string& languageName);
};

}
