/*
 * Implements the format-independent cell helpers on top of the virtual WriteCell and
 * WriteTextCell.
 */
#include "reports/ReportWriter.h"

#include "reports/IntegerText.h"

#include <charconv>

namespace corvane {

void TReportWriter::WriteNumber(std::uint64_t value)
{
    char digits[20];
    const auto converted = std::to_chars(digits, digits + sizeof digits, value);
    WriteCell(std::string_view(digits, static_cast<std::size_t>(converted.ptr - digits)));
}

void TReportWriter::WriteValue(std::string_view text, bool textOnly)
{
    // Non-text integer cells are rewritten from the parsed value, so "007" becomes "7" and " 42"
    // becomes "42".
    if (textOnly)
        WriteTextCell(text);
    else if (const auto number = TextToUInt64(text))
        WriteNumber(*number);
    else
        WriteCell(text);
}

}
