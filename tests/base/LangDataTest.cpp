// Checks of the built-in language data as the program embeds it, read with a
// parser of its own so that a fault in the data cannot hide behind the same
// fault in the translation code.
#include "base/Resource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

using namespace corvane;

namespace {

// The tests require the sections in exactly this order, and the parameterized suite below runs
// once per name.
const std::vector<std::string> SectionNames = {
    "English", "Russian", "Chinese (Simplified)", "Dutch", "French", "Swedish",
    "Czech", "Italian", "Portuguese", "German", "Polish", "Norwegian",
    "Chinese (Traditional)", "Spanish", "Japanese", "Korean", "Finnish", "Danish",
};

// Every text the program passes for translation, in the order of the data.
const std::vector<std::string> EnglishTexts = {
    "File", "View", "Help", "OK", "Scan Now", "Scan network (refresh display)", "Settings",
    "Change settings", "Properties", "View device properties", "Web-Site", "Visit our web-site", "Show %s",
    "Quit", "Copy", "Copy to the clipboard", "Save", "Save to a file", "About %s", "Show info about %s",
    "All Devices", "See all network devices", "MAC Address Format", "UI behaviour",
    "When closing, show in the notification area", "When closing, show as a menulet (menu extra)",
    "Start automatically with the operating system", "Automatically check for new versions",
    "Network adapter", "Scanning options", "Get web-page title from HTTP enabled devices",
    "Custom IP address range (e.g. 10.0.0.1 - 10.0.0.100)", "Basic", "Advanced",
    "All devices ever seen on the network", "Edit", "Forget", "Close", "IP address", "MAC address", "Name",
    "Vendor", "Last Seen", "About", "No devices have been detected yet.", "Please scan your network first.",
    "Forget %d selected device(s)?", "Today", "Yesterday", "%d months ago", "%d days ago",
    "%s has found %d unrecognised devices!", "Text files", "Scan this many devices simultaneously:",
    "Rescan the network every (minutes):", "You must choose a network adapter",
    "No valid custom IP address ranges found", "%s is not a valid range", "Idle", "Scanning network",
    "Next scan at %s", "Not scheduled", "Selected network adapter is unavailable: %s",
    "No network adapter is chosen", "Stop Now", "Stop scanning network", "Stopping", "portable",
    "This computer", "Internet gateway", "ms", "Version %s", "New version of %s is found!",
    "Your version: %s", "New version: %s", "Update found", "Download Now", "Host Name", "Device Information",
    "I know this computer or device", "Mark as Known", "Mark as Unknown", "Audio files",
    "Play sound on detection", "Execute command on detection", "E-mail",
    "Send an e-mail when unknown devices are detected", "SMTP server", "To", "User name", "Password", "Test",
    "Test message from Corvane", "Please specify your SMTP server and a recipient",
    "E-mail sent successfully", "E-mail sending failed", "Connection", "Regular",
    "Secure to regular port (STARTTLS)", "Secure to dedicated port (TLS)",
    "Too large IP address range entered", "Export", "Import", "Partial match", "Add", "Delete", "Cancel",
    "Automatically approve devices whose MAC address starts with",
    "Three octets of a MAC address and a comment are required", "Duplicates are not allowed", "Activity",
    "Known devices", "Unknown devices", "User Manual", "Time", "Known Device", "Whitelisting",
    "Locally administered address", "Automatically mark locally administered addresses as known",
    "Email unidentified MAC addresses only once", "Use automatic settings", "Dark Mode",
    "Please restart the app for changes to take effect",
    "Instant detection of new devices joining the network", "Ping time", "Comment", "Data retention",
    "1 month", "1 year", "Indefinitely", "Find", "Copy All", "Save to File", "Sender email", "Web-page",
    "Online device recognition (sends us device MAC address)", "First Seen",
};

// Translations that are rightly the English text itself. Anything else equal
// to its English text is an untranslated line.
struct TSameAsEnglish {
    std::string Text;
    std::set<std::string> Languages;
    const char* Why;
};
// An entry allows only the languages it lists: "OK" left unchanged in Russian still counts as
// untranslated.
const std::vector<TSameAsEnglish> SameAsEnglish = {
    {"OK", {"Dutch", "French", "Swedish", "Czech", "Italian", "Portuguese", "German", "Polish", "Norwegian",
            "Japanese", "Finnish", "Danish"},
     "the usual label of the confirm button in these languages"},
    {"ms", {"Dutch", "French", "Swedish", "Czech", "Italian", "Portuguese", "German", "Polish", "Norwegian",
            "Spanish", "Japanese", "Korean", "Finnish", "Danish"},
     "SI symbol of the millisecond"},
    {"E-mail", {"Dutch", "French", "Czech", "Italian", "Portuguese", "Polish", "Danish"},
     "the standard spelling of the word in these languages"},
    {"Version %s", {"French", "Swedish", "German", "Danish"}, "\"Version\" is the native word"},
    {"Name", {"German"}, "German noun for name"},
    {"Help", {"Dutch"}, "the standard Dutch name of the help menu"},
    {"File", {"Italian"}, "the standard Italian name of the file menu"},
    {"Password", {"Italian"}, "the standard Italian term"},
    {"Test", {"Norwegian", "Danish"}, "imperative of the verb \"teste\""},
    {"portable", {"French"}, "French adjective of the same spelling"},
};

// This is true only when a single entry has both this text and this language.
bool MaySameAsEnglish(const std::string& text, const std::string& language)
{
    return std::any_of(SameAsEnglish.begin(), SameAsEnglish.end(), [&](const TSameAsEnglish& s) {
        return s.Text == text && s.Languages.count(language) > 0;
    });
}

// Number is the 1-based position in the whole data, counting lines before the first header, and is
// used only in failure messages.
struct TLine {
    int Number;
    std::string Text;
};

// Name is the header line without its first and last characters.
struct TSection {
    std::string Name;
    std::vector<TLine> Lines; // the lines after the header, empty lines included
};

// Raw is the resource bytes as found, BOM included. Lines are the text after the BOM, split at CR
// LF.
struct TLangData {
    std::string_view Raw;
    bool HasBom = false;
    std::vector<std::string> Lines;
    std::vector<TSection> Sections;
};

// Format directives: %s, %d, %u, also with flags, width or precision, and %%.
std::vector<std::string> Placeholders(std::string_view text)
{
    std::vector<std::string> result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%')
            continue;
        std::size_t end = i + 1;
        // Flags, width, precision, ':' and '*' are skipped as one run, so "%-5.2f" is taken whole.
        // A lone '%' at the end yields just "%".
        while (end < text.size() && std::string_view("-0123456789.:*").find(text[end]) != std::string_view::npos)
            ++end;
        if (end < text.size())
            ++end; // the conversion letter, or a second %
        result.emplace_back(text.substr(i, end - i));
        // Resuming after the directive keeps the second '%' of "%%" from starting another
        // directive.
        i = end - 1;
    }
    return result;
}

