/*
 * Starts an HTML5 page in UTF-8: writes the doctype, then a complete head with charset, escaped
 * title and fixed style, and leaves body and html open for the table markup.
 */
#include "reports/HTMLWriter.h"

namespace corvane {

THTMLWriter::THTMLWriter(std::ostream& stream, std::string_view title)
    : TTagStreamWriter(stream, TEncoding::UTF8())
{
    WriteLn("<!DOCTYPE html>");
    OpenTag("html");
    OpenTag("head");
    VoidTag("meta", "charset=\"UTF-8\"");
    WriteElement("title", title);
    WriteElement("style",
                 "th { background-color: gold; }\r\n"
                 "td { background-color: lightyellow; padding: 10px; }\r\n"
                 ".sum {font-weight: bold; }\r\n"
                 "table { border-spacing: 2px; }");
    CloseTag();
    OpenTag("body");
}

}
