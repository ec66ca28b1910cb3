#pragma once
#include "reports/HTMLWriter.h"
#include "reports/ReportWriter.h"

namespace corvane {

// A table as a complete HTML5 page with a fixed style. Title is the page's
// title (the list export passes the list's own caption, which is empty).
class THTMLReportWriter : public TReportWriter {
public:
    explicit THTMLReportWriter(std::ostream& stream, std::string_view title = {});

    void BeginTable(std::string_view id, std::string_view caption) override;
    void EndTable() override;
    void BeginRow() override;
    void EndRow() override;
    void BeginSummary() override;
    void EndSummary() override;
    void WriteHeader(const std::vector<std::string>& captions) override;
    void WriteCell(std::string_view text) override;
    bool IsHumanReadable() const override { return true; }
    void Finish() override;

private:
    THTMLWriter Writer_;
};

}
