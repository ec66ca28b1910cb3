#pragma once
#include "base/DateTime.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace corvane {

// English text -> translation, for one language.
using TTextTable = std::unordered_map<std::string, std::string>;

// The built-in translations of every user-visible text. Texts are written in
// English in the code and translated when shown; a text without translation
// is shown as it is. Used on the user-interface thread only.
//
// Data format (resource LANGDATA): UTF-8, one section per language headed by
// "[English name]", then "English text = translation" lines; lines that begin
// with ";" are comments.
class TLanguage {
public:
    // The built-in data, starting in the language of the user's locale.
    TLanguage();
    // Language data given as text (same format), starting in startLanguage
    // when the data has it. Throws std::runtime_error on a defect in the data.
    TLanguage(std::string_view data, const std::string& startLanguage);

    // The text in the current language. A translation into another language is
    // accepted as well; a trailing "..." is kept.
    std::string Translate(std::string_view text) const;
    // Translates each item of a delimited list ("TXT|*.txt|CSV|*.csv").
    std::string TranslateList(std::string_view text, char delimiter) const;
    // Every language name, sorted alphabetically ignoring case.
    void GetLanguages(std::vector<std::string>& list) const;
    // Switches to the named language; a name not in the data changes nothing.
    void SetLanguage(const std::string& name);
    const std::string& LanguageName() const { return LanguageName_; }

private:
    void LoadLanguages(std::string_view data);
    void ParseLanguages(std::string_view data);
    void BuildReverseIndex();

    std::unordered_map<std::string, TTextTable> Tables_;
    std::string LanguageName_;
    const TTextTable* CurrentTable_ = nullptr;
    // Every translation (and every English text) -> its English text.
    std::unordered_map<std::string, std::string> ReverseIndex_;
    // (translation, English text) in data order, for BuildReverseIndex.
    std::vector<std::pair<std::string, std::string>> Pairs_;
};

// The process-wide instance, created on first use.
TLanguage& Lang();

// The language the program starts in for a POSIX locale name such as
// "de_DE.UTF-8"; "English" for every locale without its own translation.
std::string LanguageForLocale(std::string_view locale);
// The user's message locale: LC_ALL, else LC_MESSAGES, else LANG.
std::string UserLocaleName();

// "Today", "Yesterday", "%d days ago" or "%d months ago" for a date-time,
// translated, measured against corvane::Now().
std::string RelativeDateText(TDateTime value, const TLanguage& language);
std::string RelativeDateText(TDateTime value);

}
