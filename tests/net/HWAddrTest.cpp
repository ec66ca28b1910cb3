/*
 * Checks the six-byte hardware address value: upper-case hex text with an optional separator,
 * parsing that drops separators and needs exactly twelve hex digits, a numeric order with byte 0
 * most significant, and bounds-checked byte access. The parse cases run through three entry points
 * at once and expect them to agree. In those cases the all-zero address stands for a failed parse.
 */
#include "net/HWAddr.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace corvane;

namespace {

// Takes the bytes in written order, byte 0 first, so each case reads like its text form.
THWAddr Mac(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3, std::uint8_t b4, std::uint8_t b5)
{
    return THWAddr{{b0, b1, b2, b3, b4, b5}};
}

// Every byte differs, so a swapped or dropped pair changes both the text and the numeric checks.
const THWAddr Sample = Mac(0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E);

} // namespace

TEST(HWAddrText, WrittenAsUpperCaseHexPairs)
{
    EXPECT_EQ(MACToStr(Sample, '-'), "00-1A-2B-3C-4D-5E");
    EXPECT_EQ(MACToStr(Sample, ':'), "00:1A:2B:3C:4D:5E");
    // A NUL separator means none at all: the pairs are written back to back, giving the same text
    // as MACToHex.
    EXPECT_EQ(MACToStr(Sample, '\0'), "001A2B3C4D5E");
    EXPECT_EQ(MACToHex(Sample), "001A2B3C4D5E");
    EXPECT_EQ(MACToHex(BroadcastHWAddr), "FFFFFFFFFFFF");
    EXPECT_EQ(MACToStr(EmptyHWAddr, '-'), "00-00-00-00-00-00");
}

TEST(HWAddrText, ParsesTwelveHexDigitsAfterDroppingSeparators)
{
    struct Case { const char* text; THWAddr expected; };
    const Case cases[] = {
        {"00-1a-2B-3c-4D-5e", Sample},
        {"001A.2B3C.4D5E", Sample},
        {"00:1A:2B:3C:4D:5E", Sample},
        {"001A2B3C4D5E", Sample},
        {"0-0-1-A-2-B-3-C-4-D-5-E", Sample}, // separators anywhere
        {"00 1A 2B 3C 4D 5E", EmptyHWAddr},  // blanks are not separators
        {"00-1A-2B-3C-4D", EmptyHWAddr},     // ten characters left
        {"00-1A-2B-3C-4D-5E-6F", EmptyHWAddr},
        {"G1-1A-2B-3C-4D-5E", Mac(0, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E)}, // a bad pair reads as 0
        {"001A2B3C4D5-", EmptyHWAddr},
        {"001A2B3C4D+5", Mac(0, 0x1A, 0x2B, 0x3C, 0x4D, 0)},
        {"ff-ff-ff-ff-ff-ff", BroadcastHWAddr},
        {"", EmptyHWAddr},
        {"\xC3\xA9\xC3\xA9" "1A2B3C4D", Mac(0, 0, 0x1A, 0x2B, 0x3C, 0x4D)}, // bytes, not characters
    };
    // An empty expected value marks a failing text, so TryStrToMAC and IsValidMAC must then return
    // false. The output starts as broadcast to prove that TryStrToMAC overwrites it even on
    // failure, leaving the all-zero address.
    for (const Case& c : cases) {
        EXPECT_EQ(StrToMAC(c.text), c.expected) << '"' << c.text << '"';
        THWAddr out = BroadcastHWAddr;
        EXPECT_EQ(TryStrToMAC(c.text, out), !c.expected.IsEmpty()) << c.text;
        EXPECT_EQ(out, c.expected);
        EXPECT_EQ(IsValidMAC(c.text), !c.expected.IsEmpty()) << c.text;
    }
}

TEST(HWAddrOrder, NumericWithByteZeroMostSignificant)
{
    // Byte 4 sits eight bits above byte 5, so 00-00-00-00-01-00 reads as 1 << 8 = 256.
    EXPECT_EQ(MACToInt64(Mac(0, 0, 0, 0, 1, 0)), 256u);
    EXPECT_EQ(MACToInt64(BroadcastHWAddr), 0xFFFFFFFFFFFFu);
    EXPECT_EQ(MACToInt64(Sample), 0x001A2B3C4D5Eu);

    struct Case { THWAddr a, b; int cmp; };
    const Case cases[] = {
        {Mac(0, 0, 0, 0, 0, 1), EmptyHWAddr, 1},
        {EmptyHWAddr, Mac(0, 0, 0, 0, 0, 1), -1},
        {Sample, Sample, 0},
        {Mac(2, 0, 0, 0, 0, 0), Mac(1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF), 1}, // byte 0 first
        {Mac(0, 0, 0, 0, 0x01, 0x00), Mac(0, 0, 0, 0, 0x00, 0xFF), 1},
    };
    // Every comparison form must agree with the sign from CompareHWAddr, including operator<,
    // which ordered containers use.
    for (const Case& c : cases) {
        SCOPED_TRACE(MACToHex(c.a) + " vs " + MACToHex(c.b));
        EXPECT_EQ(CompareHWAddr(c.a, c.b), c.cmp);
        EXPECT_EQ(THWAddr::GreaterThan(c.a, c.b), c.cmp > 0);
        EXPECT_EQ(THWAddr::LessThan(c.a, c.b), c.cmp < 0);
        EXPECT_EQ(THWAddr::Equals(c.a, c.b), c.cmp == 0);
        EXPECT_EQ(c.a < c.b, c.cmp < 0); // the container order agrees
        EXPECT_EQ(c.a == c.b, c.cmp == 0);
    }
    EXPECT_TRUE(EmptyHWAddr.IsEmpty());
    EXPECT_FALSE(Mac(0, 0, 0, 0, 0, 1).IsEmpty());
    EXPECT_FALSE(BroadcastHWAddr.IsEmpty());
}

TEST(HWAddrBytes, GetAndSetByIndexZeroToFive)
{
    THWAddr mac;
    for (int i = 0; i < 6; ++i)
        mac.SetByte(i, static_cast<std::uint8_t>(0x10 * (i + 1)));
    EXPECT_EQ(MACToHex(mac), "102030405060");
    EXPECT_EQ(mac.GetByte(0), 0x10);
    EXPECT_EQ(mac.GetByte(5), 0x60);
    // Index 6 and index -1 both throw. The unchanged hex afterwards shows that a failed SetByte
    // writes nothing.
    EXPECT_THROW(mac.GetByte(6), std::out_of_range);
    EXPECT_THROW(mac.SetByte(-1, 0), std::out_of_range);
    EXPECT_EQ(MACToHex(mac), "102030405060");
}
