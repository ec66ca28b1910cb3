/*
 * Unit tests for the text layers that reports build on. They cover stream writers that encode text
 * and add a leading mark, markup and JSON writers that indent by depth, integer parsing, UTF-8
 * counting and lowering, and the making of column and XML element names. Most tests are case
 * tables run in one loop, and each failure is tagged with the case's name or input so the failing
 * row shows. The tag and JSON tests check output only after the writer's scope ends, because the
 * writers close whatever is still open when destroyed.
 */
#include "reports/BOMStreamWriter.h"
#include "reports/ColumnName.h"
#include "reports/IntegerText.h"
#include "reports/JsonWriter.h"
#include "reports/TagStreamWriter.h"
#include "reports/Utf8Text.h"
#include "reports/XMLText.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>

using namespace corvane;

TEST(StreamWriter, EncodesTextAndMarksOnlyFreshStreams)
{
    struct Case {
        const char* Name;
        const TEncoding& Encoding;
        bool WithMark;
        std::string Before; // already in the stream
        std::string Text;
        std::string Expected;
    };
    // The UTF-16 expectations are built with an explicit length because they contain NUL bytes
    // that would otherwise end the literal early. For example, the fresh UTF-16 case is 10 bytes:
    // a two-byte mark, then four two-byte units for a, é, CR and LF.
    const Case cases[] = {
        {"utf8 fresh", TEncoding::UTF8(), true, "", "aé", "\xEF\xBB\xBF" "a\xC3\xA9\r\n"},
        {"default is utf8", TEncoding::Default(), true, "", "a", "\xEF\xBB\xBF" "a\r\n"},
        {"utf16 fresh", TEncoding::Unicode(), true, "", "aé", std::string("\xFF\xFE" "a\0\xE9\0\r\0\n\0", 10)},
        {"utf16 pair and bad byte", TEncoding::Unicode(), true, "", "\xF0\x9F\x98\x80\xFF",
         std::string("\xFF\xFE\x3D\xD8\x00\xDE\xFD\xFF\r\0\n\0", 12)},
        {"stream holds data", TEncoding::UTF8(), true, "x", "a", "xa\r\n"},
        {"no mark without BOM writer", TEncoding::UTF8(), false, "", "a", "a\r\n"},
    };
    for (const Case& c : cases) {
        std::ostringstream stream;
        // Before is written to the stream ahead of the writer, so in the "stream holds data" case
        // the writer finds a non-empty stream and must not add its mark.
        stream << c.Before;
        // The mark path uses WriteLn, and the plain path builds the same line from Write and
        // WriteLine. Both expectations therefore end in CR LF and differ only by the mark.
        if (c.WithMark) {
            TBOMStreamWriter writer(stream, c.Encoding);
            writer.WriteLn(c.Text);
        } else {
            TStreamWriter writer(stream, c.Encoding);
            writer.Write(c.Text);
            writer.WriteLine();
        }
        EXPECT_EQ(stream.str(), c.Expected) << c.Name;
    }
}

TEST(TagStreamWriter, EscapesTheFiveMarkupCharactersOnly)
{
    // Only these five characters are replaced. Non-ASCII letters and other punctuation such as
    // ';', '+' and '=' pass through byte for byte.
    EXPECT_EQ(EscapeMarkup("\"&'<>"), "&quot;&amp;&apos;&lt;&gt;");
    EXPECT_EQ(EscapeMarkup("plain äöü text; 1 + 2 = 3"), "plain äöü text; 1 + 2 = 3");
    EXPECT_EQ(EscapeMarkup("a<b>&c"), "a&lt;b&gt;&amp;c");
    EXPECT_EQ(EscapeMarkup(""), "");
    EXPECT_EQ(IdAttribute("export"), "id=\"export\"");
    // An empty id gives no attribute at all rather than id="".
    EXPECT_EQ(IdAttribute(""), "");
}

