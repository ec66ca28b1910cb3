/*
 * Turns English texts into the current language's texts through the shared language table,
 * converting between QString and the table's std::string form; LFormat then fills the translated
 * pattern's placeholders from a list, in order.
 */
#include "gui/Translate.h"

#include "base/Language.h"

#include <QStringList>

namespace corvane {

QString L(const QString& english)
{
    return QString::fromStdString(Lang().Translate(english.toStdString()));
}

QString L(const char* english)
{
    return L(QString::fromUtf8(english));
}

// Example: pattern "%s of %d" with {"3", "5"} gives "3 of 5"; "100%%" gives "100%". Missing
// arguments become empty and extra ones are ignored. Any other "%x" and a trailing "%" are kept as
// they are.
QString LFormat(const char* english, const QStringList& args)
{
    // The translated pattern keeps the English placeholders; fill them in order.
    const QString pattern = L(english);
    QString out;
    int next = 0;
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == QLatin1Char('%') && i + 1 < pattern.size()) {
            const QChar k = pattern[i + 1];
            if (k == QLatin1Char('%')) {
                out += QLatin1Char('%');
                ++i;
                continue;
            }
            if (k == QLatin1Char('s') || k == QLatin1Char('d') || k == QLatin1Char('u')) {
                out += next < args.size() ? args[next] : QString();
                ++next;
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

}
