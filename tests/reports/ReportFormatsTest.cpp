/*
 * Checks the report writers' output byte for byte. It covers the golden files of every format, how
 * a file name selects a writer, summary rows, Text column alignment, CSV quoting, separators and
 * encoding, XML and JSON member names, and behaviour on a failing stream. Most tests go through
 * WriteReport or RenderReport. A few call writer methods directly so that an error can be raised
 * in the middle of a table. The fixture sets LC_ALL to C.UTF-8 before each test. The last test
 * builds a decimal-comma locale in a temporary folder and reads the CSV separator from forked
 * child processes.
 */
#include "reports/CSVReportWriter.h"
#include "reports/HTMLReportWriter.h"
#include "reports/JSONReportWriter.h"
#include "reports/ReportWriterFactory.h"
#include "reports/TextReportWriter.h"
#include "reports/XMLReportWriter.h"
#include "tests/reports/ReportDriver.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include <sys/wait.h>
#include <unistd.h>

using namespace corvane;
using namespace corvane::test;

namespace {

// The UTF-8 byte-order mark that begins the expected Text and CSV output.
const std::string BOM = "\xEF\xBB\xBF";

struct TFormatFile {
    const char* File;
    EReportFormat Format;
};
// Each golden file name is paired with the format its ending must select. The mac.* golden files
// reuse the same endings.
const TFormatFile goldenFiles[] = {
    {"table.txt", EReportFormat::Text}, {"table.csv", EReportFormat::CSV}, {"table.htm", EReportFormat::HTML},
    {"table.xml", EReportFormat::XML},  {"table.json", EReportFormat::JSON},
};

// CSV takes its separator from the user's regional settings; the golden file
// has the comma of the C locale.
class ReportFormats : public ::testing::Test {
protected:
    // The variable is overwritten on every test and is never restored afterwards.
    void SetUp() override { setenv("LC_ALL", "C.UTF-8", 1); }
};

// Builds the concrete writer directly, bypassing the factory. The inner scope destroys it before
// the stream is read.
template <typename TWriter>
std::string Write(const TReportTable& table)
{
    std::ostringstream stream;
    {
        TWriter writer(stream);
        WriteReport(writer, table);
    }
    return stream.str();
}

// Here the stream is read while the writer still exists, so the expected text must be complete
// once WriteReport's Finish has run.
std::string WriteCSV(const TReportTable& table, char separator)
{
    std::ostringstream stream;
    TCSVSettings settings;
    settings.Separator = separator;
    TCSVReportWriter writer(stream, settings);
    WriteReport(writer, table);
    return stream.str();
}

}

TEST_F(ReportFormats, GoldenTableMatchesEveryFormatByteForByte)
{
    for (const TFormatFile& f : goldenFiles) {
        // Checking the name-to-format mapping first keeps each golden file tied to the format that
        // its ending selects.
        ASSERT_EQ(ReportFormatOfFileName(f.File), f.Format) << f.File;
        const std::string expected = ReadFileBytes(SourcePath(std::string("tests/reports/golden/") + f.File));
        // Every format receives GoldenTitle; the factory takes it as the HTML title.
        EXPECT_EQ(RenderReport(f.Format, GoldenTable(), GoldenTitle), expected) << f.File;
    }
}

// A MAC address column declared text keeps "001122334455" as it is in every
// format, while the number rule still holds for the other column ("007" is 7).
TEST_F(ReportFormats, TextOnlyColumnIsNeverANumber)
{
    for (const TFormatFile& f : goldenFiles) {
        // strchr finds the first dot, so "table.txt" gives "txt" and the file read is "mac.txt".
        const std::string file = std::string("mac.") + (std::strchr(f.File, '.') + 1);
        const std::string expected = ReadFileBytes(SourcePath("tests/reports/golden/" + file));
        EXPECT_EQ(RenderReport(f.Format, GoldenMACTable()), expected) << file;
    }
}