TEST(TagStreamWriter, IndentsByDepthAndClosesWhatIsOpenWhenDestroyed)
{
    std::ostringstream stream;
    {
        TTagStreamWriter writer(stream, TEncoding::UTF8());
        writer.OpenTag("a");
        writer.OpenTag("b", "x=\"1\"");
        writer.OpenTag("c");
        // The element text is escaped, but its CR LF stays inside the element as it is, with no
        // indent added to the following line.
        writer.WriteElement("d", "1 < 2\r\nnext");
        // VoidTag writes a single opening tag and never a closing one, so it leaves the depth
        // unchanged.
        writer.VoidTag("e", "k=\"v\"");
        writer.CloseTag();
        writer.OpenTag("f");
        writer.OpenTag("g");
        // After c was closed, a, b, f and g are open: depth 4. The destructor then closes them in
        // reverse order, indenting each closing tag like its opening tag.
        EXPECT_EQ(writer.Depth(), 4u);
    }
    EXPECT_EQ(stream.str(),
              "<a>\r\n"
              " <b x=\"1\">\r\n"
              "  <c>\r\n"
              "   <d>1 &lt; 2\r\nnext</d>\r\n"
              "   <e k=\"v\">\r\n"
              "  </c>\r\n"
              "  <f>\r\n"
              "   <g>\r\n"
              "   </g>\r\n"
              "  </f>\r\n"
              " </b>\r\n"
              "</a>\r\n");

    TTagStreamWriter writer(stream, TEncoding::UTF8());
    // A fresh writer has nothing open, so CloseTag throws rather than writing a stray closing tag.
    EXPECT_THROW(writer.CloseTag(), std::logic_error);
}

TEST(JsonWriter, LaysOutContainersOneItemPerLine)
{
    std::ostringstream stream;
    {
        TJsonWriter writer(stream);
        // An empty name writes no "name": prefix. That is how the outer object and the array items
        // appear.
        writer.OpenObject("");
        writer.WriteValue("a", "1");
        writer.OpenArray("list");
        writer.OpenObject("");
        writer.Close();
        writer.OpenObject("");
        writer.WriteValue("b", "x");
        writer.Close();
        writer.Close();
        writer.OpenArray("empty");
        EXPECT_EQ(writer.Depth(), 2u);
    }
    // A comma ends the line of every item except the last in its container. An empty container
    // still gets a blank line between its brackets. The destructor closes "empty" and the outer
    // object, and the final brace has no line break after it.
    EXPECT_EQ(stream.str(),
              "{\r\n"
              " \"a\": 1,\r\n"
              " \"list\": [\r\n"
              "  {\r\n"
              "\r\n"
              "  },\r\n"
              "  {\r\n"
              "   \"b\": \"x\"\r\n"
              "  }\r\n"
              " ],\r\n"
              " \"empty\": [\r\n"
              "\r\n"
              " ]\r\n"
              "}");
}

TEST(JsonWriter, RejectsMisuseWithItsMessages)
{
    struct Case {
        const char* Expected;
        std::function<void(TJsonWriter&)> Misuse;
    };
    // Each case runs on a fresh writer. what() is compared text for text, so changing a message in
    // the writer breaks this test. The four rules are: something must be open to close or to write
    // into, values go only into objects, and arrays hold only objects.
    const Case cases[] = {
        {"No open array or object to close", [](TJsonWriter& w) { w.Close(); }},
        {"No open container to write a value.", [](TJsonWriter& w) { w.WriteValue("a", "b"); }},
        {"Values can only be written within an object.",
         [](TJsonWriter& w) {
             w.OpenArray("");
             w.WriteValue("a", "b");
         }},
        {"Arrays can only contain objects",
         [](TJsonWriter& w) {
             w.OpenArray("");
             w.OpenArray("");
         }},
    };
    for (const Case& c : cases) {
        std::ostringstream stream;
        TJsonWriter writer(stream);
        try {
            c.Misuse(writer);
            // Reached only when the misuse did not throw.
            ADD_FAILURE() << "no error: " << c.Expected;
        } catch (const std::logic_error& e) {
            EXPECT_STREQ(e.what(), c.Expected);
        }
    }
}

