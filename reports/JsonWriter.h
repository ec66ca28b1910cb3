#pragma once
#include "reports/StreamWriter.h"

#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// A small streaming JSON writer in UTF-8: every member and element on a line of
// its own, indented by one blank per open container, items separated by a comma
// and CR LF. Destroying it closes every container still open.
class TJsonWriter : public TStreamWriter {
public:
    explicit TJsonWriter(std::ostream& stream);
    // A destructor cannot report a failing stream; callers that need to know
    // call CloseAll themselves first.
    ~TJsonWriter() override;

    // Starts an object or array, as the member Name, or as an unnamed item when
    // Name is empty.
    void OpenObject(std::string_view name);
    void OpenArray(std::string_view name);
    void Close();
    void CloseAll();
    // The member Name inside an object: an integer text as a JSON number, any
    // other text as a JSON string.
    void WriteValue(std::string_view name, std::string_view value);
    // The member Name inside an object, always as a JSON string.
    void WriteString(std::string_view name, std::string_view value);

    std::size_t Depth() const { return Containers_.size(); }

private:
    struct TContainer {
        bool First;
        bool IsArray;
    };

    void WriteMember(std::string_view name, std::string_view value, bool integerAsNumber);
    void BeginItem();
    void Open(std::string_view name, bool isArray);
    void StartLine();

    std::vector<TContainer> Containers_;
    std::string Line_; // reused for every line
};

// Appends Text as a JSON string: quotes around it, the quote, the backslash and
// control characters escaped, invalid UTF-8 replaced by U+FFFD.
void AppendJsonString(std::string& out, std::string_view text);

}
