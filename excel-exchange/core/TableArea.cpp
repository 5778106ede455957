#include "excel-exchange/core/TableArea.h"

#include "platform/spreadsheet/CellValue.h"
#include "platform/spreadsheet/SheetRows.h"
#include "platform/spreadsheet/Worksheet.h"

#include <algorithm>

namespace tavikexcelimex {

namespace sheet = platform::sheet;

int columnFromLetters(const QString& letters) {
    if (letters.isEmpty())
        return 0;
    qint64 number = 0;
    for (const QChar ch : letters) {
        const char16_t u = ch.toUpper().unicode();
        if (u < u'A' || u > u'Z')
            return 0;
        number = number * 26 + (u - u'A' + 1);
        if (number > sheet::kMaxColumns)
            return 0;
    }
    return int(number);
}

TableArea areaFromUsedRange(const QString& address, int lastRow, int lastColumn) {
    TableArea area;
    area.EZeile = lastRow;
    area.ESpalte = lastColumn;
    QString cleaned = address;
    cleaned.remove(u'$');
    const QString topLeft = cleaned.section(u':', 0, 0);
    QString letters;
    QString digits;
    for (const QChar ch : topLeft) {
        if (ch.isLetter())
            letters += ch;
        else if (ch >= u'0' && ch <= u'9')
            digits += ch;
    }
    const int column = columnFromLetters(letters);
    area.ASpalte = column > 0 ? column : 1;
    bool ok = false;
    const int row = digits.toInt(&ok);
    area.AZeile = ok && row > 0 ? row : 1;
    return area;
}

TableArea recognizeArea(const sheet::Worksheet& ws) {
    const sheet::CellRange used = ws.usedRange();
    return areaFromUsedRange(used.address(true), used.lastRow, used.lastColumn);
}

TableArea recognizeArea(const sheet::SheetRows& rows) {
    const sheet::CellRange used = rows.usedRange();
    return areaFromUsedRange(used.address(true), used.lastRow, used.lastColumn);
}

TableArea recognizeExpectedArea(const sheet::SheetRows& rows) {
    const sheet::CellRange used = rows.expectedUsedRange();
    return areaFromUsedRange(used.address(true), used.lastRow, used.lastColumn);
}

TableArea clampToGrid(const TableArea& area) {
    auto clamp = [](int v, int hi) { return std::clamp(v, 1, hi); };
    TableArea a{clamp(area.AZeile, sheet::kMaxRows), clamp(area.ASpalte, sheet::kMaxColumns),
                clamp(area.EZeile, sheet::kMaxRows), clamp(area.ESpalte, sheet::kMaxColumns)};
    // An end before the start stays "no cells" without reaching past the grid.
    if (area.EZeile < area.AZeile)
        a.EZeile = a.AZeile - 1;
    if (area.ESpalte < area.ASpalte)
        a.ESpalte = a.ASpalte - 1;
    return a;
}

QString headingText(const QVariant& value, const QLocale& locale) {
    const QString text = sheet::cellText(value, locale);
    auto blank = [](QChar c) {
        return c.isSpace() || c.unicode() < 0x20 || c.category() == QChar::Other_Control;
    };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && blank(text.at(begin)))
        ++begin;
    while (end > begin && blank(text.at(end - 1)))
        --end;
    // A heading names a field: a longer cell text (a shared text of a million characters in
    // every cell of a hostile sheet) is kept only as far as a heading can go.
    return text.mid(begin, std::min(end - begin, kMaxHeadingChars));
}

QStringList readHeadings(const sheet::Worksheet* ws, const TableArea& requested, const TableLayout& layout,
                         const QLocale& locale) {
    const TableArea area = clampToGrid(requested);
    QStringList headings;
    if (layout.headingsFirst && ws) {
        if (!layout.recordsInColumns) {
            for (int c = area.ASpalte; c <= area.ESpalte; ++c)
                headings << headingText(ws->cell(area.AZeile, c), locale);
        } else {
            for (int r = area.AZeile; r <= area.EZeile; ++r)
                headings << headingText(ws->cell(r, area.ASpalte), locale);
        }
        return headings;
    }
    const int n = layout.recordsInColumns ? area.EZeile - area.AZeile + 1 : area.ESpalte - area.ASpalte + 1;
    for (int i = 1; i <= n; ++i)
        headings << QStringLiteral("Feld%1").arg(i);
    return headings;
}

QStringList readHeadings(const sheet::SheetRows* rows, const TableArea& requested, const TableLayout& layout,
                         const QLocale& locale) {
    if (!layout.headingsFirst || !rows)
        return readHeadings(static_cast<const sheet::Worksheet*>(nullptr), requested, layout, locale);
    const TableArea area = clampToGrid(requested);
    const bool columns = layout.recordsInColumns;
    const int n = columns ? area.EZeile - area.AZeile + 1 : area.ESpalte - area.ASpalte + 1;
    // An empty cell gives an empty entry, which still holds its place.
    QStringList headings;
    for (int i = 0; i < n; ++i)
        headings << QString();
    rows->forEachRow([&](const sheet::SheetRow& row) {
        if (row.row < area.AZeile)
            return true;
        if (row.row > (columns ? area.EZeile : area.AZeile))
            return false;
        for (const sheet::SheetRow::Cell& cell : row.cells) {
            if (columns && cell.column == area.ASpalte)
                headings[row.row - area.AZeile] = headingText(cell.value, locale);
            else if (!columns && cell.column >= area.ASpalte && cell.column <= area.ESpalte)
                headings[cell.column - area.ASpalte] = headingText(cell.value, locale);
        }
        return true;
    });
    return headings;
}

} // namespace tavikexcelimex
