/*
 * Maps the program's English language names to Qt locales and loads Qt's own catalogue for the
 * chosen language into a single application-wide translator. Apply removes the installed
 * translator first, so English, an unknown name or a failed load leaves Qt's texts in English.
 */
#include "gui/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

#include <map>

namespace corvane {

QLocale TQtTranslations::LocaleOf(const std::string& languageName)
{
    // The names must match exactly; "English" and every other name not listed here yield
    // QLocale::c().
    static const std::map<std::string, QLocale> locales = {
        {"Russian", QLocale(QLocale::Russian)},
        {"Chinese (Simplified)", QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China)},
        {"Dutch", QLocale(QLocale::Dutch)},
        {"French", QLocale(QLocale::French)},
        {"Swedish", QLocale(QLocale::Swedish)},
        {"Czech", QLocale(QLocale::Czech)},
        {"Italian", QLocale(QLocale::Italian)},
        {"Portuguese", QLocale(QLocale::Portuguese)},
        {"German", QLocale(QLocale::German)},
        {"Polish", QLocale(QLocale::Polish)},
        {"Norwegian", QLocale(QLocale::NorwegianBokmal)},
        {"Chinese (Traditional)", QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan)},
        {"Spanish", QLocale(QLocale::Spanish)},
        {"Japanese", QLocale(QLocale::Japanese)},
        {"Korean", QLocale(QLocale::Korean)},
        {"Finnish", QLocale(QLocale::Finnish)},
        {"Danish", QLocale(QLocale::Danish)},
    };
    const auto it = locales.find(languageName);
    return it == locales.end() ? QLocale::c() : it->second;
}

bool TQtTranslations::Apply(const std::string& languageName)
{
    // One translator for the application's life, owned by it.
    static QPointer<QTranslator> translator;
    // The QPointer becomes null if the application deletes the translator, so a new one is made
    // instead of using a deleted object.
    if (!translator)
        translator = new QTranslator(QCoreApplication::instance());
    // The old catalogue is removed before any early return, so choosing English drops the previous
    // language.
    QCoreApplication::removeTranslator(translator);
    const QLocale locale = LocaleOf(languageName);
    if (locale == QLocale::c())
        return false;
    // "qt_xx" names the catalogues of every Qt module for the language.
    if (!translator->load(locale, QStringLiteral("qt"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    QCoreApplication::installTranslator(translator);
    return true;
}

}
