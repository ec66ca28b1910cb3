/*
 * Shared helpers for the report tests and the benchmark. WriteReport drives any writer through one
 * fixed sequence: table start, header, data rows, an optional summary, table end, then Finish.
 * RenderReport wraps that sequence to produce a whole file as a string. The Golden functions build
 * the fixed tables that the golden files are compared against, and ReadFileBytes with SourcePath
 * loads those files from the source tree.
 */
#include "tests/reports/ReportDriver.h"

#include "tests/support/SourceFolder.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace corvane::test {

void WriteReport(TReportWriter& writer, const TReportTable& table)
{
    // A column past the end of TextOnly counts as not text-only, so an empty TextOnly marks no
    // column as text.
    const auto cells = [&](const std::vector<std::string>& row) {
        for (std::size_t c = 0; c < row.size(); ++c)
            writer.WriteValue(row[c], c < table.TextOnly.size() && table.TextOnly[c]);
    };
    writer.BeginTable(table.Id, table.Caption);
    writer.WriteHeader(table.Captions);
    for (const auto& row : table.Rows) {
        writer.BeginRow();
        cells(row);
        writer.EndRow();
    }
    // The summary row is written only when it has cells, so tables without one show no summary in
    // any format.
    if (!table.Summary.empty()) {
        writer.BeginSummary();
        cells(table.Summary);
        writer.EndSummary();
    }
    writer.EndTable();
    // Finish comes after EndTable, so any error it raises surfaces here rather than in the
    // writer's destructor.
    writer.Finish();
}

std::string RenderReport(EReportFormat format, const TReportTable& table, const std::string& htmlTitle)
{
    std::ostringstream stream;
    {
        // The writer goes out of scope before the stream is read, so the returned text is the
        // complete file.
        const auto writer = CreateReportWriter(format, stream, htmlTitle);
        WriteReport(*writer, table);
    }
    return stream.str();
}

TReportTable GoldenTable()
{
    TReportTable table;
    table.Caption = "Geräte & <Netz>";
    table.Captions = {"IP address", "Nom d'hôte", "Ping", "Comment"};
    // The second row holds "007" with leading zeros, an empty name and a line break inside a cell.
    table.Rows = {
        {"10.0.0.2", "Zoë's \"café\"", "12", "a, b & <c>"},
        {"10.0.0.10", "", "007", "line one\nline two"},
        {"fe80::1", "Дом", "-5", "x,y"},
    };
    return table;
}

TReportTable GoldenMACTable()
{
    TReportTable table;
    table.Caption = "Devices";
    table.Captions = {"MAC address", "Ping time"};
    // Only the first column is text-only; the ping column still follows the number rule.
    table.TextOnly = {true, false};
    table.Rows = {
        {"001122334455", "007"},
        {"0011AABBCCDD", "12"},
        {"00:11:22:33:44:55", ""},
        {"000000000001", "0"},
    };
    return table;
}

std::string ReadFileBytes(const std::string& path)
{
    // Binary mode keeps CRLF and other bytes exactly as stored, so comparisons are byte for byte.
    // The throw makes a missing golden file fail loudly instead of comparing against an empty
    // string.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string SourcePath(const std::string& relative)
{
    return SourceFolder() + "/" + relative;
}

}
