/*
 * Writes indented markup while keeping a stack of open element names, so CloseTag and CloseAll can
 * write the matching end tags in reverse order. Start tags, one-line elements and end tags are
 * each built in the reused Line_ and written as one whole line. Escaping applies only to element
 * values and ids; attribute text passes through unchanged.
 */
#include "reports/TagStreamWriter.h"

#include <stdexcept>

namespace corvane {

TTagStreamWriter::TTagStreamWriter(std::ostream& stream, const TEncoding& encoding)
    : TStreamWriter(stream, encoding)
{
}

TTagStreamWriter::~TTagStreamWriter()
{
    try {
        CloseAll();
    } catch (...) {
        // The stream keeps its error state for the caller to see.
    }
}

void TTagStreamWriter::StartLine(std::string_view name, std::string_view attributes)
{
    Line_.assign(Tags_.size(), ' ');
    Line_ += '<';
    Line_ += name;
    if (!attributes.empty()) {
        Line_ += ' ';
        Line_ += attributes;
    }
    Line_ += '>';
}

void TTagStreamWriter::WriteTag(std::string_view name, std::string_view attributes, bool isVoid)
{
    StartLine(name, attributes);
    WriteLn(Line_);
    // A void tag is never pushed, so it never gets an end tag and does not deepen the indent.
    if (!isVoid)
        Tags_.emplace_back(name);
}

void TTagStreamWriter::OpenTag(std::string_view name, std::string_view attributes)
{
    WriteTag(name, attributes, false);
}

void TTagStreamWriter::VoidTag(std::string_view name, std::string_view attributes)
{
    WriteTag(name, attributes, true);
}

void TTagStreamWriter::WriteElement(std::string_view name, std::string_view value, std::string_view attributes)
{
    StartLine(name, attributes);
    AppendEscapedMarkup(Line_, value);
    Line_ += "</";
    Line_ += name;
    Line_ += '>';
    WriteLn(Line_);
}

void TTagStreamWriter::CloseTag()
{
    if (Tags_.empty())
        throw std::logic_error("No open element to close");
    // Popped before indenting, so the end tag lines up with its start tag: with html and head
    // open, head closes as " </head>" with one blank.
    std::string name = std::move(Tags_.back());
    Tags_.pop_back();
    Line_.assign(Tags_.size(), ' ');
    Line_ += "</";
    Line_ += name;
    Line_ += '>';
    WriteLn(Line_);
}

void TTagStreamWriter::CloseAll()
{
    while (!Tags_.empty())
        CloseTag();
}

void AppendEscapedMarkup(std::string& out, std::string_view text)
{
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char* entity;
        switch (text[i]) {
        case '"': entity = "&quot;"; break;
        case '&': entity = "&amp;"; break;
        case '\'': entity = "&apos;"; break;
        case '<': entity = "&lt;"; break;
        case '>': entity = "&gt;"; break;
        default: continue;
        }
        // Copies the unchanged run before each special character in one piece; "a<b" gives "a",
        // then "&lt;", then "b" at the end.
        out.append(text.substr(start, i - start));
        out += entity;
        start = i + 1;
    }
    out.append(text.substr(start));
}

std::string EscapeMarkup(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    AppendEscapedMarkup(out, text);
    return out;
}

std::string IdAttribute(std::string_view id)
{
    if (id.empty())
        return {};
    std::string attribute = "id=\"";
    AppendEscapedMarkup(attribute, id);
    attribute += '"';
    return attribute;
}

}
