/*
 * Lays out a table as right-aligned text columns. The header and every row are stored column by
 * column in Columns_, with CellIndex_ choosing the column. Only the caption is written before
 * EndTable, which measures each column, writes all lines and clears the columns for the next
 * table. A summary row is stored and printed like any other row.
 */
#include "reports/TextReportWriter.h"

#include "reports/Utf8Text.h"

#include <algorithm>
#include <stdexcept>

namespace corvane {

TTextReportWriter::TTextReportWriter(std::ostream& stream)
    : Writer_(stream, TEncoding::UTF8())
{
}

void TTextReportWriter::BeginTable(std::string_view, std::string_view caption)
{
    // After the byte-order mark the caption line is always written, so that
    // the header stands on the same line whether or not there is a caption.
    if (!Writer_.AtStart() || !caption.empty())
        Writer_.WriteLn(caption);
}

void TTextReportWriter::WriteHeader(const std::vector<std::string>& captions)
{
    for (const std::string& caption : captions)
        Columns_.push_back({caption});
}

void TTextReportWriter::BeginRow()
{
    CellIndex_ = 0;
}

void TTextReportWriter::EndRow() {}

void TTextReportWriter::BeginSummary()
{
    CellIndex_ = 0;
}

void TTextReportWriter::EndSummary() {}

void TTextReportWriter::WriteCell(std::string_view text)
{
    // Without a prior WriteHeader there are no columns, so at throws.
    Columns_.at(CellIndex_).emplace_back(text);
    ++CellIndex_;
}

void TTextReportWriter::EndTable()
{
    std::vector<std::size_t> widths;
    std::size_t lineCount = 0;
    for (const auto& column : Columns_) {
        std::size_t width = 0;
        for (const std::string& entry : column)
            width = std::max(width, utf8::Length(entry));
        widths.push_back(width);
        lineCount = std::max(lineCount, column.size());
    }
    // A column short of entries is a caller's fault; find it before writing.
    for (const auto& column : Columns_) {
        if (column.size() != lineCount)
            throw std::out_of_range("report column has fewer cells than another");
    }

    std::string line;
    for (std::size_t i = 0; i < lineCount; ++i) {
        line.clear();
        for (std::size_t c = 0; c < Columns_.size(); ++c) {
            const std::string& entry = Columns_[c][i];
            // Columns after the first get one extra blank as a separator; with widths 3 and 5,
            // cells "ab" and "xyz" give " ab" followed by "   xyz".
            const std::size_t width = widths[c] + (c > 0 ? 1 : 0);
            line.append(width - utf8::Length(entry), ' ');
            line += entry;
        }
        Writer_.WriteLn(line);
        // The first stored entry of each column is its caption, so the rule of "=" follows the
        // header line.
        if (i == 0) {
            line.clear();
            for (std::size_t c = 0; c < Columns_.size(); ++c) {
                if (c > 0)
                    line += ' ';
                line.append(widths[c], '=');
            }
            Writer_.WriteLn(line);
        }
    }
    Columns_.clear();
}

}
