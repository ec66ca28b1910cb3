/*
 * Tests TCustomRange, a list of address pairs with a comma-separated "first-last" text form.
 * FromText replaces the list, reading each item with TextToPair. On a bad item it throws
 * EConvertError with a translated message that names the item as written, and keeps the ranges
 * read before it. ToText writes each address in canonical form. AddressCount adds up the range
 * sizes using the low 32 bits of each end. The fixture sets English before and after each test, so
 * the translation test leaves no other language behind.
 */
#include "base/ConvertError.h"
#include "base/Language.h"
#include "net/CustomRange.h"

#include <gtest/gtest.h>

using namespace corvane;

namespace {

// This builds a pair without any check, so tests can put invalid ranges straight into a list.
TIPAddrPair Pair(const char* first, const char* last)
{
    return MakeIPAddrPair(StrToIPAddr(first), StrToIPAddr(last));
}

class CustomRangeTest : public ::testing::Test {
protected:
    void SetUp() override { Lang().SetLanguage("English"); }
    void TearDown() override { Lang().SetLanguage("English"); }
};

} // namespace

TEST_F(CustomRangeTest, ReadsAndWritesTheTextForm)
{
    struct Case {
        const char* text;
        std::vector<TIPAddrPair> ranges;
        const char* written; // ToText of the ranges read
    };
    // Each case gives the input text, the pairs read from it and the text ToText writes back.
    const Case cases[] = {
        {"", {}, ""},
        {"192.168.1.10-192.168.1.50", {Pair("192.168.1.10", "192.168.1.50")}, "192.168.1.10-192.168.1.50"},
        {"192.168.1.10-192.168.1.50,10.0.0.1-10.0.0.1,fe80::1-fe80::ff",
         {Pair("192.168.1.10", "192.168.1.50"), Pair("10.0.0.1", "10.0.0.1"), Pair("fe80::1", "fe80::ff")},
         "192.168.1.10-192.168.1.50,10.0.0.1-10.0.0.1,fe80::1-fe80::ff"},
        // A blank after the comma stays in the item but does not spoil it.
        {"10.0.0.1-10.0.0.5, 10.0.1.1-10.0.1.5", {Pair("10.0.0.1", "10.0.0.5"), Pair("10.0.1.1", "10.0.1.5")},
         "10.0.0.1-10.0.0.5,10.0.1.1-10.0.1.5"},
        {" 10.0.0.1 - 10.0.0.5 ", {Pair("10.0.0.1", "10.0.0.5")}, "10.0.0.1-10.0.0.5"},
        {"\"10.0.0.1-10.0.0.5\"", {Pair("10.0.0.1", "10.0.0.5")}, "10.0.0.1-10.0.0.5"},
        // IPv4 orders before IPv6, so this mixed range is valid.
        {"10.0.0.1-::1", {Pair("10.0.0.1", "::1")}, "10.0.0.1-::1"},
        // Written in the canonical forms.
        {"FE80:0:0:0:0:0:0:1-fe80::00ff", {Pair("fe80::1", "fe80::ff")}, "fe80::1-fe80::ff"},
    };
    for (const Case& c : cases) {
        TCustomRange ranges;
        // A leftover pair shows that FromText replaces the list rather than appending to it.
        ranges.push_back(Pair("1.1.1.1", "1.1.1.2")); // replaced, not appended to
        ranges.FromText(c.text);
        // The cast compares only the stored pairs, as a plain list.
        EXPECT_EQ(static_cast<const TIPAddrPairList&>(ranges), c.ranges) << c.text;
        EXPECT_EQ(ranges.ToText(), c.written) << c.text;
        TCustomRange again;
        // Reading the written text again must give an equal list.
        again.FromText(ranges.ToText());
        EXPECT_EQ(again, ranges) << "round trip of " << c.text;
    }
    // PairToText writes both ends in canonical form joined by "-".
    EXPECT_EQ(TCustomRange::PairToText(Pair("10.0.0.1", "fe80::1")), "10.0.0.1-fe80::1");
}

