#pragma once

// What every spreadsheet harness does with a workbook it could read: it asks for everything a
// caller asks for (names, the default sheet, the used range, every value as text), so that a
// reader that stores something broken shows it here and not only in a later import.

#include "fuzz/FuzzInput.h"
#include "platform/spreadsheet/Workbook.h"

namespace tavikfuzz {

// Small enough that no bounded input can come near libFuzzer's memory limit, large enough for
// every seed.
inline platform::sheet::ReadLimits sheetLimits() {
    platform::sheet::ReadLimits limits;
    limits.maxEntryBytes = 64 * 1024 * 1024;
    limits.maxCells = 1'000'000;
    return limits;
}

inline void walkWorkbook(const platform::sheet::Workbook& book) {
    qint64 characters = book.worksheetNames().join(QString()).size() + book.defaultWorksheetPosition();
    for (int i = 0; i < book.sheetCount(); ++i) {
        const platform::sheet::Worksheet& sheet = book.sheetAt(i);
        const platform::sheet::CellRange range = sheet.usedRange();
        characters += sheet.cell(range.lastRow, range.lastColumn).toString().size();
        sheet.forEachCell([&](int, int, const QVariant& value) { characters += value.toString().size(); });
        for (const platform::sheet::CellError& error : sheet.errorCells())
            characters += error.code.size();
    }
    tavikfuzz::keep(characters);
}

} // namespace tavikfuzz
