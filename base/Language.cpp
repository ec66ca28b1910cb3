/*
 * Loads language sections from text into per-language tables, then builds one reverse index from
 * every translation and every English key back to the English text. Translate first maps its input
 * through that index, so text already shown in any language becomes English again, and then looks
 * it up in the current table. Lang builds the single instance from the LANGDATA resource, starting
 * in the language picked from the locale environment variables. RelativeDateText words the age of
 * a date-time against Now().
 */
#include "base/Language.h"

#include "base/Clock.h"
#include "base/DelimitedText.h"
#include "base/Resource.h"
#include "base/TextUtil.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace corvane {
namespace {

char ToLowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

char ToUpperAscii(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string WholeNumber(double value)
{
    char buf[64];
    // %.0f of the truncated value prints a whole number without an exponent: 12.9 gives "12".
    std::snprintf(buf, sizeof buf, "%.0f", std::trunc(value));
    return buf;
}

} // namespace

TLanguage::TLanguage()
{
    const auto data = FindResource("LANGDATA");
    if (!data)
        throw std::runtime_error("The built-in language data is missing");
    LoadLanguages(*data);
    // SetLanguage ignores a name missing from the data; a locale whose language has no section
    // leaves no current table, and Translate then only maps texts back to English.
    SetLanguage(LanguageForLocale(UserLocaleName()));
}

TLanguage::TLanguage(std::string_view data, const std::string& startLanguage)
{
    LoadLanguages(data);
    SetLanguage(startLanguage);
}

void TLanguage::LoadLanguages(std::string_view data)
{
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    // The UTF-8 byte order mark is stripped so that the first header line still begins with '['.
    if (data.substr(0, bom.size()) == bom)
        data.remove_prefix(bom.size());
    ParseLanguages(data);
    // BuildReverseIndex reads the Pairs_ the parse filled and then empties it, so this order is
    // required.
    BuildReverseIndex();
}

void TLanguage::ParseLanguages(std::string_view data)
{
    TTextTable* table = nullptr;
    ForEachLine(data, [&](std::string_view line) {
        if (!line.empty() && line.front() == '[') {
            // The name is the line without its first and last character.
            const std::string name(line.size() >= 2 ? line.substr(1, line.size() - 2) : std::string_view());
            const auto [it, added] = Tables_.try_emplace(name);
            if (!added)
                throw std::runtime_error("Language data: duplicate section [" + name + "]");
            table = &it->second;
            return;
        }
        if (!line.empty() && line.front() == ';')
            return;
        const std::size_t eq = line.find('=');
        // A line without "=" gets the empty key and the whole line as its value; a second such
        // line in one section is a duplicate and throws.
        const std::string key(eq == std::string_view::npos ? std::string_view() : TrimControls(line.substr(0, eq)));
        const std::string value(TrimControls(eq == std::string_view::npos ? line : line.substr(eq + 1)));
        if (!table)
            throw std::runtime_error("Language data: text before the first section");
        if (!table->try_emplace(key, value).second)
            throw std::runtime_error("Language data: duplicate text \"" + key + "\"");
        // Recorded in data order so that BuildReverseIndex can apply the later pairs over the
        // earlier ones.
        Pairs_.emplace_back(value, key);
    });
}

// Later pairs overwrite earlier ones, but every English text maps to itself
// last, so that a translation which happens to equal another English text can
// never redirect that text. Empty texts are no translations and stay out.
void TLanguage::BuildReverseIndex()
{
    ReverseIndex_.clear();
    for (const auto& [translation, key] : Pairs_)
        if (!translation.empty() && !key.empty())
            ReverseIndex_[translation] = key;
    for (const auto& [translation, key] : Pairs_)
        if (!key.empty())
            ReverseIndex_[key] = key;
    Pairs_.clear();
    Pairs_.shrink_to_fit();
}

std::string TLanguage::Translate(std::string_view text) const
{
    constexpr std::string_view dots = "...";
    // "Open..." is looked up as "Open", and the dots are added back after translation.
    const bool hadDots = text.size() >= dots.size() && text.substr(text.size() - dots.size()) == dots;
    if (hadDots)
        text.remove_suffix(dots.size());
    std::string result(text);
    // The reverse mapping comes first: a German text given while French is current becomes its
    // English key, then the French translation.
    if (const auto it = ReverseIndex_.find(result); it != ReverseIndex_.end())
        result = it->second;
    if (CurrentTable_) {
        // An empty translation is a missing one: show the text rather than nothing.
        if (const auto it = CurrentTable_->find(result); it != CurrentTable_->end() && !it->second.empty())
            result = it->second;
    }
    if (hadDots)
        result += dots;
    return result;
}

std::string TLanguage::TranslateList(std::string_view text, char delimiter) const
{
    std::vector<std::string> items = SplitDelimited(text, delimiter);
    for (std::string& item : items)
        item = Translate(item);
    return JoinDelimited(items, delimiter, false);
}

void TLanguage::GetLanguages(std::vector<std::string>& list) const
{
    list.clear();
    for (const auto& entry : Tables_)
        list.push_back(entry.first);
    // Case is ignored for ASCII letters only; other bytes compare by their char values.
    std::sort(list.begin(), list.end(), [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                            [](char x, char y) { return ToLowerAscii(x) < ToLowerAscii(y); });
    });
}

