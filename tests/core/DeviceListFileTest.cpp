/*
 * Exercises the device-list import and export. Records are written to XML by DeviceListToXML and
 * read back by ParseDeviceListXML, times are parsed from ISO 8601, malformed XML is refused with
 * an EDeviceListFile, and CSV export quotes its fields. The import tests feed a parsed vector of
 * TDeviceListRecord, DeviceList() and a database opened by the TStorageTest fixture into
 * ImportDeviceList, and check the list and the DEVICE table together. File access goes through
 * WriteDeviceListFile and ReadDeviceListFile, whose failures must also be EDeviceListFile.
 */
#include "core/DeviceListFile.h"

#include "base/Clock.h"
#include "core/Database.h"
#include "core/DeviceDict.h"
#include "tests/core/StorageTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>

using namespace corvane;
using namespace corvane::test;

namespace {

// Both times carry milliseconds, and T2 is the last millisecond of its day, so a round trip that
// dropped or rounded the fraction would change them.
const TDateTime T1 = EncodeDateTime(2024, 3, 5, 7, 8, 9, 123);
const TDateTime T2 = EncodeDateTime(2024, 11, 30, 23, 59, 59, 999);

// Thin wrapper so cases can omit the locale reader, which defaults to null.
std::vector<TDeviceListRecord> Parse(const std::string& xml, const TLocaleDateReader& locale = nullptr)
{
    return ParseDeviceListXML(xml, locale);
}

// Builds a complete document around the given item elements. The default Count of 9 exceeds the
// items of every case that passes no count of its own, so Count never cuts those lists.
std::string Doc(const std::string& items, const std::string& count = "9")
{
    return "<?xml version=\"1.0\"?><CONFIG><Cache Count=\"" + count + "\">" + items + "</Cache></CONFIG>";
}

TEST(DeviceListFileTest, XmlRoundTripKeepsEveryFieldAndTheWrittenLayout)
{
    // The comments cover markup characters, CR/LF/tab with trailing blanks, non-ASCII text and an
    // empty string. A zero FirstSeen checks that the zero time is written and read like any other.
    const std::vector<TDeviceListRecord> records = {
        {Mac("00:1A:2B:3C:4D:5E"), true, "printer & <scanner> \"hall\" 'x'", T1, T2},
        {Mac("AA-BB-CC-00-00-01"), false, "line one\r\nline two\ttab\nend  ", 0, EncodeDate(2000, 1, 1)},
        {Mac("02:00:00:00:00:02"), false, "Gerät ☃ 😀", T2, T2},
        {Mac("02:00:00:00:00:03"), true, "", T1, T1},
    };
    const std::string xml = DeviceListToXML(records);

    EXPECT_NE(xml.find("<CONFIG>"), std::string::npos);
    EXPECT_NE(xml.find("<Cache Count=\"4\">"), std::string::npos);
    // Only &, <, > and the double quote are escaped; the apostrophe stays literal inside a
    // double-quoted value. The MAC is written as twelve upper-case hex digits without separators,
    // and both times in UTC with milliseconds and a Z.
    EXPECT_NE(xml.find("<Item0 Known=\"True\" HWAddr=\"001A2B3C4D5E\" Comment=\"printer &amp; &lt;scanner&gt; "
                       "&quot;hall&quot; 'x'\" FirstSeen=\"2024-03-05T07:08:09.123Z\" "
                       "LastSeen=\"2024-11-30T23:59:59.999Z\"/>"),
              std::string::npos)
        << xml;
    // Items are numbered by position, so the fourth record is Item3 even though its comment is
    // empty.
    EXPECT_NE(xml.find("<Item3 Known=\"True\""), std::string::npos);

    const std::vector<TDeviceListRecord> back = Parse(xml);
    ASSERT_EQ(back.size(), records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(back[i].HWAddr, records[i].HWAddr);
        EXPECT_EQ(back[i].Known, records[i].Known);
        // The CR, LF and tab of the second comment can survive only if the writer encodes them,
        // since a literal newline inside an attribute is read back as a space, as the fields test
        // shows.
        EXPECT_EQ(back[i].Comment, records[i].Comment);
        EXPECT_DOUBLE_EQ(back[i].FirstSeen, records[i].FirstSeen);
        EXPECT_DOUBLE_EQ(back[i].LastSeen, records[i].LastSeen);
    }
}

TEST(DeviceListFileTest, IsoDateTimesReadInUtcTerms)
{
    const TDateTime base = EncodeDateTime(2024, 3, 5, 7, 8, 9, 123);
    // Offsets are subtracted to reach UTC: 09:08 at +02:00, 02:38 at -04:30 and 08:08 at +01 all
    // give 07:08. A missing zone counts as UTC, a time without seconds gets zero seconds, and a
    // bare date gives midnight. An impossible day, hour 24, a dot with no digits, text after the
    // zone, a space instead of T and non-ISO layouts are all refused.
    const struct {
        const char* Text;
        bool Ok;
        TDateTime Expected;
    } cases[] = {
        {"2024-03-05T07:08:09.123Z", true, base},
        {"2024-03-05T07:08:09.123", true, base},
        {"2024-03-05T07:08:09.1234567Z", true, base},
        {"2024-03-05T09:08:09.123+02:00", true, base},
        {"2024-03-05T02:38:09.123-0430", true, base},
        {"2024-03-05T08:08:09.123+01", true, base},
        {"2024-03-05T07:08Z", true, EncodeDateTime(2024, 3, 5, 7, 8, 0)},
        {"2024-03-05", true, EncodeDate(2024, 3, 5)},
        {"", false, 0},
        {"yesterday", false, 0},
        {"2024-02-30T00:00:00Z", false, 0},
        {"2024-03-05T24:00:00Z", false, 0},
        {"2024-03-05T07:08:09.Z", false, 0},
        {"2024-03-05T07:08:09Zjunk", false, 0},
        {"2024-03-05 07:08:09", false, 0},
        {"05.03.2024 07:08", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        // Starts at -1 so that a parse reporting success without storing a value would show.
        TDateTime value = -1;
        EXPECT_EQ(TryISO8601ToDateTime(c.Text, value), c.Ok);
        if (c.Ok) {
            // The tolerance is half a millisecond in day units. The fraction .1234567 lies 0.4567
            // ms past .123 and still matches, while an error of a whole millisecond would not.
            EXPECT_NEAR(value, c.Expected, 0.5 / MSecsPerDay);
        }
    }
}

TEST(DeviceListFileTest, MalformedOrHostileXmlIsRefusedWithAReason)
{
    // A run of 1000 '<' with no names, and an open CONFIG holding 200 nested unclosed elements.
    // Both must be refused with the same Invalid XML reason as plain syntax errors.
    const std::string deep(1000, '<');
    std::string nested = "<CONFIG>";
    for (int i = 0; i < 200; ++i)
        nested += "<a>";
    // Every entry must raise EDeviceListFile. Entity declarations, entities other than the
    // predefined ones, references XML forbids, bytes that are not well-formed UTF-8 and structural
    // errors are refused, not skipped.
    const struct {
        const char* Name;
        std::string Text;
    } cases[] = {
        {"empty", ""},
        {"not xml", "Known,HWAddr\r\nTrue,001A2B3C4D5E\r\n"},
        {"entity declaration",
         "<!DOCTYPE CONFIG [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>" +
             Doc("<Item0 HWAddr=\"001A2B3C4D5E\" Comment=\"&b;\"/>")},
        {"unknown entity", Doc("<Item0 HWAddr=\"001A2B3C4D5E\" Comment=\"&nbsp;\"/>")},
        {"external entity", Doc("<Item0 HWAddr=\"001A2B3C4D5E\" Comment=\"&xxe;\"/>")},
        {"forbidden character reference", Doc("<Item0 HWAddr=\"001A2B3C4D5E\" Comment=\"&#0;\"/>")},
        // What XML 1.0 forbids as a reference it forbids written literally too.
        {"literal NUL", Doc("<Item0 HWAddr=\"001A2B3C4D5E\" Comment=\"a" + std::string(1, '\0') + "b\"/>")},
        {"literal control byte", Doc("<Item0 HWAddr=\"001A2B3C4D5E\" Comment=\"a\x01" "b\"/>")},
        {"literal U+FFFE", Doc("<Item0 HWAddr=\"001A2B3C4D5E\" Comment=\"\xEF\xBF\xBE\"/>")},
        {"invalid UTF-8", Doc("<Item0 HWAddr=\"001A2B3C4D5E\" Comment=\"\xC3\x28\"/>")},
        {"overlong UTF-8", Doc("<Item0 HWAddr=\"001A2B3C4D5E\" Comment=\"\xC0\xAF\"/>")},
        {"UTF-8 of a surrogate", Doc("<Item0 HWAddr=\"001A2B3C4D5E\" Comment=\"\xED\xA0\x80\"/>")},
        {"truncated UTF-8 at the end", Doc("") + "\xE2\x82"},
        {"control byte outside any value", Doc("<!-- \x1B -->")},
        {"huge character reference", Doc("<Item0 Comment=\"&#x99999999999;\"/>")},
        {"unterminated attribute", "<CONFIG><Cache Count=\"1><Item0 HWAddr=\"001A2B3C4D5E\"/></Cache></CONFIG>"},
        {"mismatched end tag", "<CONFIG><Cache Count=\"1\"></Item0></CONFIG>"},
        {"unclosed root", "<CONFIG><Cache Count=\"1\">"},
        {"duplicate attribute", Doc("<Item0 HWAddr=\"001A2B3C4D5E\" HWAddr=\"001A2B3C4D5F\"/>")},
        {"second root", Doc("") + "<CONFIG/>"},
        {"lt in attribute", Doc("<Item0 Comment=\"a<b\"/>")},
        {"attributes without blank", Doc("<Item0 Known=\"True\"HWAddr=\"001A2B3C4D5E\"/>")},
        {"nesting too deep", nested},
        {"lone angle brackets", deep},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        try {
            Parse(c.Text);
            // ADD_FAILURE rather than an assertion lets the loop go on to the remaining cases.
            ADD_FAILURE() << "accepted";
        } catch (const EDeviceListFile& e) {
            // Only the reason prefix is checked, so the detail after it may change.
            EXPECT_NE(std::string(e.what()).find("Invalid XML"), std::string::npos) << e.what();
        }
    }
}

TEST(DeviceListFileTest, ItemsAreTakenUpToCountAndBadOnesSkipped)
{
    const std::string good = "HWAddr=\"001A2B3C4D5E\" Known=\"true\"";
    // An empty Macs list means the document parses without an exception but yields no records. A
    // wrong root and a Count that is missing, non-numeric, negative or beyond 32 bits all give
    // that.
    const struct {
        const char* Name;
        std::string Text;
        std::vector<std::string> Macs; // in the order read
    } cases[] = {
        {"wrong root", "<OTHER><Cache Count=\"1\"><Item0 " + good + "/></Cache></OTHER>", {}},
        {"count missing", "<CONFIG><Cache><Item0 " + good + "/></Cache></CONFIG>", {}},
        {"count not a number", Doc("<Item0 " + good + "/>", "two"), {}},
        {"count negative", Doc("<Item0 " + good + "/>", "-1"), {}},
        {"count cuts the list", Doc("<Item0 " + good + "/><Item1 HWAddr=\"00-00-00-00-00-01\"/>", "1"),
         {"00:1A:2B:3C:4D:5E"}},
        {"huge count, items in number order",
         Doc("<Item1 HWAddr=\"000000000002\"/><Item0 HWAddr=\"00.00.00.00.00.01\"/>", "2147483647"),
         {"00:00:00:00:00:01", "00:00:00:00:00:02"}},
        {"count beyond 32 bits", Doc("<Item0 " + good + "/>", "99999999999"), {}},
        {"first of a number wins, odd names ignored",
         Doc("<Item0 HWAddr=\"000000000001\"/><Item0 HWAddr=\"000000000002\"/><Item01 HWAddr=\"000000000003\"/>"
             "<item1 HWAddr=\"000000000004\"/><Item2><Item3 HWAddr=\"000000000005\"/></Item2>"),
         {"00:00:00:00:00:01"}},
        {"bad and zero addresses skipped, blanks around one read",
         Doc("<Item0 HWAddr=\"001A2B3C4D\"/><Item1 HWAddr=\"000000000000\"/><Item2/>"
             "<Item3 HWAddr=\"0G1A2B3C4D5E\"/><Item4 HWAddr=\"  001A2B3C4D5E\"/><Item5 HWAddr=\"02:00:00:00:00:09\"/>"),
         {"00:1A:2B:3C:4D:5E", "02:00:00:00:00:09"}},
        {"bom, comments, cdata and instructions",
         "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- c --><CONFIG><?pi x?><Cache Count='1'><![CDATA[<x>]]>text &amp; "
         "<!-- <Item0 HWAddr=\"000000000009\"/> --><Item0 " +
             good + "/></Cache></CONFIG>\n<!-- end -->",
         {"00:1A:2B:3C:4D:5E"}},
    };
    // Items come out in index order, not document order. In the case that has them, Item01, item1
    // and an item nested in another add nothing. Items with a short, zero, non-hex or missing
    // address are skipped, while leading blanks before a valid one are accepted.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<std::string> macs;
        // MACToStr with ':' gives one canonical form, so colon, dash, dotted and bare hex inputs
        // all compare to the same expected strings.
        for (const TDeviceListRecord& r : Parse(c.Text))
            macs.push_back(MACToStr(r.HWAddr, ':'));
        EXPECT_EQ(macs, c.Macs);
    }
}

TEST(DeviceListFileTest, FieldsReadAsTheExportWroteThemOrFallBack)
{
    // Fixes the time clock.Get() returns, which the records below show as the fallback for
    // unreadable times.
    TFixedClock clock(EncodeDateTime(2025, 6, 1, 12, 0, 0));
    // The locale form of these tests: dd/mm/yyyy.
    const TLocaleDateReader locale = [](std::string_view text, TDateTime& value) {
        int d, m, y;
        // sscanf counts the fields it matched, so an ISO string fails here. For Item0's FirstSeen
        // it reads 20 as the day, then meets '2' where '/' is required and returns 1.
        if (std::sscanf(std::string(text).c_str(), "%2d/%2d/%4d", &d, &m, &y) != 3 || !IsValidDate(y, m, d))
            return false;
        value = EncodeDate(y, m, d);
        return true;
    };
    // A 2 MiB comment checks that long attribute values are kept whole.
    const std::string huge(2 * 1024 * 1024, 'x');
    // Known is read case-insensitively as far as these cases go: TRUE gives true, while yes and
    // False give false.
    const auto records = Parse(Doc(
        "<Item0 HWAddr=\"000000000001\" Known=\"TRUE\" FirstSeen=\"2024-01-02T03:04:05.006Z\" "
        "LastSeen=\"07/08/2024\"/>"
        "<Item1 HWAddr=\"000000000002\" Known=\"yes\" Comment=\"a&#10;b&#x9;c\nd\" FirstSeen=\"junk\" "
        "LastSeen=\"2024-01-02T03:04:05Z\"/>"
        "<Item2 HWAddr=\"000000000003\" Known=\"False\" Comment=\"" +
        huge + "\"/>"
        "<Item3 HWAddr=\"000000000004\" Comment=\"\x7F \xC3\xA9 \xF0\x9F\x98\x80\"/>"), locale);
    ASSERT_EQ(records.size(), 4u);
    // One time not ISO: both read in the locale form; one of those fails too: now.
    EXPECT_TRUE(records[0].Known);
    // Item0's LastSeen is not ISO, so both times go through the locale reader. The ISO FirstSeen
    // fails there and falls back to now, while day 07, month 08 gives LastSeen.
    EXPECT_EQ(records[0].FirstSeen, clock.Get());
    EXPECT_EQ(records[0].LastSeen, EncodeDate(2024, 8, 7));
    EXPECT_FALSE(records[1].Known);
    // &#10; and &#x9; become LF and tab, while the literal newline in the attribute is read as a
    // space.
    EXPECT_EQ(records[1].Comment, "a\nb\tc d");
    EXPECT_EQ(records[1].FirstSeen, clock.Get());
    // Item1's LastSeen is valid ISO, yet because FirstSeen is junk both go through the locale
    // reader, both fail and both become now.
    EXPECT_EQ(records[1].LastSeen, clock.Get());
    EXPECT_FALSE(records[2].Known);
    EXPECT_EQ(records[2].Comment, huge);
    // A missing FirstSeen also falls back to now.
    EXPECT_EQ(records[2].FirstSeen, clock.Get());
    // Characters XML allows, DEL and those beyond the Basic Multilingual Plane too.
    EXPECT_EQ(records[3].Comment, "\x7F \xC3\xA9 \xF0\x9F\x98\x80");
}

TEST(DeviceListFileTest, CsvQuotesWhatNeedsItAndLeavesMidnightWithoutTime)
{
    // The export uses the date formatter alone for a time at midnight, and otherwise the date, a
    // space and the time formatter, as the first row shows.
    const TCSVTexts texts{{"Known Device", "MAC address", "Comment", "First Seen", "Last Seen"},
                          [](TDateTime v) {
                              const TDateTimeParts p = DecodeDateTime(v);
                              return std::to_string(p.Day) + "/" + std::to_string(p.Month) + "/" +
                                     std::to_string(p.Year);
                          },
                          [](TDateTime v) {
                              const TDateTimeParts p = DecodeDateTime(v);
                              return std::to_string(p.Hour) + ":" + std::to_string(p.Minute);
                          }};
    const std::vector<TDeviceListRecord> records = {
        {Mac("00:1A:2B:3C:4D:5E"), true, "a, b", EncodeDate(2024, 3, 5), EncodeDateTime(2024, 3, 5, 7, 8, 0)},
        {Mac("00:00:00:00:00:01"), false, "two\nlines", 0, 0},
        {Mac("00:00:00:00:00:02"), false, " lead", 0, 0},
        {Mac("00:00:00:00:00:03"), false, "trail\t", 0, 0},
        {Mac("00:00:00:00:00:04"), false, "say \"hi\"", 0, 0},
        {Mac("00:00:00:00:00:05"), false, "in side", 0, 0},
    };
    // Known is written True/False and the MAC as bare hex. A field is quoted when it holds a
    // comma, a line break, a quote (doubled) or a leading or trailing blank; an inner space alone
    // does not force quotes. A zero time is midnight, so it prints only the date 30/12/1899. Every
    // line ends with CRLF, as does a break inside a quoted field.
    EXPECT_EQ(DeviceListToCSV(records, texts),
              "Known Device,MAC address,Comment,First Seen,Last Seen\r\n"
              "True,001A2B3C4D5E,\"a, b\",5/3/2024,5/3/2024 7:8\r\n"
              "False,000000000001,\"two\r\nlines\",30/12/1899,30/12/1899\r\n"
              "False,000000000002,\" lead\",30/12/1899,30/12/1899\r\n"
              "False,000000000003,\"trail\t\",30/12/1899,30/12/1899\r\n"
              "False,000000000004,\"say \"\"hi\"\"\",30/12/1899,30/12/1899\r\n"
              "False,000000000005,in side,30/12/1899,30/12/1899\r\n");
    // A bare CR is also turned into CRLF, so every line break in a quoted field comes out the
    // same.
    EXPECT_EQ(CSVField("a\r\nb\rc"), "\"a\r\nb\r\nc\"");
}

class TDeviceListImportTest : public TStorageTest {};

TEST_F(TDeviceListImportTest, ExportedFileImportsBackAndExistingRowsKeepFirstSeen)
{
    TDatabase& db = OpenAt("import.DB");
    TDeviceItem& a = DeviceList().GetOrAdd(Mac("00:00:00:00:00:0A"));
    a.Known = true;
    a.Info = "nas, \"main\"";
    a.Emailed = true;
    a.FirstSeen = T1;
    a.LastSeen = T2;
    // Emailed is saved as true here but is not a record field, so the result shows the import
    // leaves it to the in-memory item.
    db.SaveDevice(a);
    TDeviceItem& b = DeviceList().GetOrAdd(Mac("00:00:00:00:00:0B"));
    b.FirstSeen = T1;
    b.LastSeen = T1;
    db.SaveDevice(b);

    const std::string file = Dir / "devices.xml";
    // The export takes its records from the current in-memory list, so it captures a and b as
    // saved.
    WriteDeviceListFile(file, DeviceListToXML(DeviceListRecords(DeviceList())));

    // Changed after the export; the import puts the exported values back.
    a.Known = false;
    a.Info = "changed";
    b.Known = true;
    const TDateTime earlier = EncodeDateTime(2020, 1, 1, 0, 0, 0);
    a.FirstSeen = earlier;
    // After the release the list is fetched again, and c is the object it now holds for 0A. The
    // import must update that object in place, not replace it.
    ReleaseDeviceList();
    TDeviceItem& c = DeviceList().GetOrAdd(Mac("00:00:00:00:00:0A"));
    c.Emailed = false;

    // The records from the file update the existing 0A item and bring back 0B, each written
    // through db.
    ImportDeviceList(ParseDeviceListXML(ReadDeviceListFile(file), nullptr), DeviceList(), db);
    ASSERT_EQ(DeviceList().Count(), 2u);
    const TDeviceItem* a2 = DeviceList().TryGetValue(Mac("00:00:00:00:00:0A"));
    ASSERT_NE(a2, nullptr);
    EXPECT_EQ(a2, &c);
    EXPECT_TRUE(a2->Known);
    EXPECT_EQ(a2->Info, "nas, \"main\"");
    // Emailed is not in the file, so the false set on c before the import stays and is what the
    // database row receives.
    EXPECT_FALSE(a2->Emailed);
    EXPECT_DOUBLE_EQ(a2->FirstSeen, T1);
    EXPECT_DOUBLE_EQ(a2->LastSeen, T2);
    // b gets Known false from the file even though true was set on it after the export.
    EXPECT_FALSE(DeviceList().TryGetValue(Mac("00:00:00:00:00:0B"))->Known);

    EXPECT_EQ(Rows(db, "SELECT HWADDR, KNOWN, EMAILED, INFO FROM DEVICE ORDER BY HWADDR"),
              (std::vector<std::string>{"00:00:00:00:00:0A|1|0|nas, \"main\"", "00:00:00:00:00:0B|0|0|"}));
    // The stored first-seen time stays.
    EXPECT_EQ(Value(db, "SELECT FIRST_SEEN FROM DEVICE WHERE HWADDR = '00:00:00:00:00:0A'"), "2024-03-05 07:08:09");
}

TEST_F(TDeviceListImportTest, DatabaseFailureRollsBackStoreAndDatabase)
{
    TDatabase& db = OpenAt("fail.DB");
    TDeviceItem& a = DeviceList().GetOrAdd(Mac("00:00:00:00:00:0A"));
    a.Info = "before";
    a.FirstSeen = T1;
    db.SaveDevice(a);
    // The trigger aborts only the insert of 0C, the last record, after 0A was updated twice and 0B
    // added.
    db.Exec("CREATE TRIGGER fail BEFORE INSERT ON DEVICE WHEN NEW.HWADDR = '00:00:00:00:00:0C' "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END");

    const std::vector<TDeviceListRecord> records = {
        {Mac("00:00:00:00:00:0A"), true, "after", T2, T2},
        {Mac("00:00:00:00:00:0B"), true, "new", T2, T2},
        {Mac("00:00:00:00:00:0A"), false, "again", T2, T2},
        {Mac("00:00:00:00:00:0C"), true, "refused", T2, T2},
    };
    // The exception type is left open; what matters is that nothing of the partial import remains.
    EXPECT_THROW(ImportDeviceList(records, DeviceList(), db), std::exception);
    // The list is back to its single item, the same object, with every field as before the call,
    // and the table holds only the original row.
    ASSERT_EQ(DeviceList().Count(), 1u);
    EXPECT_EQ(DeviceList().TryGetValue(Mac("00:00:00:00:00:0A")), &a);
    EXPECT_EQ(a.Info, "before");
    EXPECT_FALSE(a.Known);
    EXPECT_DOUBLE_EQ(a.FirstSeen, T1);
    EXPECT_EQ(Rows(db, "SELECT HWADDR, KNOWN, INFO FROM DEVICE"),
              std::vector<std::string>{"00:00:00:00:00:0A|0|before"});
}

TEST_F(TDeviceListImportTest, FilesThatCannotBeWrittenOrReadSayWhich)
{
    // A missing directory makes the write fail with EDeviceListFile, and a missing file the read.
    EXPECT_THROW(WriteDeviceListFile(Dir / "no/such/folder.csv", "x"), EDeviceListFile);
    EXPECT_THROW(ReadDeviceListFile(Dir / "missing.xml"), EDeviceListFile);

    // The export replaces the file through a temporary one of its own: a link
    // where an earlier version put its temporary file is neither followed nor
    // removed, and nothing else is left behind.
    const std::string file = Dir / "keep.xml";
    WriteBytes(file, "old");
    WriteBytes(Dir / "victim", "someone else's");
    std::filesystem::create_symlink(Dir / "victim", Dir / "keep.xml.tmp");
    const std::set<std::string> before = {"keep.xml", "keep.xml.tmp", "victim"};
    WriteDeviceListFile(file, "new");
    EXPECT_EQ(ReadBytes(file), "new");
    EXPECT_EQ(ReadBytes(Dir / "victim"), "someone else's");
    // Comparing the directory listing before and after shows that a successful write leaves no
    // extra file.
    std::set<std::string> after;
    for (const auto& entry : std::filesystem::directory_iterator(Dir.Path()))
        after.insert(entry.path().filename().string());
    EXPECT_EQ(after, before);

    // An import is read from a regular file only, at once: no wait on a FIFO.
    const std::string fifo = Dir / "list.xml";
    // Mode 0600 gives only the owner read and write; mkfifo returns 0 on success.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string link = Dir / "link.xml";
    std::filesystem::create_symlink(file, link);
    // Each path must be refused at once with a message naming the path and what it is. Opening a
    // FIFO for reading would otherwise block until a writer appears, and the link is refused even
    // though it points at a regular file.
    for (const auto& [path, reason] : {std::pair{fifo, "FIFO"}, std::pair{link, "symbolic link"}}) {
        try {
            ReadDeviceListFile(path);
            ADD_FAILURE() << path << " was read";
        } catch (const EDeviceListFile& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Cannot open file: " + path + ": the path is a " + reason + ", not a regular file");
        }
    }
}

}
