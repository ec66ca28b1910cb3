// The built-in language data as the program loads it.
#include "base/Clock.h"
#include "base/Language.h"
#include "base/Resource.h"

#include <algorithm>

#include <gtest/gtest.h>

using namespace corvane;

namespace {

// Each test changes the process-wide language through Lang(). The fixture saves its name first and
// restores it afterwards, so no test leaves another language selected.
class LanguageDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body when the resource is absent.
        ASSERT_TRUE(FindResource("LANGDATA").has_value());
        Saved_ = Lang().LanguageName();
    }
    void TearDown() override { Lang().SetLanguage(Saved_); }

private:
    std::string Saved_;
};

// Translation of `key` in `language`.
std::string In(const std::string& language, const char* key)
{
    Lang().SetLanguage(language);
    return Lang().Translate(key);
}

} // namespace

TEST_F(LanguageDataTest, HoldsTheEighteenLanguages)
{
    std::vector<std::string> names;
    Lang().GetLanguages(names);
    EXPECT_EQ(names, (std::vector<std::string>{
                         "Chinese (Simplified)", "Chinese (Traditional)", "Czech", "Danish", "Dutch", "English",
                         "Finnish", "French", "German", "Italian", "Japanese", "Korean", "Norwegian", "Polish",
                         "Portuguese", "Russian", "Spanish", "Swedish"}));
    // Every language a locale can start in is one of them.
    for (const char* locale : {"zh_TW", "zh_CN", "cs_CZ", "da_DK", "de_DE", "es_ES", "fi_FI", "fr_FR", "it_IT",
                               "ja_JP", "ko_KR", "nl_NL", "nb_NO", "pl_PL", "pt_BR", "ru_RU", "sv_SE", "en_US"}) {
        // Each locale must map to a listed language, and switching to it must show in
        // LanguageName.
        const std::string language = LanguageForLocale(locale);
        EXPECT_NE(std::find(names.begin(), names.end(), language), names.end()) << locale << " -> " << language;
        Lang().SetLanguage(language);
        EXPECT_EQ(Lang().LanguageName(), language);
    }
}

TEST_F(LanguageDataTest, TranslationsRoundTripBetweenLanguages)
{
    const char* const keys[] = {"Settings", "Scan Now", "All Devices", "Copy to the clipboard", "Vendor"};
    for (const char* key : keys) {
        const std::string german = In("German", key);
        EXPECT_NE(german, key) << key;
        // A trailing "..." is carried over: the key with an ellipsis gives the German text with an
        // ellipsis.
        EXPECT_EQ(Lang().Translate(std::string(key) + "..."), german + "...") << key;

        const std::string french = In("French", key);
        const std::string dutch = In("Dutch", key);
        // In left Dutch current, and Translate also accepts a caption in another language, here
        // the French one.
        EXPECT_EQ(Lang().Translate(french), dutch) << key;                 // French caption to Dutch
        EXPECT_EQ(Lang().Translate(french + "..."), dutch + "...") << key;
        EXPECT_EQ(In("English", dutch.c_str()), key);                       // and back to English
    }
    Lang().SetLanguage("German");
    // Unknown texts, a bare ellipsis and the empty string all come back unchanged.
    EXPECT_EQ(Lang().Translate("Not a text of the program..."), "Not a text of the program...");
    EXPECT_EQ(Lang().Translate("..."), "...");
    EXPECT_EQ(Lang().Translate(""), "");
}

TEST_F(LanguageDataTest, EveryLanguageKeepsThePlaceholders)
{
    struct Case { const char* key; const char* placeholders; };
    const Case cases[] = {
        {"%s is not a valid range", "s"},
        {"%d days ago", "d"},
        {"%d months ago", "d"},
        {"%s has found %d unrecognised devices!", "sd"},
        {"Forget %d selected device(s)?", "d"},
    };
    std::vector<std::string> names;
    Lang().GetLanguages(names);
    for (const std::string& language : names) {
        for (const Case& c : cases) {
            const std::string text = In(language, c.key);
            std::string found;
            // Collects the letter after each "%s" or "%d". Sorting both sides lets a language
            // reorder placeholders as long as none is lost or added.
            for (std::size_t i = 0; i + 1 < text.size(); ++i)
                if (text[i] == '%' && (text[i + 1] == 's' || text[i + 1] == 'd'))
                    found += text[++i];
            std::string expected = c.placeholders;
            std::sort(found.begin(), found.end());
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(found, expected) << language << ": " << text;
        }
    }
}

TEST_F(LanguageDataTest, RelativeDateTextUsesTheCurrentLanguage)
{
    const TDateTime today = EncodeDate(2026, 5, 10);
    // Now is fixed at 08:00 on 2026-05-10, and the offsets below count days from that midnight.
    TFixedClock clock(today + EncodeTime(8, 0, 0, 0));
    Lang().SetLanguage("English");
    EXPECT_EQ(RelativeDateText(today + 0.2), "Today");
    EXPECT_EQ(RelativeDateText(today - 0.2), "Yesterday");
    // 05-08 23:00 lies two calendar days back but only 33 hours before now, and reads "1 days
    // ago"; now minus 61 days reads "2 months ago".
    EXPECT_EQ(RelativeDateText(today - 2 + EncodeTime(23, 0, 0, 0)), "1 days ago");
    EXPECT_EQ(RelativeDateText(today - 61 + EncodeTime(8, 0, 0, 0)), "2 months ago");
    Lang().SetLanguage("German");
    EXPECT_EQ(RelativeDateText(today + 0.2), Lang().Translate("Today"));
    EXPECT_NE(RelativeDateText(today + 0.2), "Today");
    const std::string days = RelativeDateText(today - 5);
    // Only the number and a difference from the English wording are checked, so the exact German
    // text is left open.
    EXPECT_NE(days.find("5"), std::string::npos) << days;
    EXPECT_NE(days, "5 days ago");
}
