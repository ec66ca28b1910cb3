/*
 * Turns the report writer's calls into nested XML elements. BeginTable opens table and records,
 * and each row opens a record whose cells become child elements named from the header captions.
 * BeginSummary closes records and opens summary. All cell text passes through XMLCharacterData,
 * which uses one reused buffer.
 */
#include "reports/XMLReportWriter.h"

#include "reports/ColumnName.h"
#include "reports/XMLText.h"

namespace corvane {

TXMLReportWriter::TXMLReportWriter(std::ostream& stream)
    : Writer_(stream)
{
}

void TXMLReportWriter::WriteText(std::string_view name, std::string_view text)
{
    // XMLCharacterData returns either the input view or a view of Buffer_, so the result must be
    // written before the next cell refills the buffer.
    Writer_.WriteElement(name, XMLCharacterData(text, Buffer_));
}

void TXMLReportWriter::BeginTable(std::string_view id, std::string_view caption)
{
    Writer_.OpenTag("table", IdAttribute(id));
    if (!caption.empty())
        WriteText("caption", caption);
    Writer_.OpenTag("records");
}

void TXMLReportWriter::WriteHeader(const std::vector<std::string>& captions)
{
    ElementNames_.clear();
    for (const std::string& caption : captions)
        ElementNames_.push_back(XMLElementName(ColumnName(caption)));
}

void TXMLReportWriter::BeginRow()
{
    Writer_.OpenTag("record");
}

void TXMLReportWriter::WriteCell(std::string_view text)
{
    // CellIndex_ counts the cells of the current row or summary, and EndRow and EndSummary reset
    // it, so the n-th cell takes the n-th header name.
    WriteText(ElementNames_.at(CellIndex_), text);
    ++CellIndex_;
}

void TXMLReportWriter::EndRow()
{
    Writer_.CloseTag();
    CellIndex_ = 0;
}

void TXMLReportWriter::BeginSummary()
{
    Writer_.CloseTag(); // records
    Writer_.OpenTag("summary");
}

void TXMLReportWriter::EndSummary()
{
    Writer_.CloseTag();
    CellIndex_ = 0;
}

void TXMLReportWriter::EndTable()
{
    Writer_.CloseTag(); // records, or table after a summary
}

void TXMLReportWriter::Finish()
{
    Writer_.CloseAll();
}

}
