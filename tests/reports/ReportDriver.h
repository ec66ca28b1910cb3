#pragma once
#include "reports/ReportWriter.h"
#include "reports/ReportWriterFactory.h"

#include <string>
#include <vector>

namespace corvane::test {

// A table as the list export hands it to a writer.
struct TReportTable {
    std::string Id = "export";
    std::string Caption;
    std::vector<std::string> Captions;
    std::vector<std::vector<std::string>> Rows;
    std::vector<std::string> Summary; // no summary row when empty
    // Columns whose cells are never numbers (none when shorter than Captions).
    std::vector<bool> TextOnly;
};

// Drives Writer in the export's order with the list export's cell rule
// (TReportWriter::WriteValue).
void WriteReport(TReportWriter& writer, const TReportTable& table);

// The whole file of Table in Format, written to memory.
std::string RenderReport(EReportFormat format, const TReportTable& table, const std::string& htmlTitle = {});

// The small table of the golden files: non-ASCII text, quotes, commas,
// ampersands, angle brackets, a line break, an integer column, an empty cell.
TReportTable GoldenTable();
// A text-only MAC address column of digits-only and hexadecimal addresses
// beside a column of numbers.
TReportTable GoldenMACTable();
inline const char* GoldenTitle = "Zoë & Co";

std::string ReadFileBytes(const std::string& path);
// A path below the source tree.
std::string SourcePath(const std::string& relative);

}