TEST(JsonWriter, WritesIntegersAsNumbersAndEscapesStrings)
{
    struct Case {
        std::string Value;
        std::string Expected;
    };
    const Case cases[] = {
        {"42", "42"},
        {"-7", "-7"},
        {"007", "7"},
        {"-007", "-7"},
        {"+5", "5"},
        {" \t12", "12"},
        {"-0", "0"},
        {"9223372036854775807", "9223372036854775807"},
        {"-9223372036854775808", "-9223372036854775808"},
        {"18446744073709551615", "18446744073709551615"},
        {"18446744073709551616", "\"18446744073709551616\""},
        {"-9223372036854775809", "\"-9223372036854775809\""},
        {"1.5", "\"1.5\""},
        {"10.0.0.2", "\"10.0.0.2\""},
        {"12 ", "\"12 \""},
        {"-", "\"-\""},
        {"$10", "\"$10\""},
        {"0x1F", "\"0x1F\""},
        {"", "\"\""},
        {"say \"hi\" \\ there/", "\"say \\\"hi\\\" \\\\ there/\""},
        {"tab\tline\r\nfeed\f\b", "\"tab\\tline\\r\\nfeed\\f\\b\""},
        {"\x01\x1F\x7F", "\"\\u0001\\u001F\x7F\""},
        {"grüße 😀", "\"grüße 😀\""},
        {"bad \xFF\xC3 byte", "\"bad \xEF\xBF\xBD\xEF\xBF\xBD byte\""},
    };
    for (const Case& c : cases) {
        std::ostringstream stream;
        {
            TJsonWriter writer(stream);
            writer.OpenObject("");
            writer.WriteValue("v", c.Value);
        }
        // The writer is destroyed before this check, so the object is already closed and the
        // expected text is the whole object.
        EXPECT_EQ(stream.str(), "{\r\n \"v\": " + c.Expected + "\r\n}") << c.Value;
    }
}

TEST(IntegerText, AcceptsOnlyWholeDecimalNumbers)
{
    struct Case {
        std::string Text;
        std::optional<std::uint64_t> Unsigned;
        std::optional<std::int64_t> Signed;
    };
    // 254 zeros plus "1" is 255 characters and parses. 254 zeros plus "01" is 256 characters and
    // is rejected although its value is still 1, so the limit is on characters, not on value.
    const std::string zeros255(254, '0');
    // Leading spaces, tabs and '+' are accepted, but trailing space is not. A minus sign is
    // accepted only by the signed parse. Separators, prefixes such as '$', 'x', '&' or '%', and a
    // digit from a non-Latin script all reject the whole text.
    const Case cases[] = {
        {"0", 0, 0},
        {"007", 7, 7},
        {"001122334455", 1122334455, 1122334455},
        {"  \t+8", 8, 8},
        {"-5", std::nullopt, -5},
        {"18446744073709551615", UINT64_MAX, std::nullopt},
        {"18446744073709551616", std::nullopt, std::nullopt},
        {"-9223372036854775808", std::nullopt, INT64_MIN},
        {zeros255 + "1", 1, 1},
        {zeros255 + "01", std::nullopt, std::nullopt}, // 256 characters
        {"", std::nullopt, std::nullopt},
        {" ", std::nullopt, std::nullopt},
        {"+", std::nullopt, std::nullopt},
        {"1 ", std::nullopt, std::nullopt},
        {"12:34", std::nullopt, std::nullopt},
        {"10.0.0.2", std::nullopt, std::nullopt},
        {"00-11-22-33-44-55", std::nullopt, std::nullopt},
        {"$ff", std::nullopt, std::nullopt},
        {"x10", std::nullopt, std::nullopt},
        {"&17", std::nullopt, std::nullopt},
        {"%101", std::nullopt, std::nullopt},
        {"٣", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TextToUInt64(c.Text), c.Unsigned) << c.Text;
        EXPECT_EQ(TextToInt64(c.Text), c.Signed) << c.Text;
    }
}