bool IsValidUtf8(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the number of continuation bytes: 110xxxxx gives one, 1110xxxx two
        // and 11110xxx three. A continuation byte or a byte from F8 up gives -1.
        int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
        // C0 and C1 could only encode ASCII, so two-byte leads start at C2. The i + extra test
        // rejects a sequence cut off by the end of the text.
        if (extra < 0 || (extra == 1 && c < 0xC2) || i + extra >= s.size())
            return false;
        for (int k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += extra + 1;
    }
    return true;
}

// Every byte up to 32 counts as blank, so control characters are trimmed with spaces, while UTF-8
// multibyte parts, all above 127, stay.
std::string Trim(std::string_view s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 32)
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32)
        --e;
    return std::string(s.substr(b, e - b));
}

// Parses on first use into a function-local static. A missing resource leaves an empty TLangData,
// which the first test reports through its empty Raw.
const TLangData& Data()
{
    static const TLangData data = [] {
        TLangData d;
        auto resource = FindResource("LANGDATA");
        if (!resource)
            return d;
        d.Raw = *resource;
        std::string_view text = d.Raw;
        d.HasBom = text.substr(0, 3) == "\xEF\xBB\xBF";
        if (d.HasBom)
            text.remove_prefix(3);
        for (std::size_t pos = 0; pos < text.size();) {
            // Splitting only at CR LF leaves any bare CR or LF inside a line for the first test to
            // find. A final CR LF moves pos to the end, so no empty line is added after it.
            std::size_t end = text.find("\r\n", pos);
            if (end == std::string_view::npos)
                end = text.size();
            d.Lines.emplace_back(text.substr(pos, end - pos));
            pos = end + 2;
        }
        for (std::size_t i = 0; i < d.Lines.size(); ++i) {
            const std::string& line = d.Lines[i];
            // Lines before the first header join no section but stay in Lines.
            if (!line.empty() && line[0] == '[')
                d.Sections.push_back({line.substr(1, line.size() - 2), {}});
            else if (!d.Sections.empty())
                d.Sections.back().Lines.push_back({static_cast<int>(i + 1), line});
        }
        return d;
    }();
    return data;
}

