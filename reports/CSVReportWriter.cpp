/*
 * Writes report tables as separated-value lines through a byte-order-mark stream writer: a caption
 * line, a header whose captions are always quoted, then rows whose cells are quoted only when
 * needed. Each cell goes to the stream as soon as it arrives, so the header's column count decides
 * which cells get a trailing separator.
 */
#include "reports/CSVReportWriter.h"

#include "reports/RegionalSettings.h"

namespace corvane {

namespace {

const TEncoding& EncodingOf(TCSVSettings::EEncoding encoding)
{
    switch (encoding) {
    case TCSVSettings::EEncoding::UTF8: return TEncoding::UTF8();
    case TCSVSettings::EEncoding::UTF16LE: return TEncoding::Unicode();
    case TCSVSettings::EEncoding::Default: break;
    }
    return TEncoding::Default();
}

}

// Separator_ is declared before Writer_ and QuotedIfContained_, so it is already set when the
// quote set is built from it.
TCSVReportWriter::TCSVReportWriter(std::ostream& stream, const TCSVSettings& settings)
    : Separator_(settings.Separator != '\0' ? settings.Separator : RegionalListSeparator()),
      Writer_(stream, EncodingOf(settings.Encoding)),
      // A cell that holds the separator or a line break is quoted too: unquoted
      // it would split into two cells or two rows.
      QuotedIfContained_{' ', '"', '\r', '\n', Separator_}
{
}

void TCSVReportWriter::BeginTable(std::string_view, std::string_view caption)
{
    // Nothing is written only when the writer is at its start and the caption is empty; otherwise
    // an empty caption gives a blank line that parts this table from earlier output.
    if (!Writer_.AtStart() || !caption.empty())
        Writer_.WriteLn(caption);
}

void TCSVReportWriter::AppendQuoted(std::string_view text)
{
    // Each quote inside is doubled, so he said "hi" becomes "he said ""hi""".
    Line_ += '"';
    for (const char c : text) {
        if (c == '"')
            Line_ += '"';
        Line_ += c;
    }
    Line_ += '"';
}

void TCSVReportWriter::WriteHeader(const std::vector<std::string>& captions)
{
    CellCount_ = 0;
    ColumnCount_ = captions.size();
    Line_.clear();
    for (std::size_t i = 0; i < captions.size(); ++i) {
        if (i > 0)
            Line_ += Separator_;
        AppendQuoted(captions[i]);
    }
    Writer_.WriteLn(Line_);
}

void TCSVReportWriter::BeginRow()
{
    CellCount_ = 0;
}

void TCSVReportWriter::BeginSummary()
{
    CellCount_ = 0;
}

void TCSVReportWriter::WriteCell(std::string_view text)
{
    Line_.clear();
    if (text.find_first_of(QuotedIfContained_) != std::string_view::npos)
        AppendQuoted(text);
    else
        Line_ = text;
    ++CellCount_;
    // With three columns, cells one and two get a separator and the third is left bare before
    // EndRow ends the line.
    if (CellCount_ < ColumnCount_)
        Line_ += Separator_;
    Writer_.Write(Line_);
}

void TCSVReportWriter::EndRow()
{
    Writer_.WriteLine();
}

void TCSVReportWriter::EndSummary()
{
    Writer_.WriteLine();
}

void TCSVReportWriter::EndTable()
{
    Writer_.WriteLine();
}

}
