/*
 * Maps the report calls onto a JSON writer. The constructor opens the root object and its "tables"
 * array; each table becomes an object with a "records" array of row objects, and the header
 * captions only supply member names. CellIndex_ walks those names within a row and is reset when a
 * row or summary ends.
 */
#include "reports/JSONReportWriter.h"

#include "reports/ColumnName.h"

namespace corvane {

TJSONReportWriter::TJSONReportWriter(std::ostream& stream)
    : Writer_(stream)
{
    Writer_.OpenObject({});
    Writer_.OpenArray("tables");
}

void TJSONReportWriter::BeginTable(std::string_view id, std::string_view caption)
{
    Writer_.OpenObject({});
    if (!id.empty())
        Writer_.WriteValue("id", id);
    if (!caption.empty())
        Writer_.WriteValue("caption", caption);
    Writer_.OpenArray("records");
}

void TJSONReportWriter::WriteHeader(const std::vector<std::string>& captions)
{
    ElementNames_.clear();
    for (const std::string& caption : captions)
        ElementNames_.push_back(ColumnName(caption));
}

void TJSONReportWriter::BeginRow()
{
    Writer_.OpenObject({});
}

void TJSONReportWriter::WriteCell(std::string_view text)
{
    Writer_.WriteValue(ElementNames_.at(CellIndex_), text);
    ++CellIndex_;
}

void TJSONReportWriter::WriteTextCell(std::string_view text)
{
    Writer_.WriteString(ElementNames_.at(CellIndex_), text);
    ++CellIndex_;
}

void TJSONReportWriter::EndRow()
{
    Writer_.Close();
    CellIndex_ = 0;
}

// The summary is a member of the table object, so the records array is closed first.
void TJSONReportWriter::BeginSummary()
{
    Writer_.Close(); // records
    Writer_.OpenObject("summary");
}

void TJSONReportWriter::EndSummary()
{
    Writer_.Close();
    CellIndex_ = 0;
}

void TJSONReportWriter::EndTable()
{
    Writer_.Close();
    Writer_.Close();
}

void TJSONReportWriter::Finish()
{
    Writer_.CloseAll();
}

}