TEST(Utf8Text, CountsAndLowersCodePointsAndSurvivesBadBytes)
{
    struct Case {
        std::string Text;
        std::size_t Length;
        std::string Lower;
    };
    // Length counts code points, and each byte that does not begin a valid sequence counts as one.
    // ToLower also lowers letters outside ASCII and copies invalid bytes unchanged. For example,
    // the three-byte bad input counts 3 and keeps both bad bytes around the lowered 'a'.
    const Case cases[] = {
        {"IP Address", 10, "ip address"},
        {"ÉTÉ", 3, "été"},
        {"ДОМ Σ", 5, "дом σ"},
        {"😀A", 2, "😀a"},
        {"a\r\n", 3, "a\r\n"},
        {"\xFF" "A\xC3", 3, "\xFF" "a\xC3"},
        {"\xED\xA0\x80", 3, "\xED\xA0\x80"},  // a surrogate is not UTF-8
        {"\xC0\xAF", 2, "\xC0\xAF"},          // nor an overlong form
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8::Length(c.Text), c.Length) << c.Text;
        EXPECT_EQ(utf8::ToLower(c.Text), c.Lower) << c.Text;
    }
}

TEST(XMLText, MakesColumnNamesAndTextsThatXMLCanCarry)
{
    struct NameCase {
        std::string Caption;
        std::string Member; // the JSON member name
        std::string Element;
    };
    // ColumnName lowers the caption and turns each space into '-', keeping every other character,
    // so two spaces give two dashes. XMLElementName then turns characters a name cannot hold into
    // '-': apostrophes, parentheses, full-width brackets, ':' and invalid bytes. It adds a leading
    // '_' when the result starts with a digit or '-' or is empty. For example, "Ping (ms)" becomes
    // "ping-(ms)", then "ping--ms-", and the lone bad byte becomes "-", then "_-".
    const NameCase names[] = {
        {"IP address", "ip-address", "ip-address"},
        {"Last Seen", "last-seen", "last-seen"},
        {"MAC  Address", "mac--address", "mac--address"},
        {"Nom d'hôte", "nom-d'hôte", "nom-d-hôte"},
        {"Visto l’ultima volta", "visto-l’ultima-volta", "visto-l-ultima-volta"},
        {"Ping (ms)", "ping-(ms)", "ping--ms-"},
        {"Ping（ms）", "ping（ms）", "ping-ms-"},
        {"Время", "время", "время"},
        {"名前", "名前", "名前"},
        {"1st", "1st", "_1st"},
        {"-x", "-x", "_-x"},
        {"a:b.c_d", "a:b.c_d", "a-b.c_d"},
        {"", "", "_"},
        {"\xFF", "\xFF", "_-"},
    };
    for (const NameCase& c : names) {
        EXPECT_EQ(ColumnName(c.Caption), c.Member) << c.Caption;
        EXPECT_EQ(XMLElementName(ColumnName(c.Caption)), c.Element) << c.Caption;
    }

    struct TextCase {
        std::string Text;
        std::string Expected;
    };
    // Tab, CR, LF and valid text survive. Other control characters, the two three-byte sequences
    // in the third case and invalid bytes each become one replacement sequence.
    const TextCase texts[] = {
        {"ok\t\r\n äö 😀", "ok\t\r\n äö 😀"},
        {"a\x01" "b\x1F", "a\xEF\xBF\xBD" "b\xEF\xBF\xBD"},
        {"\xEF\xBF\xBE|\xEF\xBF\xBF", "\xEF\xBF\xBD|\xEF\xBF\xBD"},
        {"bad\xFF", "bad\xEF\xBF\xBD"},
    };
    for (const TextCase& c : texts) {
        std::string buffer;
        EXPECT_EQ(XMLCharacterData(c.Text, buffer), c.Expected) << c.Text;
    }
    std::string buffer;
    const std::string clean = "clean";
    // The result's data pointer equals the input's, so text that needs no change is passed through
    // without being copied into buffer.
    EXPECT_EQ(XMLCharacterData(clean, buffer).data(), clean.data()) << "clean text is not copied";
}
