#include "platform/wordprocessor/MergeDataSource.h"

#include "platform/core/Error.h"

#include <QDir>
#include <QFileInfo>

#include "platform/spreadsheet/Workbook.h"
#include "platform/spreadsheet/Worksheet.h"

namespace platform::word {

MergeTable tableFromRows(const QString& sheetName, const QList<QVariantList>& rows) {
    MergeTable table;
    const QVariantList headingRow = rows.isEmpty() ? QVariantList() : rows.first();
    bool anyHeading = false;
    for (int c = 0; c < headingRow.size(); ++c) {
        const QString heading = headingRow.at(c).toString().trimmed();
        anyHeading = anyHeading || !heading.isEmpty();
        // Columns without a heading get the name data providers give them: F and the column number.
        table.headings << (heading.isEmpty() ? QStringLiteral("F%1").arg(c + 1) : heading);
    }
    if (!anyHeading)
        throw Error(
            QStringLiteral("Die Tabelle „%1“ der Datenquelle hat in Zeile 1 keine Spaltenüberschriften; "
                           "ohne sie lassen sich die Seriendruckfelder nicht zuordnen.")
                .arg(sheetName),
            QStringLiteral("empty heading row"));
    for (qsizetype r = 1; r < rows.size(); ++r) {
        QVariantList row = rows.at(r);
        bool any = false;
        for (const QVariant& v : row)
            any = any || !v.toString().isEmpty();
        // Rows without any value (formatted but empty) are not records.
        if (!any)
            continue;
        while (row.size() < table.headings.size())
            row << QVariant();
        table.rows << row;
    }
    return table;
}

MergeTable readMergeData(const QString& workbookPath, const QString& queryText) {
    parseMergeQuery(queryText);
    const QString shownPath = QDir::toNativeSeparators(workbookPath);
    if (workbookPath.trimmed().isEmpty())
        throw Error(QStringLiteral("Es ist keine Datenquelle angegeben."),
                    QStringLiteral("empty data source path"));
    if (!QFileInfo(workbookPath).isFile())
        throw Error(QStringLiteral("Die Datenquelle „%1“ wurde nicht gefunden.").arg(shownPath),
                    QStringLiteral("missing %1").arg(workbookPath));
    return readMergeData(sheet::Workbook::open(workbookPath), queryText, shownPath);
}

MergeTable readMergeData(const sheet::Workbook& workbook, const QString& queryText,
                         const QString& shownPath) {
    const MergeQuery query = parseMergeQuery(queryText);
    const QStringList names = workbook.worksheetNames();
    QString sheetName = query.sheet;
    if (sheetName.isEmpty()) {
        if (names.isEmpty())
            throw Error(QStringLiteral("Die Datenquelle „%1“ enthält kein Tabellenblatt.").arg(shownPath),
                        QStringLiteral("no worksheet"));
        sheetName = names.first();
    }
    bool found = false;
    for (const QString& name : names)
        found = found || name.compare(sheetName, Qt::CaseInsensitive) == 0;
    if (!found)
        throw Error(
            QStringLiteral("Die Datenquelle „%1“ enthält kein Tabellenblatt „%2“. Vorhandene Blätter: %3")
                .arg(shownPath, sheetName, names.join(QStringLiteral(", "))),
            QStringLiteral("sheet %1 missing").arg(sheetName));
    const sheet::Worksheet& ws = workbook.worksheet(sheetName);
    QList<QVariantList> rows;
    if (!ws.isEmpty()) {
        const sheet::CellRange used = ws.usedRange();
        const int lastRow = used.lastRow;
        const int lastColumn = used.lastColumn;
        for (int r = 1; r <= lastRow; ++r) {
            QVariantList row;
            row.reserve(lastColumn);
            for (int c = 1; c <= lastColumn; ++c)
                row << ws.cell(r, c);
            rows << row;
        }
    }
    MergeTable table = tableFromRows(sheetName, rows);
    sortTable(table, query.orderBy, query.descending);
    return table;
}

} // namespace platform::word
