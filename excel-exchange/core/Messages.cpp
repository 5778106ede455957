#include "excel-exchange/core/Messages.h"

#include "excel-exchange/core/Transfer.h"
#include "platform/spreadsheet/CellAddress.h"

#include <QStringList>

namespace tavikexcelimex {

QString countText(int count, const QString& singular, const QString& plural, const QLocale& locale) {
    return locale.toString(count) + u' ' + (count == 1 ? singular : plural);
}

QString errorCellsText(const std::vector<platform::sheet::CellError>& cells, int shown) {
    if (cells.empty())
        return {};
    QStringList named;
    for (size_t i = 0; i < cells.size() && int(i) < shown; ++i)
        named << QStringLiteral("%1 (%2)").arg(
            platform::sheet::cellAddress(cells[i].row, cells[i].column, false), cells[i].code);
    QString list = named.join(QStringLiteral(", "));
    const int more = int(cells.size()) - int(named.size());
    if (more > 0)
        list += QStringLiteral(" und %1 weitere").arg(more);
    return cells.size() == 1
               ? QStringLiteral("Eine Zelle mit Fehlerwert wurde leer übernommen: %1.").arg(list)
               : QStringLiteral("Zellen mit Fehlerwerten wurden leer übernommen: %1.").arg(list);
}

QString transferSummary(const TransferResult& result, bool recordsInColumns, const QLocale& locale) {
    if (result.rolledBack) {
        if (result.failedAt <= 0)
            return QStringLiteral(
                "Kein Datensatz angefügt: Der Import wurde beim Speichern abgebrochen und ganz "
                "zurückgenommen.");
        return QStringLiteral(
                   "Kein Datensatz angefügt: Der Import wurde in %1 angehalten und ganz zurückgenommen.")
            .arg(recordsInColumns
                     ? QStringLiteral("Spalte %1").arg(platform::sheet::columnLetters(result.failedAt))
                     : QStringLiteral("Zeile %1").arg(result.failedAt));
    }
    QString text =
        countText(result.appended, QStringLiteral("Datensatz"), QStringLiteral("Datensätze"), locale) +
        QStringLiteral(" angefügt");
    if (result.leftOut > 0)
        text += QStringLiteral(", ") +
                (recordsInColumns ? countText(result.leftOut, QStringLiteral("leere Spalte"),
                                              QStringLiteral("leere Spalten"), locale)
                                  : countText(result.leftOut, QStringLiteral("leere Zeile"),
                                              QStringLiteral("leere Zeilen"), locale)) +
                QStringLiteral(" ausgelassen");
    if (result.stopped)
        text += recordsInColumns ? QStringLiteral(", dann in Spalte %1 angehalten")
                                       .arg(platform::sheet::columnLetters(result.failedAt))
                                 : QStringLiteral(", dann in Zeile %1 angehalten").arg(result.failedAt);
    text += u'.';
    const QString errors = errorCellsText(result.errorCells);
    if (!errors.isEmpty())
        text += u' ' + errors;
    return text;
}

QString importNextStep(bool workbookOpen, bool sheetChosen, int pairings) {
    if (!workbookOpen)
        return QStringLiteral("Bitte wählen Sie die Excel - Datei mit den Schülerdaten aus.");
    if (!sheetChosen)
        return QStringLiteral("Bitte wählen Sie die Tabelle mit den Daten aus.");
    if (pairings < 1)
        return QStringLiteral("Bitte ordnen Sie den Feldern der Importtabelle Felder der Schülerdatei zu.");
    return QStringLiteral("Mit Start werden die Datensätze an die Schülerdatei angefügt.");
}

} // namespace tavikexcelimex
