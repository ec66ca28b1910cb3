#include "reports/ReportWriter.h"

#include <charconv>

namespace corvane {

void TReportWriter::WriteNumber(std::uint64_t value)
{
    char digits[20];
    const auto converted = std::to_chars(digits, digits + sizeof digits, value);
    WriteCell(std::string_view(digits, static_cast<std::size_t>(converted.ptr - digits)));
}

}
