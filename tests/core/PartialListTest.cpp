/*
 * Tests the three-octet prefix item and the process-wide PartialList, which keeps an in-memory
 * list and the PARTIAL table in step. The item tests cover its colon key text, how that text is
 * parsed back, and its display text under each MAC format. The TStorageTest cases start with no
 * list or database, because the fixture releases them before and after each test. Each change is
 * followed by ExpectTableEqualsList, so the list and the table must agree row for row after every
 * success and every refusal.
 */
#include "core/PartialList.h"

#include "base/ConvertError.h"
#include "core/Database.h"
#include "net/Formatter.h"
#include "tests/core/StorageTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace corvane;
using namespace corvane::test;

namespace {

// Builds an item from three octets; the comment defaults to empty so key-only cases stay short.
TPartialItem Prefix(std::uint8_t a, std::uint8_t b, std::uint8_t c, const char* comment = "")
{
    TPartialItem item;
    item.Prefix = {a, b, c};
    item.Comment = comment;
    return item;
}

TEST(TPartialItemTest, KeyTextIsUpperCaseHexJoinedByColons)
{
    const struct {
        std::array<std::uint8_t, 3> Prefix;
        const char* Key;
    } cases[] = {{{0x00, 0x1A, 0x2B}, "00:1A:2B"}, {{0xAB, 0xCD, 0xEF}, "AB:CD:EF"}, {{0, 0, 0}, "00:00:00"}};
    for (const auto& c : cases) {
        TPartialItem item;
        item.Prefix = c.Prefix;
        EXPECT_EQ(item.KeyText(), c.Key);
        TPartialItem back;
        back.SetKeyText(c.Key);
        EXPECT_EQ(back.Prefix, c.Prefix) << c.Key;
    }
}

TEST(TPartialItemTest, SetKeyTextReadsThreeHexPairsAndRefusesAnythingElse)
{
    TPartialItem item;
    item.SetKeyText("ab-cd-efgh"); // separators and the rest not looked at
    EXPECT_EQ(item.Prefix, (std::array<std::uint8_t, 3>{0xAB, 0xCD, 0xEF}));
    // Each bad text must throw EConvertError and leave the octets from the earlier good call as
    // they were, so a failed parse never writes part of a prefix. Six hex digits with no
    // separators are refused too, so the pairs are expected at fixed places with one character
    // between them.
    for (const char* bad : {"0G:1A:2B", "00:1A:2", "00:1A", "", " 0:1A:2B", "001A2B"}) {
        EXPECT_THROW(item.SetKeyText(bad), EConvertError) << bad;
        EXPECT_EQ(item.Prefix, (std::array<std::uint8_t, 3>{0xAB, 0xCD, 0xEF})) << bad;
    }
}

TEST(TPartialItemTest, ToStringFollowsTheMacDisplayFormat)
{
    // MacFormat is process-wide, so it is saved here and put back after the loop; an EXPECT
    // failure does not leave the test, so the restore still runs.
    const std::uint8_t saved = Formatter().MacFormat;
    const struct {
        std::uint8_t Format;
        const char* Text;
    } cases[] = {{0, "001A2B"}, {1, "00-1A-2B"}, {2, "00:1A:2B"}};
    for (const auto& c : cases) {
        Formatter().MacFormat = c.Format;
        EXPECT_EQ(Prefix(0x00, 0x1A, 0x2B).ToString(), c.Text);
    }
    Formatter().MacFormat = saved;
}

// The PARTIAL table and the list, each as "KEY|COMMENT" lines in their own order.
void ExpectTableEqualsList(const std::vector<std::string>& expected)
{
    std::vector<std::string> listed;
    for (std::size_t i = 0; i < PartialList().Count(); ++i)
        listed.push_back(PartialList()[i].KeyText() + "|" + PartialList()[i].Comment);
    EXPECT_EQ(listed, expected);
    // Both sides must match the same sequence, so a list kept in a different order from the
    // table's rows fails as well.
    EXPECT_EQ(Rows(Database(), "SELECT HWADDR, INFO FROM PARTIAL ORDER BY rowid"), expected);
}

TEST_F(TStorageTest, MatchFindsTheItemWhoseThreeOctetsBeginTheMac)
{
    std::string comment = "left over";
    // The comment starts as "left over" to show that Match overwrites it with an empty string even
    // when nothing matches.
    EXPECT_FALSE(PartialList().Match(Mac("00:1A:2B:3C:4D:5E"), comment));
    EXPECT_EQ(comment, "");

    PartialList().AddPartial(Prefix(0x00, 0x1A, 0x2B, "office printers"));
    PartialList().AddPartial(Prefix(0x00, 0x1A, 0x2C, "cameras"));
    const struct {
        const char* Mac;
        bool Matches;
        const char* Comment;
    } cases[] = {{"00:1A:2B:3C:4D:5E", true, "office printers"},
                 {"00:1A:2C:00:00:00", true, "cameras"},
                 {"00:1A:2D:3C:4D:5E", false, ""},
                 {"01:1A:2B:3C:4D:5E", false, ""},
                 {"00:00:00:00:00:00", false, ""}};
    for (const auto& c : cases) {
        comment = "left over";
        EXPECT_EQ(PartialList().Match(Mac(c.Mac), comment), c.Matches) << c.Mac;
        EXPECT_EQ(comment, c.Comment) << c.Mac;
    }
}

TEST_F(TStorageTest, PrefixChangesReachTheListOnlyWhenTheTableTookThem)
{
    TDatabase& db = OpenAt("partial.DB");
    TPartialItem& first = PartialList().AddPartial(Prefix(0x00, 0x1A, 0x2B, "printers"));
    PartialList().AddPartial(Prefix(0xAB, 0xCD, 0xEF, "phones"));
    ExpectTableEqualsList({"00:1A:2B|printers", "AB:CD:EF|phones"});

    // A prefix already stored breaks the primary key.
    const TPartialItem duplicate = Prefix(0x00, 0x1A, 0x2B, "again");
    try {
        // The second row with the same prefix is refused by the table's primary key; the check
        // after the catch shows the list did not gain it either.
        PartialList().AddPartial(duplicate);
        ADD_FAILURE() << "no exception";
    } catch (const ESQLiteException& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Abort due to constraint violation: ", 0), 0u) << e.what();
    }
    ExpectTableEqualsList({"00:1A:2B|printers", "AB:CD:EF|phones"});

    // A table that refuses every write.
    db.Exec("PRAGMA query_only = ON");
    EXPECT_THROW(PartialList().AddPartial(Prefix(0x11, 0x22, 0x33)), ESQLiteException);
    EXPECT_THROW(PartialList().RemovePartial(first), ESQLiteException);
    ExpectTableEqualsList({"00:1A:2B|printers", "AB:CD:EF|phones"});
    db.Exec("PRAGMA query_only = OFF");

    // Only the list's own items can be removed.
    EXPECT_THROW(PartialList().RemovePartial(duplicate), std::invalid_argument);
    ExpectTableEqualsList({"00:1A:2B|printers", "AB:CD:EF|phones"});

    // Removing through the reference AddPartial returned drops the row and the list entry, after
    // which the prefix no longer matches.
    PartialList().RemovePartial(first);
    ExpectTableEqualsList({"AB:CD:EF|phones"});
    std::string comment;
    EXPECT_FALSE(PartialList().Match(Mac("00:1A:2B:3C:4D:5E"), comment));

    PartialList().AddPartial(Prefix(0x00, 0x1A, 0x2B, "printers again"));
    // A prefix added again goes to the end of both sides, not back to its old place.
    ExpectTableEqualsList({"AB:CD:EF|phones", "00:1A:2B|printers again"});
}

TEST_F(TStorageTest, PrefixesComeBackFromTheTableInItsOrder)
{
    TDatabase& db = OpenAt("reload.DB");
    for (const TPartialItem& item : {Prefix(0xAB, 0xCD, 0xEF, "phones"), Prefix(0x00, 0x1A, 0x2B, "printers")})
        PartialList().AddPartial(item);
    ReleasePartialList();
    // The reload follows the table's order, which here is the reverse of the octets' order.
    PartialList().LoadFromDatabase();
    ExpectTableEqualsList({"AB:CD:EF|phones", "00:1A:2B|printers"});

    // A key that is not a prefix stops the load; the items before it stay.
    ReleasePartialList();
    // The bad key comes after the two good rows; the load throws at it and keeps the two items
    // loaded before it, so 'after' is never loaded.
    db.Exec("INSERT INTO PARTIAL VALUES ('XY:00:00', 'bad'), ('11:22:33', 'after')");
    EXPECT_THROW(PartialList().LoadFromDatabase(), EConvertError);
    ASSERT_EQ(PartialList().Count(), 2u);
    EXPECT_EQ(PartialList()[1].Comment, "printers");
}

}
