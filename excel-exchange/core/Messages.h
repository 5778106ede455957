#pragma once

#include "platform/spreadsheet/Worksheet.h"

#include <QLocale>
#include <QString>
#include <vector>

namespace tavikexcelimex {

struct TransferResult;

// A count with its noun in the right number: "1 Datensatz", "0 Datensätze", "1.250 Datensätze"
// (the number in the locale's form).
QString countText(int count, const QString& singular, const QString& plural,
                  const QLocale& locale = QLocale());

// The sentence that names the error cells taken as empty, at most `shown` of them, then how many
// more there were: "Zellen mit Fehlerwerten wurden leer übernommen: B7 (#DIV/0!), C9 (#NV)."
// Empty when there are none.
QString errorCellsText(const std::vector<platform::sheet::CellError>& cells, int shown = 10);

// What a transfer did, for the status line and the command line: "3 Datensätze angefügt, 1 leere
// Zeile ausgelassen." (Spalte with records in columns), where it stopped, and the error cells;
// after a transfer that was taken back as a whole, that no record was appended and why.
QString transferSummary(const TransferResult& result, bool recordsInColumns,
                        const QLocale& locale = QLocale());

// The status line of the import dialog between its steps: what the user does next.
QString importNextStep(bool workbookOpen, bool sheetChosen, int pairings);

} // namespace tavikexcelimex
