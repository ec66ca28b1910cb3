/*
 * Round-trips the HTML, XML and JSON exports through python3's standard parsers. parse_report.py
 * prints what it read as JSON, and the tests compare that with the expected cells. Parse writes
 * the rendered report into the fixture's temporary folder, runs the script through popen, collects
 * its combined output and requires exit status 0 before parsing. One test reads back the golden
 * table, the other checks that control characters, invalid UTF-8, markup and captions that are no
 * XML names still give documents a parser accepts.
 */
#include "reports/ReportWriterFactory.h"
#include "tests/reports/ReportDriver.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>

using namespace corvane;
using namespace corvane::test;
using nlohmann::json;

namespace {

// Writes Table in Format to a file and has python3's standard parser read it
// back; returns what the parser saw (see parse_report.py).
class ReportParsers : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The interpreter path is fixed when the build is configured; an empty path means every
        // test here is skipped.
        if (std::string(CORVANE_PYTHON3).empty())
            GTEST_SKIP() << "python3 was not found when the build was configured";
    }

    json Parse(EReportFormat format, const TReportTable& table, const std::string& title = {})
    {
        // Indexed by the format's integer value. Only HTML, XML and JSON have a parser kind, and
        // they are the only formats passed to Parse here.
        static const char* kinds[] = {"", "", "html", "xml", "json"};
        const std::string kind = kinds[static_cast<int>(format)];
        const std::string path = Dir / ("report." + kind);
        // The temporary ofstream is closed at the end of this statement, so the file is complete
        // before python3 reads it.
        std::ofstream(path, std::ios::binary) << RenderReport(format, table, title);
        // The paths are single-quoted for the shell. 2>&1 puts the parser's error text into
        // output, so a failure message shows why the parse failed.
        const std::string command = std::string(CORVANE_PYTHON3) + " '" +
                                    SourcePath("tests/reports/parse_report.py") + "' " + kind + " '" + path +
                                    "' 2>&1";
        std::string output;
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) {
            ADD_FAILURE() << "cannot run " << command;
            return {};
        }
        char chunk[4096];
        // Reads until fread returns 0, at end of output or on error.
        while (const std::size_t n = fread(chunk, 1, sizeof chunk, pipe))
            output.append(chunk, n);
        const int status = pclose(pipe);
        EXPECT_EQ(status, 0) << kind << " did not parse: " << output;
        // A failed run returns a null json instead of parsing the error text, so the caller's
        // comparisons fail without throwing.
        return status == 0 ? json::parse(output) : json();
    }

    TTempDir Dir;
};

// The cells as a reader sees them: integer texts come back as exported numbers.
const std::vector<std::vector<std::string>> goldenCells = {
    {"10.0.0.2", "Zoë's \"café\"", "12", "a, b & <c>"},
    {"10.0.0.10", "", "7", "line one\nline two"},
    {"fe80::1", "Дом", "-5", "x,y"},
};

}

TEST_F(ReportParsers, GoldenTableReadsBackUnchanged)
{
    const TReportTable table = GoldenTable();

    const json html = Parse(EReportFormat::HTML, table, GoldenTitle);
    EXPECT_EQ(html["title"], GoldenTitle);
    EXPECT_EQ(html["caption"], table.Caption);
    EXPECT_EQ(html["columns"], json(table.Captions));
    EXPECT_EQ(html["rows"], json(goldenCells));

    // XML element names are made from the captions. Each record is compared as a list of [name,
    // text] pairs, which keeps both order and duplicates.
    const std::vector<std::string> elements = {"ip-address", "nom-d-hôte", "ping", "comment"};
    json xmlRows = json::array();
    for (const auto& row : goldenCells) {
        json record = json::array();
        for (std::size_t i = 0; i < row.size(); ++i)
            record.push_back({elements[i], row[i]});
        xmlRows.push_back(record);
    }
    const json xml = Parse(EReportFormat::XML, table);
    EXPECT_EQ(xml["root"], "root");
    EXPECT_EQ(xml["id"], "export");
    EXPECT_EQ(xml["caption"], table.Caption);
    EXPECT_EQ(xml["rows"], xmlRows);

    json records = json::array();
    for (const auto& row : goldenCells)
        records.push_back({{"ip-address", row[0]}, {"nom-d'hôte", row[1]}, {"ping", std::stoi(row[2])},
                           {"comment", row[3]}});
    // JSON has no title, only the table's id, caption and records.
    const json expected = {{"tables", {{{"id", "export"}, {"caption", table.Caption}, {"records", records}}}}};
    EXPECT_EQ(Parse(EReportFormat::JSON, table), expected);
}

TEST_F(ReportParsers, HostileTextsStillGiveDocumentsThatParse)
{
    // Names and comments can come from the network: control characters, bytes
    // that are not UTF-8, markup, and captions that are no XML names.
    TReportTable table;
    table.Caption = "<script>alert('x')</script>\x01";
    table.Captions = {"Visto l’ultima volta", "1st: (ms)", "名前", ""};
    table.Rows = {
        {"\x01\x02\x1F\x7F", "bad \xFF\xFE utf-8", "]]><!--", "\"quoted\" \\ back"},
        {"\xEF\xBF\xBF", "18446744073709551615", "-9223372036854775808", "</td></tr>"},
    };

    const json html = Parse(EReportFormat::HTML, table);
    EXPECT_EQ(html["rows"][1][3], "</td></tr>");
    EXPECT_EQ(html["caption"], table.Caption);

    const json xml = Parse(EReportFormat::XML, table);
    // XML cannot hold control characters such as \x01, so they become U+FFFD, while \x7F is kept.
    // In the row below, each invalid byte (\xFF, \xFE) becomes its own U+FFFD.
    EXPECT_EQ(xml["caption"], "<script>alert('x')</script>\uFFFD");
    // Element names are lowercased, with each character that is not allowed in a name turned into
    // a hyphen. A leading digit gets an underscore prefix, and an empty caption becomes "_". So
    // "1st: (ms)" becomes "_1st---ms-".
    const json firstRecord = json::array({json::array({"visto-l-ultima-volta", "\uFFFD\uFFFD\uFFFD\x7F"}),
                                          json::array({"_1st---ms-", "bad \uFFFD\uFFFD utf-8"}),
                                          json::array({"名前", "]]><!--"}),
                                          json::array({"_", "\"quoted\" \\ back"})});
    EXPECT_EQ(xml["rows"][0], firstRecord);

    const json doc = Parse(EReportFormat::JSON, table);
    const json& records = doc["tables"][0]["records"];
    // JSON member names keep punctuation and only turn spaces into hyphens. Control characters in
    // values survive as escapes, and the empty caption stays an empty key.
    EXPECT_EQ(records[0]["visto-l’ultima-volta"], "\x01\x02\x1F\x7F");
    EXPECT_EQ(records[0]["1st:-(ms)"], "bad \uFFFD\uFFFD utf-8");
    EXPECT_EQ(records[0][""], "\"quoted\" \\ back");
    // Integer texts at both ends of the 64-bit range, the largest unsigned and the smallest signed
    // value, are exported as exact numbers.
    EXPECT_EQ(records[1]["1st:-(ms)"], 18446744073709551615ULL);
    EXPECT_EQ(records[1]["名前"], INT64_MIN);
}
