/*
 * Formats the table in two passes: the first widens each column to its longest cell across the
 * header and every row, and the second pads each cell to that width and joins the cells.
 */
#include "cli/TextTable.h"

namespace TextTable {

QString format(const QStringList& header, const QList<QStringList>& rows)
{
    QList<qsizetype> widths(header.size(), 0);
    auto measure = [&widths](const QStringList& row) {
        // The header fixes the column count, so cells beyond it are neither measured nor written.
        // A row shorter than the header gets empty cells from value().
        for (qsizetype i = 0; i < row.size() && i < widths.size(); ++i)
            widths[i] = qMax(widths[i], row.at(i).size());
    };
    measure(header);
    for (const QStringList& row : rows)
        measure(row);
    QString text;
    auto write = [&text, &widths](const QStringList& row) {
        QString line;
        for (qsizetype i = 0; i < widths.size(); ++i) {
            const QString cell = row.value(i);
            line += cell.leftJustified(widths.at(i)) + QStringLiteral("  ");
        }
        while (line.endsWith(QLatin1Char(' ')))
            line.chop(1);
        text += line + QLatin1Char('\n');
    };
    write(header);
    for (const QStringList& row : rows)
        write(row);
    return text;
}

} // namespace TextTable
