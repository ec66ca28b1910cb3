/*
 * Checks the adapter list parts that need no system: the IPv4 mask built from a prefix length, an
 * adapter's display name and text, name lookup in the list, and reading a network name from
 * wireless information elements. Two fakes make this possible. One is an item whose network name
 * the test sets and whose queries it counts. The other is a list that creates such items through
 * its CreateItem override.
 */
#include "net/IfList.h"
#include "net/linux/Nl80211.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace corvane;

namespace {

// An adapter whose network name the test chooses.
class TFakeItem final : public TIfItem {
public:
    using TIfItem::TIfItem;
    std::string Network;
    // Mutable so that the const override can count calls; the display test uses the count to show
    // that wired adapters never query the network.
    mutable int Asked = 0;
    std::string GetNetworkName() const override
    {
        ++Asked;
        return Network;
    }
};

class TFakeList final : public TIfList {
protected:
    // Makes each item the list creates a TFakeItem.
    std::unique_ptr<TIfItem> CreateItem(const std::string& name) override { return std::make_unique<TFakeItem>(name); }
};

} // namespace

TEST(IfList, MaskFromPrefixLength)
{
    // Prefixes above 32 give the full mask. A prefix of 23 leaves seven ones in the third octet,
    // which is 254.
    const struct {
        unsigned Prefix;
        const char* Mask;
    } cases[] = {
        {0, "0.0.0.0"},           {1, "128.0.0.0"},         {8, "255.0.0.0"},
        {23, "255.255.254.0"},    {24, "255.255.255.0"},    {30, "255.255.255.252"},
        {31, "255.255.255.254"},  {32, "255.255.255.255"},  {33, "255.255.255.255"},
        {128, "255.255.255.255"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Prefix);
        EXPECT_EQ(IPv4ToStr(PrefixLengthToMask(c.Prefix)), c.Mask);
    }
}

// The text the windows show for an adapter, and the name they match it by.
TEST(IfList, DisplayNameAndText)
{
    // The display name is the caption, or the system name when the caption is empty. The text adds
    // the network name only for a wireless adapter with a non-empty name. Only wireless items are
    // asked for that name, once across both calls.
    const struct {
        const char* Name;
        const char* Caption;
        bool Wireless;
        const char* Network;
        const char* Display;
        const char* Text;
        int NetworkAsked;
    } cases[] = {
        {"enp3s0", "Office LAN", false, "", "Office LAN", "Office LAN", 0},
        {"enp3s0", "", false, "", "enp3s0", "enp3s0", 0},
        {"enp3s0", "Office LAN", false, "Guest", "Office LAN", "Office LAN", 0}, // wired: never asked
        {"wlan0", "Home", true, "Guest", "Home", "Home \u2192 Guest", 1},
        {"wlan0", "", true, "Caf\u00e9 5G", "wlan0", "wlan0 \u2192 Caf\u00e9 5G", 1},
        {"wlan0", "Home", true, "", "Home", "Home", 1}, // not connected
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Name) + "/" + c.Caption + "/" + c.Network);
        TFakeItem item(c.Name);
        item.Caption = c.Caption;
        item.IsWireless = c.Wireless;
        item.Network = c.Network;
        EXPECT_EQ(item.DisplayName(), c.Display);
        EXPECT_EQ(item.ToString(), c.Text);
        EXPECT_EQ(item.Asked, c.NetworkAsked);
    }
}

TEST(IfList, FindOrAddMatchesExactNameElseAppends)
{
    TFakeList list;
    // FindOrAdd returns a reference to the stored item, so a field set through it is seen on the
    // next lookup.
    TIfItem& eth = list.FindOrAdd("eth0");
    eth.IfIndex = 2;
    TIfItem& wlan = list.FindOrAdd("wlan0");
    EXPECT_EQ(&list.FindOrAdd("eth0"), &eth);
    EXPECT_EQ(list.FindOrAdd("eth0").IfIndex, 2u);
    TIfItem& upper = list.FindOrAdd("ETH0"); // names are case-sensitive
    EXPECT_NE(&upper, &eth);
    ASSERT_EQ(list.Count(), 3u);
    EXPECT_EQ(&list[0], &eth);
    EXPECT_EQ(&list[1], &wlan);
    EXPECT_EQ(list[2].Name, "ETH0");
    // After Update the list is empty, because items added by hand are not kept.
    list.Update();
    EXPECT_TRUE(list.Empty());
}

// The network name of a wireless adapter comes from elements that access points
// send over the air.
TEST(IfList, SsidFromInformationElements)
{
    using B = std::vector<std::uint8_t>;
    // Each element is an id, a length, then that many bytes, and the network name is element id 0.
    // In the third case, ids 1 and 3 with lengths 2 and 1 are skipped, then id 0 with length 3
    // gives abc. A zero-length name, or any element whose length runs past the end, gives empty
    // text.
    const struct {
        const char* Name;
        B Elements;
        std::string Ssid;
    } cases[] = {
        {"none", {}, ""},
        {"alone", {0, 4, 'h', 'o', 'm', 'e'}, "home"},
        {"after other elements", {1, 2, 0x82, 0x84, 3, 1, 6, 0, 3, 'a', 'b', 'c', 48, 0}, "abc"},
        {"hidden network", {0, 0, 1, 1, 0x82}, ""},
        {"raw bytes kept", {0, 3, 0xc3, 0xa9, 0xff}, "\xc3\xa9\xff"},
        {"ssid cut short", {1, 1, 0x82, 0, 9, 'a', 'b'}, ""},
        {"element before it runs past the end", {1, 200, 0, 2, 'a', 'b'}, ""},
        {"lone id byte", {0}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(nl80211::SsidFromElements(c.Elements), c.Ssid);
    }
}
