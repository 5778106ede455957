/*
 * Counts the records that CsvRecordReader returns without fields and words the German closing
 * message from such a count and the number of pupils appended.
 */
#include "csv-exchange/core/ImportSummary.h"

#include "csv-exchange/core/CsvRecordReader.h"

namespace tavikcsv {

int countBlankRecords(const QString& text, const ImportOptions& options) {
    CsvRecordReader reader(text, importSeparator(options));
    CsvRecord record;
    // The first record is consumed as the header, so it is not counted even when it has no fields.
    if (options.fieldNamesFirst)
        reader.next(record);
    int blank = 0;
    while (reader.next(record))
        if (record.fields.isEmpty())
            ++blank;
    return blank;
}

QString importSummary(int appended, int blankLines) {
    QString text = QStringLiteral("Import beendet: %1 %2 angefügt")
                       .arg(appended)
                       .arg(appended == 1 ? QStringLiteral("Schülerin oder Schüler")
                                          : QStringLiteral("Schülerinnen und Schüler"));
    // With 1 appended and no blank lines the text stays "Import beendet: 1 Schülerin oder Schüler
    // angefügt."
    if (blankLines > 0)
        text += QStringLiteral(", %1 %2 ausgelassen")
                    .arg(blankLines)
                    .arg(blankLines == 1 ? QStringLiteral("leere Zeile") : QStringLiteral("leere Zeilen"));
    return text + u'.';
}

} // namespace tavikcsv
