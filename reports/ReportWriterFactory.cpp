/*
 * Chooses a report format from a file name and builds the matching writer on the caller's stream.
 * Endings are compared without regard to ASCII letter case. The writer is returned as a unique_ptr
 * to the TReportWriter base, so callers drive every format alike.
 */
#include "reports/ReportWriterFactory.h"

#include "reports/CSVReportWriter.h"
#include "reports/HTMLReportWriter.h"
#include "reports/JSONReportWriter.h"
#include "reports/TextReportWriter.h"
#include "reports/XMLReportWriter.h"

#include <algorithm>
#include <cctype>

namespace corvane {

namespace {

bool EndsWithIgnoringCase(std::string_view text, std::string_view ending)
{
    if (text.size() < ending.size())
        return false;
    return std::equal(ending.begin(), ending.end(), text.end() - static_cast<std::ptrdiff_t>(ending.size()),
                      [](char a, char b) {
                          // Casting to unsigned char keeps std::tolower defined for bytes above
                          // 0x7F, which are negative as plain char on most platforms.
                          return std::tolower(static_cast<unsigned char>(a)) ==
                                 std::tolower(static_cast<unsigned char>(b));
                      });
}

}

EReportFormat ReportFormatOfFileName(std::string_view fileName)
{
    struct TEnding {
        std::string_view Ending;
        EReportFormat Format;
    };
    static constexpr TEnding endings[] = {
        {".htm", EReportFormat::HTML},
        {".csv", EReportFormat::CSV},
        {".xml", EReportFormat::XML},
        {".json", EReportFormat::JSON},
    };
    // No ending is a suffix of another, so the order of the table does not change the result;
    // "Report.JSON" gives JSON.
    for (const TEnding& e : endings) {
        if (EndsWithIgnoringCase(fileName, e.Ending))
            return e.Format;
    }
    return EReportFormat::Text;
}

std::unique_ptr<TReportWriter> CreateReportWriter(EReportFormat format, std::ostream& stream,
                                                  std::string_view htmlTitle)
{
    switch (format) {
    case EReportFormat::CSV: return std::make_unique<TCSVReportWriter>(stream);
    case EReportFormat::HTML: return std::make_unique<THTMLReportWriter>(stream, htmlTitle);
    case EReportFormat::XML: return std::make_unique<TXMLReportWriter>(stream);
    case EReportFormat::JSON: return std::make_unique<TJSONReportWriter>(stream);
    // Text, and any value outside the enumerators, falls through to the text writer.
    case EReportFormat::Text: break;
    }
    return std::make_unique<TTextReportWriter>(stream);
}

}
