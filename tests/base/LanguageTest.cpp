#include "base/Clock.h"
#include "base/Language.h"
#include "base/TextUtil.h"
#include "tests/base/EnvGuard.h"

#include <cstdlib>
#include <map>
#include <optional>

#include <gtest/gtest.h>

using namespace corvane;

namespace {

// A small language data set in the built-in format: byte-order mark, CR LF,
// comments, an empty line closing each section but the last.
const char* const SampleData =
    "\xEF\xBB\xBF"
    "[English]\r\n"
    ";Change the name in brackets to the language's English name\r\n"
    "File = File\r\n"
    "Save to a file = Save to a file\r\n"
    "Save to File = Save to File\r\n"
    "Text files = Text files\r\n"
    "Today = Today\r\n"
    "Yesterday = Yesterday\r\n"
    "%d days ago = %d days ago\r\n"
    "%d months ago = %d months ago\r\n"
    "%s is not a valid range = %s is not a valid range\r\n"
    "\r\n"
    "[German]\r\n"
    ";Main menu\r\n"
    "File = Datei\r\n"
    "Save to a file = In Datei speichern\r\n"
    "Save to File = In Datei speichern\r\n"
    "Text files = Textdateien\r\n"
    "Today = Heute\r\n"
    "Yesterday = Gestern\r\n"
    "%d days ago = vor %d Tagen\r\n"
    "%d months ago = vor %d Monaten\r\n"
    "%s is not a valid range = %s ist kein gültiger Bereich\r\n"
    "\r\n"
    "[French]\r\n"
    "File = Fichier\r\n"
    "Save to a file = Enregistrer dans un fichier\r\n"
    "Save to File = Enregistrer\r\n"
    "Text files = Fichiers texte\r\n"
    "Today = Aujourd'hui\r\n"
    "Yesterday = Hier\r\n"
    "%d days ago = il y a %d jours\r\n"
    "%d months ago = il y a %d mois\r\n"
    "%s is not a valid range = %s n'est pas une plage valide\r\n"
    "\r\n"
    "[Dutch]\r\n"
    "File = Bestand\r\n"
    "Save to a file = Opslaan als bestand\r\n"
    "Save to File = Opslaan naar bestand\r\n"
    "Text files = Tekstbestanden|TXT\r\n"
    "Today = Vandaag\r\n"
    "Yesterday = Gisteren\r\n"
    "%d days ago = %d dagen geleden\r\n"
    "%d months ago = %d maanden geleden\r\n"
    "%s is not a valid range = %s is geen geldig bereik\r\n";

TLanguage Sample(const std::string& start = "English")
{
    return TLanguage(SampleData, start);
}

} // namespace

TEST(Language, TranslateRoundTripsAcrossLanguages)
{
    struct Case { const char *current, *text, *expected; };
    const Case cases[] = {
        {"German", "File", "Datei"},
        {"German", "File...", "Datei..."},          // the dots are kept
        {"German", "Fichier", "Datei"},             // a French caption back through English
        {"German", "Fichier...", "Datei..."},
        {"German", "Bestand", "Datei"},
        {"Dutch", "Fichier", "Bestand"},
        {"Dutch", "Enregistrer", "Opslaan naar bestand"},
        {"French", "vor %d Tagen", "il y a %d jours"},
        {"English", "Datei", "File"},
        {"English", "File", "File"},
        {"German", "No such text", "No such text"}, // no translation: the text itself
        {"German", "No such text...", "No such text..."},
        {"German", "...", "..."},
        {"German", "", ""},
        {"German", "File..", "File.."},             // only three dots are taken off
        {"German", "File....", "File...."},         // "File." is no key
        {"German", " File", " File"},               // no trimming of the caller's text
    };
    for (const Case& c : cases) {
        const TLanguage lang = Sample(c.current);
        ASSERT_EQ(lang.LanguageName(), c.current);
        EXPECT_EQ(lang.Translate(c.text), c.expected) << c.current << ": " << c.text;
    }
}

TEST(Language, SharedTranslationNeverRedirectsAnEnglishText)
{
    // One language's translation equals another English text ("File").
    const TLanguage lang(
        "[English]\nFile = File\nSave = Save\n\n"
        "[Odd]\nFile = Fil\nSave = File\n\n"
        "[German]\nFile = Datei\nSave = Speichern\n",
        "German");
    EXPECT_EQ(lang.Translate("File"), "Datei");
    EXPECT_EQ(lang.Translate("Save"), "Speichern");
    EXPECT_EQ(lang.Translate("Fil"), "Datei");
}

TEST(Language, EmptyTranslationShowsTheText)
{
    const TLanguage lang("[English]\nCopy = Copy\nFile = File\n\n[German]\nCopy =\nFile = Datei\n", "German");
    EXPECT_EQ(lang.Translate("Copy"), "Copy");
    EXPECT_EQ(lang.Translate("Copy..."), "Copy...");
    EXPECT_EQ(lang.Translate(""), "");
    EXPECT_EQ(lang.Translate("..."), "...");
    EXPECT_EQ(lang.Translate("File"), "Datei");
}