// Returns a pointer into the static data, valid for the whole test run, or null when no section
// has that name.
const TSection* FindSection(const std::string& name)
{
    for (const TSection& s : Data().Sections)
        if (s.Name == name)
            return &s;
    return nullptr;
}

// Raw is the line unchanged; Key and Translation are the trimmed text before and after the first
// '='.
struct TPair {
    int Line;
    std::string Raw, Key, Translation;
};

// The text lines of a section, split the way the program splits them.
std::vector<TPair> Pairs(const TSection& section)
{
    std::vector<TPair> pairs;
    for (const TLine& line : section.Lines) {
        if (line.Text.empty() || line.Text[0] == ';')
            continue;
        const std::size_t eq = line.Text.find('=');
        // A line without '=' is kept with an empty key and the whole trimmed line as translation,
        // so the key tests report it instead of it disappearing.
        if (eq == std::string::npos)
            pairs.push_back({line.Number, line.Text, "", Trim(line.Text)});
        else
            pairs.push_back({line.Number, line.Text, Trim(std::string_view(line.Text).substr(0, eq)),
                             Trim(std::string_view(line.Text).substr(eq + 1))});
    }
    return pairs;
}

// Keys keep data order and duplicates, so comparing them with EnglishTexts checks content and
// order together.
std::vector<std::string> Keys(const TSection& section)
{
    std::vector<std::string> keys;
    for (const TPair& p : Pairs(section))
        keys.push_back(p.Key);
    return keys;
}

} // namespace

TEST(LangData, IsUtf8WithByteOrderMarkAndCrLfLineEnds)
{
    const TLangData& d = Data();
    ASSERT_FALSE(d.Raw.empty()) << "resource LANGDATA is missing or empty";
    EXPECT_TRUE(d.HasBom);
    EXPECT_TRUE(IsValidUtf8(d.Raw));
    // The split accepts a final line without CR LF, so this rule is checked on the raw bytes.
    ASSERT_TRUE(d.Raw.ends_with("\r\n")) << "the last line must end with CR LF too";
    for (std::size_t i = 0; i < d.Lines.size(); ++i) {
        // Lines were cut only at CR LF, so any CR or LF left here stands alone.
        EXPECT_EQ(d.Lines[i].find_first_of("\r\n"), std::string::npos)
            << "line " << i + 1 << " has a bare CR or LF: " << d.Lines[i];
        EXPECT_EQ(d.Lines[i].find('\t'), std::string::npos) << "line " << i + 1 << " holds a tab";
    }
}

TEST(LangData, HoldsTheEighteenSectionsInOrderEachButTheLastFollowedByOneEmptyLine)
{
    const TLangData& d = Data();
    ASSERT_FALSE(d.Lines.empty());
    // Lines before the first header would escape every per-section check, so the data must open
    // with one.
    EXPECT_EQ(d.Lines.front(), "[English]") << "the data must begin with a section line";

    std::vector<std::string> names;
    for (const TSection& s : d.Sections)
        names.push_back(s.Name);
    EXPECT_EQ(names, SectionNames);

    for (std::size_t i = 0; i < d.Sections.size(); ++i) {
        const TSection& s = d.Sections[i];
        const bool last = i + 1 == d.Sections.size();
        ASSERT_FALSE(s.Lines.empty()) << s.Name;
        for (std::size_t k = 0; k < s.Lines.size(); ++k) {
            // Only the final line of each section but the last may be empty. A section ending in
            // two empty lines fails on the next-to-last, which trims to nothing. The last section
            // has no trailer because the data ends with its CR LF.
            const bool trailer = !last && k + 1 == s.Lines.size();
            if (trailer) {
                EXPECT_EQ(s.Lines[k].Text, "") << s.Name << " must end with one empty line";
            } else {
                EXPECT_NE(Trim(s.Lines[k].Text), "") << "empty line " << s.Lines[k].Number << " in " << s.Name;
            }
        }
    }
    // Header names are cut by dropping the last character, so this confirms that character is ']'.
    for (const std::string& line : d.Lines) {
        if (!line.empty() && line[0] == '[') {
            EXPECT_EQ(line.back(), ']') << line;
        }
    }
}

