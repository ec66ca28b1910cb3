#pragma once
#include "reports/BOMStreamWriter.h"
#include "reports/ReportWriter.h"

#include <string>
#include <vector>

namespace corvane {

// A table as aligned plain text for reading (UTF-8 with byte-order mark): the
// caption line, the header, a line of "=" under each column, then the rows,
// every column right-aligned. Cells are gathered until EndTable, which needs
// every width before the first line.
class TTextReportWriter : public TReportWriter {
public:
    explicit TTextReportWriter(std::ostream& stream);

    void BeginTable(std::string_view id, std::string_view caption) override;
    void EndTable() override;
    void BeginRow() override;
    void EndRow() override;
    void BeginSummary() override;
    void EndSummary() override;
    void WriteHeader(const std::vector<std::string>& captions) override;
    // Throws std::out_of_range for a cell beyond the last declared column.
    void WriteCell(std::string_view text) override;
    bool IsHumanReadable() const override { return true; }

private:
    std::size_t CellIndex_ = 0;
    // Per column: the caption, then its cells row by row.
    std::vector<std::vector<std::string>> Columns_;
    TBOMStreamWriter Writer_;
};

}