TEST(Language, SetLanguageIgnoresTheCurrentAndUnknownNames)
{
    TLanguage lang = Sample("German");
    lang.SetLanguage("German");
    EXPECT_EQ(lang.LanguageName(), "German");
    lang.SetLanguage("Klingon");
    EXPECT_EQ(lang.LanguageName(), "German");
    EXPECT_EQ(lang.Translate("File"), "Datei");
    lang.SetLanguage("french"); // names are exact
    EXPECT_EQ(lang.Translate("File"), "Datei");
    lang.SetLanguage("French");
    EXPECT_EQ(lang.LanguageName(), "French");
    EXPECT_EQ(lang.Translate("Datei"), "Fichier");

    const TLanguage none = Sample("Klingon"); // no current language: texts stay English
    EXPECT_EQ(none.LanguageName(), "");
    EXPECT_EQ(none.Translate("Datei"), "File");
}

TEST(Language, GetLanguagesSortsIgnoringCase)
{
    const TLanguage lang("[English]\na = a\n[danish]\na = b\n[Chinese (Traditional)]\na = c\n"
                         "[Chinese (Simplified)]\na = d\n[Czech]\na = e\n",
                         "English");
    std::vector<std::string> names{"stale"};
    lang.GetLanguages(names);
    EXPECT_EQ(names, (std::vector<std::string>{"Chinese (Simplified)", "Chinese (Traditional)", "Czech", "danish",
                                               "English"}));
}

TEST(Language, ParserReadsLinesAsTheFormatSays)
{
    // LF-only and CR-only line ends, blanks and tabs around "=", "=" inside a
    // translation, the last character of a section line not checked.
    const TLanguage lang("[English]\n\tA =\tA\t\nB = B\rC=C\r\n[German)\rA = x = y\nB   =  zwei  \rC=\xC3\xA4\r\n",
                         "German");
    ASSERT_EQ(lang.LanguageName(), "German");
    EXPECT_EQ(lang.Translate("A"), "x = y");
    EXPECT_EQ(lang.Translate("B"), "zwei");
    EXPECT_EQ(lang.Translate("C"), "\xC3\xA4");
}

TEST(Language, DefectsInTheDataAreErrors)
{
    const char* const defects[] = {
        "[English]\nA = A\n[English]\nA = A\n",  // duplicate section
        "[English]\nA = A\nA = B\n",             // duplicate text in a section
        "[English]\nA = A\n  A  = B\n",          // the same key once trimmed
        "[English]\nA = A\n\n\n",                // two lines without "=" (both have the empty key)
        "[English]\nno equals sign\n\n",
        "A = A\n[English]\n",                    // text before the first section
        "\xEF\xBB\xBF;comment\nA = A\n",
    };
    for (const char* data : defects) {
        EXPECT_THROW(TLanguage(data, "English"), std::runtime_error) << data;
    }
    // The same key in different sections, and one empty line per section, are fine.
    EXPECT_NO_THROW(TLanguage("[English]\nA = A\n\n[German]\nA = B\n\n", "English"));
    EXPECT_NO_THROW(TLanguage("", "English"));
}

TEST(Language, TranslateListTranslatesEachItem)
{
    const TLanguage lang = Sample("German");
    struct Case { const char *text, *expected; };
    const Case cases[] = {
        {"Text files|*.txt|File|*.*", "Textdateien|*.txt|Datei|*.*"},
        {"TXT|*.txt|CSV|*.csv", "TXT|*.txt|CSV|*.csv"},
        {"Today|Yesterday...|", "Heute|Gestern...|"},
        {"\"File|Today\"|File", "\"File|Today\"|Datei"},   // a quoted item holds the delimiter
        {"Today|say \"hi\"", "Heute|\"say \"\"hi\"\"\""}, // quotes are written doubled in quotes
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lang.TranslateList(c.text, '|'), c.expected) << c.text;
    }
    // A translation holding the delimiter is quoted so that the list keeps its items.
    EXPECT_EQ(Sample("Dutch").TranslateList("Text files|*.txt", '|'), "\"Tekstbestanden|TXT\"|*.txt");
}

