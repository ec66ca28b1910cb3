/*
 * Checks the fixed node-status request byte by byte, then runs NetBiosStatus::ParseReplyName over
 * replies assembled by test::Reply and cut or altered per case. Each parse starts from a stale
 * output name. The expectations show it is set to the chosen name on success and cleared on
 * failure. Truncation cases are sized from the builder's layout, whose fixed part ends after the
 * name-count byte at byte 57.
 */
#include "net/NetBiosStatus.h"
#include "tests/net/NetBiosReplyBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace corvane;

using test::Entry;
using test::Reply;

TEST(NetBiosStatus, RequestIsTheWildcardNodeStatusQuery)
{
    const auto& r = NetBiosStatus::Request();
    // The request is always 50 bytes: a 12-byte header, a length byte, 32 name bytes, a
    // terminating zero and four bytes of type and class.
    ASSERT_EQ(r.size(), 50u);
    const std::vector<std::uint8_t> head(r.begin(), r.begin() + 13);
    EXPECT_EQ(head, (std::vector<std::uint8_t>{0, 0, 0, 0x10, 0, 1, 0, 0, 0, 0, 0, 0, 0x20}));
    // The 32 encoded name bytes sit between offsets 13 and 45; Reply copies offsets 12 to 46 of
    // this request as the echoed name.
    EXPECT_EQ(std::string(r.begin() + 13, r.begin() + 45), "CKAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
    const std::vector<std::uint8_t> tail(r.begin() + 45, r.end());
    EXPECT_EQ(tail, (std::vector<std::uint8_t>{0, 0, 0x21, 0, 1}));
}

TEST(NetBiosStatus, ParsesTheFirstUniqueWorkstationName)
{
    struct Case {
        const char* what;
        std::vector<std::uint8_t> reply;
        bool ok;
        std::string name;
    };
    const Entry group{"WORKGROUP", 0x00, 0x80};
    const Entry server{"FILESRV", 0x20, 0x00};
    // Reply's fixed part is 12 header bytes, plus 34 name bytes, plus 10 type, class, TTL and
    // length bytes, plus the count byte, which makes 57. Cutting it to 57 leaves the count but no
    // entry, and 58 leaves one byte of the entry.
    std::vector<std::uint8_t> exact57 = Reply({{"PC", 0, 0}});
    exact57.resize(57);
    std::vector<std::uint8_t> exact58 = Reply({{"PC", 0, 0}});
    exact58.resize(58);
    std::vector<std::uint8_t> cutInSecond = Reply({server, {"PC", 0, 0}});
    // 57 bytes, plus the whole first 18-byte entry, plus 17 of the second: the wanted "PC" entry
    // lacks its last byte.
    cutInSecond.resize(57 + 18 + 17);
    std::vector<std::uint8_t> overCount = Reply({server}, 0x00, 1, 5);
    // The count claims 5 entries but only one entry's 18 bytes follow, with no statistics after
    // it.
    overCount.resize(57 + 18); // no statistics after the one entry
    const Case cases[] = {
        {"three letters keep their blank padding", Reply({{"ABC", 0, 0}}), true, "ABC            "},
        {"group and other suffixes are passed over", Reply({group, server, {"DESK", 0, 0x04}}), true,
         "DESK           "},
        {"only group names or other suffixes", Reply({group, server}), false, ""},
        {"name ends at its first zero byte", Reply({{"NAS", 0, 0, false}}), true, "NAS"},
        {"upper half read as Windows-1252", Reply({{"\xC4\x80X", 0, 0, false}}), true, "\xC3\x84\xE2\x82\xAC" "X"},
        {"a reply of exactly 57 bytes", exact57, false, ""},
        {"58 bytes pass the size test but hold no whole entry", exact58, false, ""},
        {"the wanted entry is cut off", cutInSecond, false, ""},
        {"name count says more than is there", overCount, false, ""},
        {"name count 0", Reply({{"PC", 0, 0}}, 0x00, 1, 0), false, ""},
        {"fourth byte 0x10 (broadcast bit)", Reply({{"PC", 0, 0}}, 0x10), false, ""},
        {"fourth byte above 0x10", Reply({{"PC", 0, 0}}, 0x80), false, ""},
        {"no answer record", Reply({{"PC", 0, 0}}, 0x00, 0), false, ""},
        {"answer count only in its high byte", Reply({{"PC", 0, 0}}, 0x00, 0x0100), true, "PC             "},
        {"control characters from the wire are dropped", Reply({{"<b>X</b>\x1b[31m\x07", 0, 0}}), true,
         "<b>X</b>[31m "},
        {"empty reply", {}, false, ""},
    };
    for (const Case& c : cases) {
        // Starting from "stale" shows that a failed parse clears the output, since every failing
        // case expects an empty name.
        std::string name = "stale";
        EXPECT_EQ(NetBiosStatus::ParseReplyName(c.reply, name), c.ok) << c.what;
        EXPECT_EQ(name, c.name) << c.what;
    }
}
