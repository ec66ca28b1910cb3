#pragma once
#include "reports/BOMStreamWriter.h"
#include "reports/CSVSettings.h"
#include "reports/ReportWriter.h"

namespace corvane {

// A table as separated values for spreadsheets, with a byte-order mark: the
// caption line, the header with every caption quoted, then one line per row.
class TCSVReportWriter : public TReportWriter {
public:
    explicit TCSVReportWriter(std::ostream& stream, const TCSVSettings& settings = {});

    void BeginTable(std::string_view id, std::string_view caption) override;
    void EndTable() override;
    void BeginRow() override;
    void EndRow() override;
    void BeginSummary() override;
    void EndSummary() override;
    void WriteHeader(const std::vector<std::string>& captions) override;
    void WriteCell(std::string_view text) override;
    bool IsHumanReadable() const override { return false; }

    char Separator() const { return Separator_; }

private:
    void AppendQuoted(std::string_view text);

    std::size_t ColumnCount_ = 0;
    std::size_t CellCount_ = 0;
    char Separator_;
    TBOMStreamWriter Writer_;
    std::string QuotedIfContained_;
    std::string Line_; // reused for every piece
};

}
