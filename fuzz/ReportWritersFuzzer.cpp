// Cell and caption texts come from the network (names, titles, vendors): every
// writer must take any bytes, and the strict formats must stay well-formed.
#include "reports/ColumnName.h"
#include "reports/IntegerText.h"
#include "reports/JsonWriter.h"
#include "reports/ReportWriterFactory.h"
#include "reports/Utf8Text.h"
#include "reports/XMLText.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

using namespace corvane;

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

bool IsValidUtf8(std::string_view text)
{
    for (std::size_t pos = 0; pos < text.size();) {
        if (!utf8::Next(text, pos).Valid)
            return false;
    }
    return true;
}

void CheckIntegerText(std::string_view text)
{
    const auto u = TextToUInt64(text);
    const auto s = TextToInt64(text);
    if (u && *u <= static_cast<std::uint64_t>(INT64_MAX))
        Check(s && static_cast<std::uint64_t>(*s) == *u);
    if (s && *s >= 0 && text.find('-') == std::string_view::npos)
        Check(u && *u == static_cast<std::uint64_t>(*s));
    if (u || s)
        Check(text.size() < 256);
}

void CheckXMLText(std::string_view text)
{
    std::string buffer;
    const std::string_view data = XMLCharacterData(text, buffer);
    Check(IsValidUtf8(data));
    for (const char c : data) {
        const auto b = static_cast<unsigned char>(c);
        Check(b >= 0x20 || b == '\t' || b == '\r' || b == '\n');
    }
    const std::string name = XMLElementName(ColumnName(text));
    Check(!name.empty() && IsValidUtf8(name));
    Check(name.find_first_of(" '\"<>&:/()") == std::string::npos);

    std::string json;
    AppendJsonString(json, text);
    Check(IsValidUtf8(json));
    for (const char c : json)
        Check(static_cast<unsigned char>(c) >= 0x20);
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Texts separated by NUL: the first is the caption, the next three the
    // column captions, the rest the cells, three per row.
    std::vector<std::string> texts(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            texts.emplace_back();
        else
            texts.back() += static_cast<char>(data[i]);
    }
    for (const std::string& text : texts) {
        CheckIntegerText(text);
        CheckXMLText(text);
    }
    while (texts.size() < 4)
        texts.emplace_back();

    for (const EReportFormat format :
         {EReportFormat::Text, EReportFormat::CSV, EReportFormat::HTML, EReportFormat::XML, EReportFormat::JSON}) {
        std::ostringstream stream;
        const auto writer = CreateReportWriter(format, stream, texts[0]);
        writer->BeginTable("export", texts[0]);
        writer->WriteHeader({texts[1], texts[2], texts[3]});
        std::size_t next = 4;
        while (next + 3 <= texts.size()) {
            writer->BeginRow();
            // The first column is declared text, as the lists declare their MAC column.
            for (int c = 0; c < 3; ++c, ++next)
                writer->WriteValue(texts[next], c == 0);
            writer->EndRow();
        }
        writer->EndTable();
        writer->Finish();
        if (format == EReportFormat::XML || format == EReportFormat::JSON)
            Check(IsValidUtf8(stream.str()));
    }
    return 0;
}