void TLanguage::SetLanguage(const std::string& name)
{
    // CurrentTable_ points into Tables_, which is filled only while loading, so the pointer stays
    // valid for the object's lifetime.
    if (name == LanguageName_ && CurrentTable_)
        return;
    const auto it = Tables_.find(name);
    if (it == Tables_.end())
        return;
    LanguageName_ = name;
    CurrentTable_ = &it->second;
}

TLanguage& Lang()
{
    // Built on the first call. When LANGDATA is missing the constructor throws, the static stays
    // unbuilt, and the next call tries again.
    static const std::unique_ptr<TLanguage> instance = std::make_unique<TLanguage>();
    return *instance;
}

std::string UserLocaleName()
{
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        // An empty variable counts as unset: an empty LC_ALL falls through to LC_MESSAGES.
        if (value && *value)
            return value;
    }
    return "";
}

std::string LanguageForLocale(std::string_view locale)
{
    // language[_REGION][.codeset][@modifier]
    locale = locale.substr(0, locale.find_first_of(".@"));
    const std::size_t sep = locale.find_first_of("_-");
    std::string language(locale.substr(0, sep));
    std::string region(sep == std::string_view::npos ? std::string_view() : locale.substr(sep + 1));
    for (char& c : language)
        c = ToLowerAscii(c);
    for (char& c : region)
        c = ToUpperAscii(c);

    if (language == "zh") {
        // Only the two regions with a language of their own; Hong Kong, Macau,
        // Singapore and the rest start in English.
        if (region == "TW")
            return "Chinese (Traditional)";
        if (region == "CN")
            return "Chinese (Simplified)";
        return "English";
    }
    static const std::pair<const char*, const char*> table[] = {
        {"cs", "Czech"},    {"da", "Danish"},   {"de", "German"},     {"es", "Spanish"},   {"fi", "Finnish"},
        {"fr", "French"},   {"it", "Italian"},  {"ja", "Japanese"},   {"ko", "Korean"},    {"nl", "Dutch"},
        {"nb", "Norwegian"}, {"nn", "Norwegian"}, {"no", "Norwegian"}, {"pl", "Polish"},   {"pt", "Portuguese"},
        {"ru", "Russian"},  {"sv", "Swedish"},
    };
    for (const auto& [code, name] : table)
        if (language == code)
            return name;
    return "English";
}

std::string RelativeDateText(TDateTime value, const TLanguage& language)
{
    const TDateTime today = Today();
    // Any time on today's calendar day counts as today.
    if (value >= today && value < today + 1)
        return language.Translate("Today");
    if (value >= today - 1 && value < today)
        return language.Translate("Yesterday");
    const double halfMs = 0.5 / MSecsPerDay;
    // The distance in days, future or past, plus half a millisecond. 30.4375 is 365.25/12.
    // Example: a 45-day span gives 1 month, so "1 months ago"; 29.9 days gives 0 months, so "29
    // days ago".
    const double span = std::fabs(Now() - value) + halfMs;
    const double months = std::trunc(span / 30.4375);
    if (months > 0)
        return FormatText(language.Translate("%d months ago"), {WholeNumber(months)});
    return FormatText(language.Translate("%d days ago"), {WholeNumber(span)});
}

std::string RelativeDateText(TDateTime value)
{
    return RelativeDateText(value, Lang());
}

}