TEST(LangData, EnglishSectionHasEveryTextOnceMappedToItselfAfterNotesForTranslators)
{
    const TSection* english = FindSection("English");
    ASSERT_NE(english, nullptr);
    EXPECT_EQ(Keys(*english), EnglishTexts);
    for (const TPair& p : Pairs(*english))
        EXPECT_EQ(p.Translation, p.Key) << "line " << p.Line;

    std::string notes;
    // The notes are the run of ';' lines opening the English section, and the first other line
    // ends them.
    for (const TLine& line : english->Lines) {
        if (line.Text.empty() || line.Text[0] != ';')
            break;
        notes += line.Text + "\n";
    }
    // The notes must explain each placeholder kind, the encoding and the '=' separator.
    for (const char* needed : {"%u", "%d", "%s", "UTF-8", "="})
        EXPECT_NE(notes.find(needed), std::string::npos) << "translator notes do not mention " << needed;
}

// If SetUp's ASSERT fails for an absent section, the test body is skipped, so Section is never
// null there.
class LangSection : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        Section = FindSection(GetParam());
        ASSERT_NE(Section, nullptr) << "no section [" << GetParam() << "]";
    }
    const TSection* Section = nullptr;
};

TEST_P(LangSection, HasTheEnglishTextsOnceEachInTheSameOrder)
{
    const std::vector<std::string> keys = Keys(*Section);
    std::map<std::string, int> seen;
    for (const TPair& p : Pairs(*Section)) {
        EXPECT_FALSE(p.Key.empty()) << "line " << p.Line << " has no English text: " << p.Raw;
        // emplace refuses a repeated key, and seen[p.Key] then gives the line of the first
        // occurrence for the message.
        EXPECT_TRUE(seen.emplace(p.Key, p.Line).second)
            << "\"" << p.Key << "\" on line " << p.Line << " repeats line " << seen[p.Key];
    }
    // Each missing text is named here, where the vector comparison below would only show a
    // difference.
    for (const std::string& text : EnglishTexts)
        EXPECT_EQ(seen.count(text), 1u) << "missing \"" << text << "\"";
    EXPECT_EQ(keys, EnglishTexts);
}

// Placeholders are compared as ordered lists, including "%%", so a translation may not reorder
// them.
TEST_P(LangSection, TranslationsKeepEveryPlaceholderInOrder)
{
    for (const TPair& p : Pairs(*Section))
        EXPECT_EQ(Placeholders(p.Translation), Placeholders(p.Key))
            << "line " << p.Line << ": \"" << p.Key << "\" -> \"" << p.Translation << "\"";
}

TEST_P(LangSection, EveryLineIsARealTranslationInTheDataFormat)
{
    const std::set<std::string> english(EnglishTexts.begin(), EnglishTexts.end());
    const bool isEnglish = GetParam() == "English";
    for (const TPair& p : Pairs(*Section)) {
        SCOPED_TRACE("line " + std::to_string(p.Line) + ": " + p.Raw);
        // Rebuilding the line from its trimmed parts demands exactly " = " and no other outer
        // blanks. A line without '=' fails here as well.
        EXPECT_EQ(p.Raw, p.Key + " = " + p.Translation) << "one blank on each side of the first '='";
        EXPECT_FALSE(p.Translation.empty());
        // English maps every text to itself, so only other languages go through the allowed list.
        if (!isEnglish && p.Translation == p.Key) {
            EXPECT_TRUE(MaySameAsEnglish(p.Key, GetParam())) << "left in English";
        }
        // The reverse index would turn that English text into this key.
        if (p.Translation != p.Key) {
            EXPECT_EQ(english.count(p.Translation), 0u) << "translation is another English text";
        }
        // The translation code takes off and re-adds a final "...".
        if (!p.Key.ends_with("...")) {
            EXPECT_FALSE(p.Translation.ends_with("..."));
        }
        // File-type filters are translated item by item at '|'.
        EXPECT_EQ(p.Translation.find('|'), std::string::npos);
    }
}

// gtest test names take only letters, digits and underscores, so "Chinese (Simplified)" becomes
// ChineseSimplified.
INSTANTIATE_TEST_SUITE_P(AllLanguages, LangSection, ::testing::ValuesIn(SectionNames),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name;
                             for (char c : info.param)
                                 if (std::isalnum(static_cast<unsigned char>(c)))
                                     name += c;
                             return name;
                         });
