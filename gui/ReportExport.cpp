/*
 * Streams a TReportTable through the writer that the file name chooses: the table is opened, the
 * header is written, then one row for each of RowCount with one cell per header, and finally the
 * table is closed and finished.
 */
#include "gui/ReportExport.h"

#include "reports/ReportWriterFactory.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace corvane {

void ExportReport(const QString& path, const TReportTable& table)
{
    const std::string name = path.toStdString();
    std::ofstream stream(name, std::ios::binary | std::ios::trunc);
    if (!stream.is_open())
        throw std::runtime_error("Cannot create file \"" + name + "\": " + std::strerror(errno));
    {
        auto writer = CreateReportWriter(ReportFormatOfFileName(name), stream, table.HtmlTitle.toStdString());
        writer->BeginTable("export", table.Caption.toStdString());
        std::vector<std::string> headers;
        for (const QString& h : table.Headers)
            headers.push_back(h.toStdString());
        writer->WriteHeader(headers);
        for (int r = 0; r < table.RowCount; ++r) {
            writer->BeginRow();
            // The column count comes from Headers; a column beyond TextOnly's end is not
            // text-only.
            for (int c = 0; c < static_cast<int>(headers.size()); ++c)
                writer->WriteValue(table.Cell(r, c).toStdString(), c < table.TextOnly.size() && table.TextOnly[c]);
            writer->EndRow();
        }
        writer->EndTable();
        writer->Finish();
    }
    stream.flush();
    // The stream's error state stays set once it fails, so this also catches a failure in any
    // earlier write.
    if (!stream)
        throw std::runtime_error("Cannot write file \"" + name + "\"");
}

}
