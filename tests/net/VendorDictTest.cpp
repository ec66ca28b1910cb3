/*
 * These tests check the vendor table against its source file, TVendorDict's parsing rules and MAC
 * formatting. The built-in table must answer every "XX-XX-XX<tab>Name" line of resources/OUI.txt.
 * Hand-written tables show trimming, line endings, repeated prefixes and empty names, and
 * malformed input must throw EConvertError. TFormatter is checked for every MacFormat value,
 * including unknown ones.
 */
#include "base/ConvertError.h"
#include "net/Formatter.h"
#include "net/VendorDict.h"
#include "tests/support/SourceFolder.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

using namespace corvane;

namespace {

// Only the first three bytes form the looked-up prefix; the default last bytes show the rest of
// the address has no effect.
THWAddr Mac(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3 = 0x12, std::uint8_t b4 = 0x34,
            std::uint8_t b5 = 0x56)
{
    return THWAddr{{b0, b1, b2, b3, b4, b5}};
}

// Reads the whole file in binary mode. A missing file yields an empty string, which the size check
// in the first test then reports.
std::string SourceFile(const std::string& relative)
{
    std::ifstream in(test::SourceFolder() + "/" + relative, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

TEST(VendorDict, BuiltInTableAnswersEveryLineOfItsFile)
{
    const std::string file = SourceFile("resources/OUI.txt");
    ASSERT_GT(file.size(), 100000u) << "resources/OUI.txt not found";
    const TVendorDict& vendors = Vendors();
    // Vendors() must hand back the same shared table on every call.
    EXPECT_EQ(&vendors, &Vendors());

    std::size_t lines = 0;
    std::istringstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        ++lines;
        // In a line such as "00-1A-2B<tab>Name" the hex pairs sit at offsets 0, 3 and 6, and the
        // name starts at offset 9.
        const THWAddr mac = Mac(static_cast<std::uint8_t>(std::stoul(line.substr(0, 2), nullptr, 16)),
                                static_cast<std::uint8_t>(std::stoul(line.substr(3, 2), nullptr, 16)),
                                static_cast<std::uint8_t>(std::stoul(line.substr(6, 2), nullptr, 16)));
        // ASSERT stops at the first mismatch, so one bad parse does not flood the output with tens
        // of thousands of failures.
        ASSERT_EQ(vendors.GetVendor(mac), line.substr(9)) << line;
    }
    // Count equals the line total only when no prefix repeats in the file.
    EXPECT_EQ(vendors.Count(), lines) << "each prefix once";
    EXPECT_GT(lines, 30000u);

    // The first line is prefix 00-00-00; the other three bytes play no part.
    EXPECT_EQ(vendors.GetVendor(Mac(0, 0, 0, 0xFF, 0xFF, 0xFF)), file.substr(9, file.find('\n') - 9));
    // Non-ASCII names come back as the same UTF-8 bytes.
    EXPECT_EQ(vendors.GetVendor(Mac(0x58, 0xB5, 0x68)), "SECURITAS DIRECT ESPA\xC3\x91" "A, SAU");
    // Locally administered prefixes are never assigned.
    EXPECT_EQ(vendors.GetVendor(Mac(0x02, 0x00, 0x00)), "");
    EXPECT_EQ(vendors.GetVendor(BroadcastHWAddr), "");
}

TEST(VendorDict, LinesAreTrimmedAndLaterLinesWin)
{
    // Eight lines, with 00-00-00 given twice, leave seven distinct prefixes. That is the 7 checked
    // at the end, and the later "Replaced Maker" is the one kept.
    const TVendorDict vendors("00-00-00\tFirst Maker\n"
                              "00-1A-2B\t  Padded Maker \t \r\n"   // blanks, a tab and CR around the name
                              "a0-b1-c2\tlower-case hex\r"         // CR-only line end
                              "03-00-00\tMulticast Group\n"
                              "FF-FF-FF\tAll Ones\n"
                              "00-00-00\tReplaced Maker\n"
                              "12-34-56\t\n"                       // an empty name
                              "AB-CD-EF\tEspa\xC3\xB1" "a \xE6\x97\xA5\xE6\x9C\xAC");
    struct Case { THWAddr mac; const char* vendor; };
    const Case cases[] = {
        {Mac(0x00, 0x00, 0x00), "Replaced Maker"},
        {Mac(0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E), "Padded Maker"},
        {Mac(0xA0, 0xB1, 0xC2), "lower-case hex"},
        {Mac(0x03, 0x00, 0x00, 0x00, 0x00, 0x01), "Multicast Group"}, // looked up like any other
        {BroadcastHWAddr, "All Ones"},
        {Mac(0x12, 0x34, 0x56), ""},
        {Mac(0xAB, 0xCD, 0xEF), "Espa\xC3\xB1" "a \xE6\x97\xA5\xE6\x9C\xAC"},
        {Mac(0x00, 0x1A, 0x2C), ""},
        {Mac(0x2B, 0x1A, 0x00), ""}, // byte order matters
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vendors.GetVendor(c.mac), c.vendor) << MACToStr(c.mac, '-');
    }
    // The empty-name line still counts as an entry.
    EXPECT_EQ(vendors.Count(), 7u);
}

TEST(VendorDict, MalformedLinesStopTheLoad)
{
    const char* const bad[] = {
        "00-00-00\tA\n\n01-00-00\tB\n", // an empty line
        "00-00-0G\tA\n",
        "00:00:00\tA\n",
        "000000\tA\n",
        "00-00-00 A\n",                  // a blank, not a tab
        "00-00-00\n",
        " 00-00-00\tA\n",
        "00-00-00\tA\n+1-00-00\tB\n",
    };
    for (const char* data : bad) {
        // Any one malformed line makes the whole load throw, wherever it appears in the data.
        EXPECT_THROW(TVendorDict{data}, EConvertError) << data;
    }
    // Empty data is not malformed: it loads a table with no entries.
    EXPECT_EQ(TVendorDict("").Count(), 0u);
}

TEST(Formatter, EveryMacFormat)
{
    const THWAddr mac = Mac(0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E);
    const THWAddr low = Mac(0xab, 0xcd, 0xef, 0x0a, 0x0b, 0x0c);
    struct Case { std::uint8_t format; const char *text, *lowText; };
    // Format 1 uses hyphens and format 2 uses colons. Formats 0, 3 and 255 all give bare hex, and
    // lower-case input bytes always come out as upper-case hex.
    const Case cases[] = {
        {0, "001A2B3C4D5E", "ABCDEF0A0B0C"},
        {1, "00-1A-2B-3C-4D-5E", "AB-CD-EF-0A-0B-0C"},
        {2, "00:1A:2B:3C:4D:5E", "AB:CD:EF:0A:0B:0C"},
        {3, "001A2B3C4D5E", "ABCDEF0A0B0C"},   // never written by the program: no separator
        {255, "001A2B3C4D5E", "ABCDEF0A0B0C"},
    };
    TFormatter formatter;
    EXPECT_EQ(formatter.MacFormat, 0);
    for (const Case& c : cases) {
        formatter.MacFormat = c.format;
        EXPECT_EQ(formatter.FormatMAC(mac), c.text) << int(c.format);
        EXPECT_EQ(formatter.FormatMAC(low), c.lowText) << int(c.format);
    }
    EXPECT_EQ(&Formatter(), &Formatter());
    // Twelve characters means the shared formatter writes the empty address with no separators.
    EXPECT_EQ(Formatter().FormatMAC(EmptyHWAddr).size(), 12u);
}
