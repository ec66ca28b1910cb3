#pragma once
#include <QString>
#include <QStringList>

#include <functional>

namespace corvane {

// One table as the list export hands it to the report writers.
struct TReportTable {
    QString Caption;
    QStringList Headers;
    int RowCount = 0;
    // Cell (row, column): fills the text; returns true with `number` set when
    // the cell is written as a number.
    std::function<bool(int row, int column, QString& text, quint64& number)> Cell;
};

// Writes the table to a new file (an existing one is truncated), with the
// writer chosen by the name's ending, case ignored: ".htm" HTML, ".csv" CSV,
// ".xml" XML, ".json" JSON, anything else text. Throws when it cannot write.
void ExportReport(const QString& path, const TReportTable& table);

}