TEST_F(ReportFormats, WriterIsChosenByTheFileNameEnding)
{
    struct Case {
        const char* Name;
        EReportFormat Format;
    };
    // The ending is matched case-insensitively and only at the very end of the whole name. So
    // "report.csv.bak", "report.jso", "report.html", a folder called a.xml, no ending at all and
    // the empty name all fall back to Text, while a bare ".json" still means JSON.
    const Case cases[] = {
        {"report.txt", EReportFormat::Text},  {"REPORT.TXT", EReportFormat::Text},
        {"report.csv", EReportFormat::CSV},   {"Report.CsV", EReportFormat::CSV},
        {"report.htm", EReportFormat::HTML},  {"REPORT.HTM", EReportFormat::HTML},
        {"report.html", EReportFormat::Text}, {"report.xml", EReportFormat::XML},
        {"report.XML", EReportFormat::XML},   {"report.json", EReportFormat::JSON},
        {"report.JSON", EReportFormat::JSON}, {".json", EReportFormat::JSON},
        {"report", EReportFormat::Text},      {"", EReportFormat::Text},
        {"report.csv.bak", EReportFormat::Text}, {"report.jso", EReportFormat::Text},
        {"/tmp/a.xml/report", EReportFormat::Text},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReportFormatOfFileName(c.Name), c.Format) << c.Name;

    std::ostringstream stream;
    // A templated lambda called through operator()<T>. It checks the dynamic type that the factory
    // creates and the writer's IsHumanReadable flag. All five writers share one stream, whose
    // content is never checked.
    const auto isA = [&stream]<typename TWriter>(EReportFormat format, bool humanReadable) {
        const auto writer = CreateReportWriter(format, stream);
        EXPECT_NE(dynamic_cast<TWriter*>(writer.get()), nullptr);
        EXPECT_EQ(writer->IsHumanReadable(), humanReadable);
    };
    isA.operator()<TTextReportWriter>(EReportFormat::Text, true);
    isA.operator()<TCSVReportWriter>(EReportFormat::CSV, false);
    isA.operator()<THTMLReportWriter>(EReportFormat::HTML, true);
    isA.operator()<TXMLReportWriter>(EReportFormat::XML, false);
    isA.operator()<TJSONReportWriter>(EReportFormat::JSON, false);
}

TEST_F(ReportFormats, SummaryRowFollowsTheDataRowsInEveryFormat)
{
    TReportTable table;
    table.Id = "t";
    table.Captions = {"A", "B"};
    table.Rows = {{"1", "x y"}};
    table.Summary = {"2", "z"};
    struct Case {
        EReportFormat Format;
        std::string Expected; // the whole file, or for HTML the part from the table on
    };
    // Text right-aligns each column to its widest cell, separates columns with one space and
    // underlines the header with '='. Here column B is three wide, so "B" and "z" get two leading
    // spaces. CSV quotes the header captions and "x y" but leaves 1, 2 and z bare. JSON writes the
    // integer texts as numbers and has no final line break. The empty line after the byte-order
    // mark in Text and CSV is the empty caption.
    const Case cases[] = {
        {EReportFormat::Text, BOM + "\r\nA   B\r\n= ===\r\n1 x y\r\n2   z\r\n"},
        {EReportFormat::CSV, BOM + "\r\n\"A\",\"B\"\r\n1,\"x y\"\r\n2,z\r\n\r\n"},
        {EReportFormat::HTML,
         "  <table id=\"t\">\r\n   <tr>\r\n    <th>A</th>\r\n    <th>B</th>\r\n   </tr>\r\n"
         "   <tr>\r\n    <td>1</td>\r\n    <td>x y</td>\r\n   </tr>\r\n"
         "   <tr class=\"sum\">\r\n    <td>2</td>\r\n    <td>z</td>\r\n   </tr>\r\n"
         "  </table>\r\n </body>\r\n</html>\r\n"},
        {EReportFormat::XML,
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<root>\r\n <table id=\"t\">\r\n  <records>\r\n"
         "   <record>\r\n    <a>1</a>\r\n    <b>x y</b>\r\n   </record>\r\n  </records>\r\n"
         "  <summary>\r\n   <a>2</a>\r\n   <b>z</b>\r\n  </summary>\r\n </table>\r\n</root>\r\n"},
        {EReportFormat::JSON,
         "{\r\n \"tables\": [\r\n  {\r\n   \"id\": \"t\",\r\n   \"records\": [\r\n    {\r\n"
         "     \"a\": 1,\r\n     \"b\": \"x y\"\r\n    }\r\n   ],\r\n   \"summary\": {\r\n"
         "    \"a\": 2,\r\n    \"b\": \"z\"\r\n   }\r\n  }\r\n ]\r\n}"},
    };
    for (const Case& c : cases) {
        std::string written = RenderReport(c.Format, table);
        // HTML is compared only from the table onward, because the part before it holds the
        // document head.
        if (c.Format == EReportFormat::HTML)
            written = written.substr(written.find("  <table"));
        // On failure the format is printed as its integer value.
        EXPECT_EQ(written, c.Expected) << static_cast<int>(c.Format);
    }
}

