#include "gui/ReportExport.h"

#include <stdexcept>

namespace corvane {

// SEAM: the report writers of reports/ have not reached this branch yet.
void ExportReport(const QString& path, const TReportTable& table)
{
    (void)path;
    (void)table;
    throw std::runtime_error("Report writers are not available in this build");
}

}
