#pragma once

// What a finished text import tells the user: how many pupils it appended and how many blank
// lines it left out.

#include "csv-exchange/core/CsvImporter.h"

#include <QString>

namespace tavikcsv {

// The blank lines of `text` (lines of characters 0 to 32 only) below the header line, which the
// import appends no pupil for. Reads the text with the same separator and quoting as the import.
int countBlankRecords(const QString& text, const ImportOptions& options);

// "Import beendet: 25 Schülerinnen und Schüler angefügt, 2 leere Zeilen ausgelassen."
QString importSummary(int appended, int blankLines);

} // namespace tavikcsv