TEST_F(ReportFormats, TextAlignsColumnsByCharacters)
{
    TReportTable table;
    table.Captions = {"IP address", "Name"};
    table.Rows = {{"10.0.0.2", "pc"}};
    EXPECT_EQ(Write<TTextReportWriter>(table),
              BOM + "\r\nIP address Name\r\n========== ====\r\n  10.0.0.2   pc\r\n");

    table.Caption = "Devices";
    table.Rows.clear();
    // With no rows, only the caption, the header and the rule line are written.
    EXPECT_EQ(Write<TTextReportWriter>(table), BOM + "Devices\r\nIP address Name\r\n========== ====\r\n");

    table.Captions = {"A", "B"};
    table.Rows = {{"äöü", "1"}, {"", ""}};
    // Width is counted in characters, not bytes: "äöü" takes 6 bytes but 3 columns, so "A" is
    // padded to 3. A row of empty cells becomes 3 + 1 + 1 spaces.
    EXPECT_EQ(Write<TTextReportWriter>(table),
              BOM + "Devices\r\n  A B\r\n=== =\r\näöü 1\r\n     \r\n");
}

TEST_F(ReportFormats, TextRejectsRowsThatDoNotFitTheHeader)
{
    std::ostringstream stream;
    TTextReportWriter writer(stream);
    writer.BeginTable("export", "");
    writer.WriteHeader({"A", "B"});
    writer.BeginRow();
    writer.WriteCell("1");
    writer.WriteCell("2");
    // A third cell in a two-column table throws at once.
    EXPECT_THROW(writer.WriteCell("3"), std::out_of_range);
    writer.EndRow();
    writer.BeginRow();
    writer.WriteCell("short row");
    writer.EndRow();
    const std::string before = stream.str();
    // A short row is only detected at EndTable, and the stream must still be unchanged then, so
    // the Text writer writes nothing until the table is checked whole.
    EXPECT_THROW(writer.EndTable(), std::out_of_range);
    EXPECT_EQ(stream.str(), before) << "nothing of a broken table is written";
}

TEST_F(ReportFormats, CSVQuotesWhatWouldOtherwiseBreakTheRow)
{
    struct Case {
        std::string Cell;
        std::string Comma;     // the row "<cell>,end" with a comma separator
        std::string Semicolon; // the same with a semicolon separator
    };
    // A cell is quoted when it holds a space, a quote, a line feed, a carriage return or the
    // separator in use. The other separator alone needs no quotes. Inner quotes are doubled. Empty
    // cells, "12:34" and non-ASCII text stay bare.
    const Case cases[] = {
        {"12:34", "12:34,end", "12:34;end"},
        {"", ",end", ";end"},
        {"a b", "\"a b\",end", "\"a b\";end"},
        {"say \"hi\"", "\"say \"\"hi\"\"\",end", "\"say \"\"hi\"\"\";end"},
        {"\"", "\"\"\"\",end", "\"\"\"\";end"},
        {"a,b", "\"a,b\",end", "a,b;end"},
        {"a;b", "a;b,end", "\"a;b\";end"},
        {"one\ntwo", "\"one\ntwo\",end", "\"one\ntwo\";end"},
        {"one\rtwo", "\"one\rtwo\",end", "\"one\rtwo\";end"},
        {"Дом", "Дом,end", "Дом;end"},
    };
    for (const Case& c : cases) {
        TReportTable table;
        table.Captions = {"Cell", "End"};
        table.Rows = {{c.Cell, "end"}};
        const std::string head = BOM + "\r\n";
        // Each table ends with an empty line after its last row.
        EXPECT_EQ(WriteCSV(table, ','), head + "\"Cell\",\"End\"\r\n" + c.Comma + "\r\n\r\n") << c.Cell;
        EXPECT_EQ(WriteCSV(table, ';'), head + "\"Cell\";\"End\"\r\n" + c.Semicolon + "\r\n\r\n") << c.Cell;
    }

    TReportTable table;
    table.Caption = "Caption, as is";
    table.Captions = {"A", "B \"quoted\"", "C"};
    table.Rows = {{"a", "b", "c"}};
    // The caption is written bare on the first line even when it contains the separator, while
    // header captions are always quoted, with inner quotes doubled.
    EXPECT_EQ(WriteCSV(table, ';'), BOM + "Caption, as is\r\n\"A\";\"B \"\"quoted\"\"\";\"C\"\r\na;b;c\r\n\r\n");
}

