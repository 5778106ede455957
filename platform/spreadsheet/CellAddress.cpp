/*
 * Converts between column numbers and letters, and between cell positions and A1 addresses;
 * parsing cuts a text into a letter part and a digit part and checks each against the grid.
 */
#include "platform/spreadsheet/CellAddress.h"

namespace platform::sheet {

QString columnLetters(int column) {
    QString letters;
    // Bijective base 26: there is no zero digit, so subtract one before each division.
    while (column > 0) {
        // For 28 the last digit is 27 % 26 = 1, a B, and 27 / 26 = 1 leaves an A to go in front:
        // "AB".
        const int digit = (column - 1) % 26;
        letters.prepend(QChar(u'A' + digit));
        column = (column - 1) / 26;
    }
    return letters;
}

int columnNumber(QStringView letters) {
    // Three letters reach past XFD, and the cap bounds the sum below: ZZZ is 18,278.
    if (letters.isEmpty() || letters.size() > 3)
        return 0;
    int column = 0;
    for (QChar ch : letters) {
        const char16_t c = ch.toUpper().unicode();
        if (c < u'A' || c > u'Z')
            return 0;
        column = column * 26 + (c - u'A' + 1);
    }
    return column <= kMaxColumns ? column : 0;
}

QString cellAddress(int row, int column, bool absolute) {
    const QString dollar = absolute ? QStringLiteral("$") : QString();
    return dollar + columnLetters(column) + dollar + QString::number(row);
}

bool parseCellAddress(QStringView text, int& row, int& column) {
    qsizetype i = 0;
    if (i < text.size() && text[i] == u'$')
        ++i;
    const qsizetype lettersStart = i;
    while (i < text.size() && text[i].isLetter())
        ++i;
    const int col = columnNumber(text.mid(lettersStart, i - lettersStart));
    if (i < text.size() && text[i] == u'$')
        ++i;
    const QStringView digits = text.mid(i);
    // Seven digits are enough for 1,048,576 and keep r below ten million, well within an int.
    if (col == 0 || digits.isEmpty() || digits.size() > 7)
        return false;
    int r = 0;
    for (QChar ch : digits) {
        if (ch < u'0' || ch > u'9')
            return false;
        r = r * 10 + (ch.unicode() - u'0');
    }
    if (r < 1 || r > kMaxRows)
        return false;
    // Both results are written only here, so a rejected text leaves the caller's values as they
    // were.
    row = r;
    column = col;
    return true;
}

QString CellRange::address(bool absolute) const {
    const QString first = cellAddress(firstRow, firstColumn, absolute);
    if (firstRow == lastRow && firstColumn == lastColumn)
        return first;
    return first + u':' + cellAddress(lastRow, lastColumn, absolute);
}

} // namespace platform::sheet