TEST(Language, StartLanguageFromTheLocale)
{
    struct Case { const char *locale, *language; };
    const Case cases[] = {
        {"zh_TW.UTF-8", "Chinese (Traditional)"},
        {"zh_CN.UTF-8", "Chinese (Simplified)"},
        {"zh_CN.GB18030", "Chinese (Simplified)"},
        {"zh_HK.UTF-8", "English"},
        {"zh_MO", "English"},
        {"zh_SG.UTF-8", "English"},
        {"zh", "English"},
        {"cs_CZ.UTF-8", "Czech"},
        {"da_DK", "Danish"},
        {"de_DE.UTF-8", "German"},
        {"de_AT@euro", "German"},
        {"es_MX.UTF-8", "Spanish"},
        {"fi_FI", "Finnish"},
        {"fr_CA.UTF-8", "French"},
        {"it_IT", "Italian"},
        {"ja_JP.EUC-JP", "Japanese"},
        {"ko_KR.UTF-8", "Korean"},
        {"nl_BE", "Dutch"},
        {"nb_NO.UTF-8", "Norwegian"},
        {"nn_NO", "Norwegian"},
        {"no_NO", "Norwegian"},
        {"pl_PL", "Polish"},
        {"pt_BR.UTF-8", "Portuguese"},
        {"pt_PT", "Portuguese"},
        {"ru_UA.UTF-8", "Russian"},
        {"sv_FI", "Swedish"},
        {"en_GB.UTF-8", "English"},
        {"uk_UA.UTF-8", "English"},
        {"C", "English"},
        {"C.UTF-8", "English"},
        {"POSIX", "English"},
        {"", "English"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LanguageForLocale(c.locale), c.language) << c.locale;
    }
}

TEST(Language, UserLocaleNameTakesTheFirstSetVariable)
{
    test::TEnvGuard env;
    struct Case { const char *all, *messages, *lang, *expected; };
    const Case cases[] = {
        {"de_DE.UTF-8", "fr_FR", "it_IT", "de_DE.UTF-8"},
        {"", "fr_FR", "it_IT", "fr_FR"},
        {nullptr, nullptr, "it_IT", "it_IT"},
        {nullptr, nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        const auto value = [](const char* v) { return v ? std::optional<std::string>(v) : std::nullopt; };
        env.Set("LC_ALL", value(c.all));
        env.Set("LC_MESSAGES", value(c.messages));
        env.Set("LANG", value(c.lang));
        EXPECT_EQ(UserLocaleName(), c.expected);
    }
}

TEST(Language, RelativeDateTextAtFixedTimes)
{
    const TDateTime today = EncodeDate(2026, 5, 10);
    TFixedClock clock(today + EncodeTime(8, 0, 0, 0));
    const TLanguage lang = Sample("German");
    struct Case {
        TDateTime value;
        const char* expected;
    };
    const double ms = 1 / MSecsPerDay;
    const Case cases[] = {
        {today, "Heute"},
        {today + EncodeTime(23, 59, 59, 999), "Heute"},       // later today, ahead of now
        {today - ms, "Gestern"},
        {today - 1, "Gestern"},
        {today - 1 - ms, "vor 1 Tagen"},                      // two calendar days ago
        {today - 2 + EncodeTime(23, 0, 0, 0), "vor 1 Tagen"}, // span 1.375 days
        {today - 2 + EncodeTime(8, 0, 0, 0), "vor 2 Tagen"},
        {today - 30 + EncodeTime(8, 0, 0, 0), "vor 30 Tagen"},
        {today - 30 - 0.5 + EncodeTime(8, 0, 0, 0), "vor 1 Monaten"}, // span 30.5
        {today - 61 + EncodeTime(8, 0, 0, 0), "vor 2 Monaten"},
        {today + 1 + EncodeTime(7, 0, 0, 0), "vor 0 Tagen"},  // tomorrow, within a day of now
        {today + 3, "vor 2 Tagen"},                           // the future reads as past
        {today + 40, "vor 1 Monaten"},
        {0, "vor 1516 Monaten"},                              // no date at all: 46152 days back
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RelativeDateText(c.value, lang), c.expected) << c.value;
    }
    // The half millisecond that absorbs rounding: 2 days minus 0.4 ms reads as 2 days.
    EXPECT_EQ(RelativeDateText(today - 2 + EncodeTime(8, 0, 0, 0) + 0.4 * ms, lang), "vor 2 Tagen");
    EXPECT_EQ(RelativeDateText(today - 2 + EncodeTime(8, 0, 0, 0) + 0.6 * ms, lang), "vor 1 Tagen");
}

TEST(Language, FormatTextNeverTrustsAPattern)
{
    // Patterns come from the language data: a stray or missing placeholder
    // must come out as text, never read a missing argument.
    struct Case { const char* pattern; const char* expected; };
    const Case cases[] = {
        {"%s is not a valid range", "A is not a valid range"},
        {"vor %d Tagen", "vor A Tagen"},
        {"%s has found %d unrecognised devices!", "A has found B unrecognised devices!"},
        {"%d%% done", "A% done"},
        {"%s %s %s", "A B %s"},  // more placeholders than arguments
        {"%x %n %", "%x %n %"},
        {"100%", "100%"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatText(c.pattern, {"A", "B"}), c.expected) << c.pattern;
    }
}
