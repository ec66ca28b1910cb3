#pragma once
#include <QString>
#include <QStringList>

#include <functional>

namespace corvane {

// One table as the list export hands it to the report writers.
struct TReportTable {
    // The table's caption (the window's), and the title of an HTML page.
    QString Caption;
    QString HtmlTitle;
    QStringList Headers;
    // Columns whose cells are never numbers, by index into Headers (none when
    // shorter): MAC addresses of twelve digits keep their leading zeros.
    QList<bool> TextOnly;
    int RowCount = 0;
    // The text of cell (row, column).
    std::function<QString(int row, int column)> Cell;
};

// Writes the table to a new file (an existing one is truncated) with the
// writer the name's ending chooses (".htm" HTML, ".csv" CSV, ".xml" XML,
// ".json" JSON, anything else text). A cell whose whole text is an unsigned
// decimal number is written as a number, unless its column is text-only. Throws when the file cannot be
// created or written; what was written stays.
void ExportReport(const QString& path, const TReportTable& table);

}
