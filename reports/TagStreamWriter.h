#pragma once
#include "reports/StreamWriter.h"

#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// Markup with one element per line, indented by one blank per open element.
// Attributes are ready-made attribute text, written exactly as passed.
class TTagStreamWriter : public TStreamWriter {
public:
    TTagStreamWriter(std::ostream& stream, const TEncoding& encoding);
    // Closes every element still open. A destructor cannot report a failing
    // stream, so callers that need to know call CloseAll themselves first.
    ~TTagStreamWriter() override;

    void WriteTag(std::string_view name, std::string_view attributes, bool isVoid);
    void OpenTag(std::string_view name, std::string_view attributes = {});
    // A start tag that never gets an end tag.
    void VoidTag(std::string_view name, std::string_view attributes = {});
    // Start tag, escaped value and end tag on one line; line breaks inside the
    // value are written as they are.
    void WriteElement(std::string_view name, std::string_view value, std::string_view attributes = {});
    void CloseTag();
    void CloseAll();

    std::size_t Depth() const { return Tags_.size(); }

private:
    void StartLine(std::string_view name, std::string_view attributes);

    std::vector<std::string> Tags_;
    std::string Line_; // reused for every line
};

// Escapes the five markup characters " & ' < > as entities; nothing else changes.
std::string EscapeMarkup(std::string_view text);
void AppendEscapedMarkup(std::string& out, std::string_view text);

// The attribute text id="Id" (Id escaped); empty for an empty Id.
std::string IdAttribute(std::string_view id);

}
