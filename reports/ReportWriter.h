#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// One tabular report in some file format, driven without knowing the format:
//   BeginTable(id, caption); WriteHeader(captions);
//   per row: BeginRow, one WriteCell, WriteTextCell or WriteNumber per column, EndRow;
//   optionally one summary row: BeginSummary, its cells, EndSummary;
//   EndTable; Finish; then destroy the writer, then close the stream.
// Every writer borrows its stream: the caller owns it and keeps it open until
// the writer is gone. The caller keeps the calls balanced and writes one cell
// per declared column in every row.
class TReportWriter {
public:
    virtual ~TReportWriter() = default;
    TReportWriter(const TReportWriter&) = delete;
    TReportWriter& operator=(const TReportWriter&) = delete;

    // Id identifies the table in the formats that keep one; Caption is its title.
    virtual void BeginTable(std::string_view id, std::string_view caption) = 0;
    virtual void EndTable() = 0;
    virtual void BeginRow() = 0;
    virtual void EndRow() = 0;
    // A summary row is set apart from the data rows; it follows them.
    virtual void BeginSummary() = 0;
    virtual void EndSummary() = 0;
    virtual void WriteHeader(const std::vector<std::string>& captions) = 0;
    virtual void WriteCell(std::string_view text) = 0;
    // A cell that is text whatever it looks like: no format turns it into a
    // number (a MAC address of twelve digits keeps its leading zeros). Only
    // formats that write integer cells as numbers need their own.
    virtual void WriteTextCell(std::string_view text) { WriteCell(text); }
    virtual bool IsHumanReadable() const = 0;

    // Completes the document (the markup and JSON formats close what is still
    // open). The destructor does the same but cannot report a failing stream,
    // so a caller that wants to see stream errors calls this first.
    virtual void Finish() {}

    // The decimal text of Value as a cell.
    void WriteNumber(std::uint64_t value);
    // A cell of a column that the caller declared text (TextOnly) through
    // WriteTextCell; any other cell whose whole text is an unsigned integer
    // through WriteNumber, the rest through WriteCell. The list export's rule.
    void WriteValue(std::string_view text, bool textOnly);

protected:
    TReportWriter() = default;
};

}