TEST_F(ReportFormats, CSVWritesItsConfiguredEncoding)
{
    std::ostringstream stream;
    TCSVSettings settings;
    // UTF-16LE output starts with its own byte-order mark instead of the UTF-8 one.
    settings.Encoding = TCSVSettings::EEncoding::UTF16LE;
    settings.Separator = ',';
    {
        TCSVReportWriter writer(stream, settings);
        TReportTable table;
        table.Captions = {"é"};
        table.Rows = {{"1"}};
        WriteReport(writer, table);
    }
    // The explicit length of 26 is needed because the literal contains NUL bytes, where a plain
    // char-pointer constructor would stop.
    EXPECT_EQ(stream.str(), std::string("\xFF\xFE\r\0\n\0\"\0\xE9\0\"\0\r\0\n\0" "1\0\r\0\n\0\r\0\n\0", 26));
}

TEST_F(ReportFormats, MarkupAndJsonLeaveOutEmptyCaptionsAndIds)
{
    TReportTable table;
    table.Id = "";
    table.Captions = {"A", "B"};
    // With an empty caption the HTML title element is still written, only empty, and the body has
    // no caption. With an empty Id, no id attribute is written.
    const std::string html = RenderReport(EReportFormat::HTML, table);
    EXPECT_NE(html.find("  <title></title>\r\n"), std::string::npos);
    EXPECT_EQ(html.substr(html.find(" <body>")),
              " <body>\r\n  <table>\r\n   <tr>\r\n    <th>A</th>\r\n    <th>B</th>\r\n   </tr>\r\n"
              "  </table>\r\n </body>\r\n</html>\r\n");
    EXPECT_EQ(RenderReport(EReportFormat::XML, table),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<root>\r\n <table>\r\n  <records>\r\n"
              "  </records>\r\n </table>\r\n</root>\r\n");
    // JSON leaves out both the id and the caption members. An empty records array still gets an
    // empty line between its brackets.
    EXPECT_EQ(RenderReport(EReportFormat::JSON, table),
              "{\r\n \"tables\": [\r\n  {\r\n   \"records\": [\r\n\r\n   ]\r\n  }\r\n ]\r\n}");
}

TEST_F(ReportFormats, XMLAndJsonNameMembersAfterTheCaptions)
{
    TReportTable table;
    // Duplicate captions give duplicate member names, both kept. XML lowercases the caption and
    // turns spaces and the apostrophe into hyphens, while JSON keeps the apostrophe.
    table.Captions = {"MAC address", "MAC address", "Nom d'hôte"};
    table.Rows = {{"00-11", "x", "y"}};
    const std::string xml = RenderReport(EReportFormat::XML, table);
    EXPECT_NE(xml.find("   <record>\r\n    <mac-address>00-11</mac-address>\r\n    <mac-address>x</mac-address>\r\n"
                       "    <nom-d-hôte>y</nom-d-hôte>\r\n   </record>\r\n"),
              std::string::npos)
        << xml;
    const std::string json = RenderReport(EReportFormat::JSON, table);
    EXPECT_NE(json.find("     \"mac-address\": \"00-11\",\r\n     \"mac-address\": \"x\",\r\n"
                        "     \"nom-d'hôte\": \"y\"\r\n"),
              std::string::npos)
        << json;

    // XML and JSON name each cell after its header caption, so a cell beyond the header has no
    // name and throws at once. The unfinished writer is then destroyed with its elements open.
    for (const EReportFormat format : {EReportFormat::XML, EReportFormat::JSON}) {
        std::ostringstream stream;
        const auto writer = CreateReportWriter(format, stream);
        writer->BeginTable("export", "");
        writer->WriteHeader({"A"});
        writer->BeginRow();
        writer->WriteCell("1");
        EXPECT_THROW(writer->WriteCell("2"), std::out_of_range) << static_cast<int>(format);
    }
}

