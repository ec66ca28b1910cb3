/*
 * Maps each report call onto a nesting tag writer: tables, rows and the summary row open elements
 * that the matching End call closes with CloseTag, header captions become th cells and data cells
 * become td. Finish closes whatever is still open, so it comes last.
 */
#include "reports/HTMLReportWriter.h"

namespace corvane {

THTMLReportWriter::THTMLReportWriter(std::ostream& stream, std::string_view title)
    : Writer_(stream, title)
{
}

void THTMLReportWriter::BeginTable(std::string_view id, std::string_view caption)
{
    Writer_.OpenTag("table", IdAttribute(id));
    if (!caption.empty())
        Writer_.WriteElement("caption", caption);
}

void THTMLReportWriter::WriteHeader(const std::vector<std::string>& captions)
{
    Writer_.OpenTag("tr");
    for (const std::string& caption : captions)
        Writer_.WriteElement("th", caption);
    Writer_.CloseTag();
}

void THTMLReportWriter::BeginRow()
{
    Writer_.OpenTag("tr");
}

void THTMLReportWriter::WriteCell(std::string_view text)
{
    Writer_.WriteElement("td", text);
}

void THTMLReportWriter::EndRow()
{
    Writer_.CloseTag();
}

void THTMLReportWriter::BeginSummary()
{
    // The summary row is told apart from data rows by the sum class.
    Writer_.OpenTag("tr", "class=\"sum\"");
}

void THTMLReportWriter::EndSummary()
{
    Writer_.CloseTag();
}

void THTMLReportWriter::EndTable()
{
    Writer_.CloseTag();
}

void THTMLReportWriter::Finish()
{
    Writer_.CloseAll();
}

}
