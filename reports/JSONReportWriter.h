#pragma once
#include "reports/JsonWriter.h"
#include "reports/ReportWriter.h"

namespace corvane {

// A table as a JSON document: {"tables": [{"id", "caption", "records": [...]}]},
// each record an object with one member per column, named after the column's
// caption; integer cells become JSON numbers, all others (and every cell
// written with WriteTextCell) strings.
class TJSONReportWriter : public TReportWriter {
public:
    explicit TJSONReportWriter(std::ostream& stream);

    void BeginTable(std::string_view id, std::string_view caption) override;
    void EndTable() override;
    void BeginRow() override;
    void EndRow() override;
    void BeginSummary() override;
    void EndSummary() override;
    // Writes nothing; takes the member name of every column.
    void WriteHeader(const std::vector<std::string>& captions) override;
    // Throws std::out_of_range for a cell beyond the last declared column.
    void WriteCell(std::string_view text) override;
    // Always a JSON string, also for an integer text.
    void WriteTextCell(std::string_view text) override;
    bool IsHumanReadable() const override { return false; }
    void Finish() override;

private:
    std::size_t CellIndex_ = 0;
    std::vector<std::string> ElementNames_;
    TJsonWriter Writer_;
};

}