TEST_F(CustomRangeTest, BadItemsThrowTheTranslatedMessageWithTheItem)
{
    // kept is the list size when the exception is thrown. One good item before a bad one leaves 1.
    struct Case { const char *text, *item; std::size_t kept; };
    const Case cases[] = {
        {"10.0.0.1", "10.0.0.1", 0},                          // no "-"
        {"10.0.0.1-10.0.0.2-10.0.0.3", "10.0.0.1-10.0.0.2-10.0.0.3", 0},
        {"10.0.0.9-10.0.0.1", "10.0.0.9-10.0.0.1", 0},        // first after last
        {"10.0.0.1-", "10.0.0.1-", 0},                        // empty second part
        {"-10.0.0.1", "-10.0.0.1", 0},
        {"10.0.0.1-10.0.0", "10.0.0.1-10.0.0", 0},            // reads as 0.0.0.0
        {"10.0.0.1-hostname", "10.0.0.1-hostname", 0},        // neither "." nor ":"
        {"0.0.0.0-10.0.0.1", "0.0.0.0-10.0.0.1", 0},          // an empty end
        {"::1-10.0.0.1", "::1-10.0.0.1", 0},                  // IPv6 after IPv4
        {"10.0.0.1-10.0.0.2,,10.0.0.5-10.0.0.6", "", 1},      // an empty item
        {"10.0.0.1-10.0.0.2,", "", 1},
        {"10.0.0.1-10.0.0.2, 10.0.0.9-10.0.0.3,10.0.1.1-10.0.1.2", " 10.0.0.9-10.0.0.3", 1},
        {"192.168.1.1:80-192.168.1.2", "192.168.1.1:80-192.168.1.2", 0}, // a ":" makes it IPv6, read as ::
    };
    for (const Case& c : cases) {
        TCustomRange ranges;
        try {
            ranges.FromText(c.text);
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const EConvertError& e) {
            EXPECT_EQ(std::string(e.what()), std::string(c.item) + " is not a valid range") << c.text;
        }
        EXPECT_EQ(ranges.size(), c.kept) << "the ranges before the bad item stay: " << c.text;
        // Each bad item alone is also rejected by TextToPair, including the empty item.
        EXPECT_THROW(TCustomRange::TextToPair(c.item), EConvertError) << c.item;
    }
}

TEST_F(CustomRangeTest, ErrorMessageFollowsTheCurrentLanguage)
{
    std::vector<std::string> languages;
    Lang().GetLanguages(languages);
    // The language list must hold exactly 18 entries.
    ASSERT_EQ(languages.size(), 18u);
    for (const std::string& language : languages) {
        Lang().SetLanguage(language);
        // Each translation must keep a %s. The expected message puts the item in place of the
        // first %s.
        const std::string pattern = Lang().Translate("%s is not a valid range");
        ASSERT_NE(pattern.find("%s"), std::string::npos) << language;
        const std::string expected =
            pattern.substr(0, pattern.find("%s")) + "1.2.3.4" + pattern.substr(pattern.find("%s") + 2);
        try {
            TCustomRange::TextToPair("1.2.3.4");
            ADD_FAILURE() << language;
        } catch (const EConvertError& e) {
            EXPECT_EQ(std::string(e.what()), expected) << language;
            // A non-English message must differ from the English one, which proves the translation
            // was used.
            if (language != "English") {
                EXPECT_NE(std::string(e.what()), "1.2.3.4 is not a valid range") << language;
            }
        }
    }
}

TEST_F(CustomRangeTest, AddressCount)
{
    struct Case { const char* text; std::int64_t count; };
    const Case cases[] = {
        {"", 0},
        {"192.168.1.1-192.168.1.254", 254},
        {"10.0.0.1-10.0.0.1", 1},
        {"10.0.0.0-10.0.255.255", 65536},
        {"0.0.0.1-255.255.255.255", 4294967295},
        {"10.0.0.0-10.0.255.255,192.168.1.1-192.168.1.254,10.0.0.1-10.0.0.1", 65536 + 254 + 1},
        {"fe80::1-fe80::1:0:5", 5},   // only the last 32 bits of each end count
        {"fe80::5-fe80::1:0:1", -3},
        {"fe80::1-fe80::ffff:ffff", 4294967295},
        {"10.0.0.1-::1", 1 - 167772161 + 1},
    };
    for (const Case& c : cases) {
        TCustomRange ranges;
        ranges.FromText(c.text);
        EXPECT_EQ(ranges.AddressCount(), c.count) << c.text;
    }
    // Ranges that are not valid are skipped, never thrown about.
    TCustomRange mixed;
    mixed.push_back(Pair("10.0.0.9", "10.0.0.1"));
    mixed.push_back(Pair("0.0.0.0", "10.0.0.1"));
    mixed.push_back(Pair("10.0.0.1", "10.0.0.4"));
    EXPECT_EQ(mixed.AddressCount(), 4);

    // An IPv4 address maps to its own 32-bit value, and an IPv6 address maps to its low 32 bits,
    // so both give 0xC0A80102.
    EXPECT_EQ(TCustomRange::AddrToNumber(StrToIPAddr("192.168.1.2")), 0xC0A80102u);
    EXPECT_EQ(TCustomRange::AddrToNumber(StrToIPAddr("2001:db8::c0a8:102")), 0xC0A80102u);
    TIPAddr unknown = StrToIPAddr("1.2.3.4");
    unknown.AddrType = static_cast<TAddrType>(7);
    // An address type that is neither IPv4 nor IPv6 maps to 0.
    EXPECT_EQ(TCustomRange::AddrToNumber(unknown), 0u);
}
