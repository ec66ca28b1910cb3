#pragma once
#include "reports/ReportWriter.h"
#include "reports/XMLWriter.h"

namespace corvane {

// A table as an XML document: root, table (with id and caption), records, and
// per row one record element with one child element per column, named after
// the column's caption. A summary row follows the records as "summary".
class TXMLReportWriter : public TReportWriter {
public:
    explicit TXMLReportWriter(std::ostream& stream);

    void BeginTable(std::string_view id, std::string_view caption) override;
    void EndTable() override;
    void BeginRow() override;
    void EndRow() override;
    void BeginSummary() override;
    void EndSummary() override;
    // Writes nothing; takes the element name of every column.
    void WriteHeader(const std::vector<std::string>& captions) override;
    // Throws std::out_of_range for a cell beyond the last declared column.
    void WriteCell(std::string_view text) override;
    bool IsHumanReadable() const override { return false; }
    void Finish() override;

private:
    void WriteText(std::string_view name, std::string_view text);

    std::size_t CellIndex_ = 0;
    std::vector<std::string> ElementNames_;
    TXMLWriter Writer_;
    std::string Buffer_;
};

}