namespace {

// Takes bytes until Armed, then fails every write.
class TFailingBuffer : public std::streambuf {
public:
    // Set between writes, so the stream accepts the opening output and fails only what follows.
    bool Armed = false;

protected:
    // Returning c rather than eof reports success while discarding the byte. Once armed, eof from
    // overflow, or zero from xsputn for a nonzero count, makes the ostream set badbit.
    int_type overflow(int_type c) override { return Armed ? traits_type::eof() : c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return Armed ? 0 : n; }
};

}

TEST_F(ReportFormats, FinishReportsAFailingStreamAndTheDestructorSurvivesIt)
{
    for (const EReportFormat format : {EReportFormat::HTML, EReportFormat::XML, EReportFormat::JSON}) {
        TFailingBuffer buffer;
        std::ostream stream(&buffer);
        // With these exceptions enabled, the first failed write throws std::ios_base::failure.
        stream.exceptions(std::ios::badbit | std::ios::failbit);
        {
            const auto writer = CreateReportWriter(format, stream);
            writer->BeginTable("export", "");
            writer->WriteHeader({"A"});
            // Armed only after the header, so creating the writer and starting the table succeed
            // and the failure hits Finish's writes.
            buffer.Armed = true;
            EXPECT_THROW(writer->Finish(), std::ios_base::failure) << static_cast<int>(format);
        }
        {
            // clear drops the badbit left by the first block, and disarming lets the new writer's
            // construction write normally.
            stream.clear();
            buffer.Armed = false;
            const auto writer = CreateReportWriter(format, stream);
            buffer.Armed = true;
            // Destroyed with elements open on a failing stream: no exception escapes.
        }
        // badbit was cleared and the constructor's writes succeeded, so a set badbit here can only
        // come from writes in the destructor. It shows that the destructor tried to write and
        // absorbed the failure.
        EXPECT_TRUE(stream.bad()) << static_cast<int>(format);
    }
}

TEST(RegionalSettings, CSVSeparatorFollowsTheDecimalSeparator)
{
    // A locale with a decimal comma, built into a private folder that glibc
    // searches through LOCPATH. Each check runs in a child process so that this
    // process keeps its environment.
    if (std::system("test -f /usr/share/i18n/locales/de_DE && command -v localedef >/dev/null") != 0)
        GTEST_SKIP() << "no locale sources to build a test locale from";
    TTempDir dir;
    // The folder name is single-quoted for the shell. Output is discarded because only the result
    // is checked.
    const std::string build = "localedef -i de_DE -f UTF-8 '" + (dir / "de_DE.UTF-8") + "' >/dev/null 2>&1";
    // Even when localedef reports an error, the locale is used if its LC_NUMERIC file was written.
    if (std::system(build.c_str()) != 0 && !std::filesystem::exists(dir / "de_DE.UTF-8/LC_NUMERIC"))
        GTEST_SKIP() << "localedef could not build de_DE.UTF-8";

    const auto separatorUnder = [&dir](const char* locale) {
        // LOCPATH and LC_ALL are changed only in the child. The separator comes back through the
        // exit status, a single byte, and _exit leaves without running the child's copy of the
        // test framework's exit handlers.
        const pid_t child = fork();
        if (child == 0) {
            setenv("LOCPATH", dir.Path().c_str(), 1);
            setenv("LC_ALL", locale, 1);
            std::ostringstream stream;
            const TCSVReportWriter writer(stream); // the program's default settings
            _exit(writer.Separator());
        }
        int status = 0;
        waitpid(child, &status, 0);
        // A child that did not exit normally, for example one killed by a signal, yields '?',
        // which matches no expected separator.
        return WIFEXITED(status) ? static_cast<char>(WEXITSTATUS(status)) : '?';
    };
    EXPECT_EQ(separatorUnder("de_DE.UTF-8"), ';');
    EXPECT_EQ(separatorUnder("C"), ',');
    // An unknown locale falls back to the comma of the C locale.
    EXPECT_EQ(separatorUnder("xx_YY.UTF-8"), ',') << "a locale that is not installed";
}
