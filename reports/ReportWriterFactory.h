#pragma once
#include "reports/ReportWriter.h"

#include <memory>
#include <ostream>
#include <string_view>

namespace corvane {

enum class EReportFormat { Text, CSV, HTML, XML, JSON };

// The format of a report file by the end of its name, letter case ignored:
// ".htm" HTML, ".csv" CSV, ".xml" XML, ".json" JSON, anything else (".txt"
// included, and ".html") text.
EReportFormat ReportFormatOfFileName(std::string_view fileName);

// A writer of Format on the borrowed Stream. HTMLTitle is the title of an HTML
// page and unused by the other formats.
std::unique_ptr<TReportWriter> CreateReportWriter(EReportFormat format, std::ostream& stream,
                                                  std::string_view htmlTitle = {});

}
