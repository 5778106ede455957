/*
 * Stores a worksheet's cells sparsely and hands them back as QVariants, singly or by row. Rows are
 * sorted by number, each holding slots sorted by column, and the characters of texts lie in a
 * shared pool. There are two ways in: setCell checks position and text length and honours the text
 * format, while the store methods write directly. The methods that walk the sheet rely on the sort
 * order and on no row being empty, which creating and erasing slots uphold. Error cells are kept
 * apart and join the values in forEachRow.
 */
#include "platform/spreadsheet/Worksheet.h"

#include "platform/core/Error.h"
#include "platform/spreadsheet/CellValue.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <algorithm>
#include <cstring>
#include <vector>

namespace platform::sheet {

namespace {

constexpr int kMaxTextLength = 32767;

enum class CellType : quint32 { Number = 1, Text, Bool, Date, DateTime, Time };

// One cell in 16 bytes: the column, the type and the text length packed into one word, and a
// payload that is the number, the day/millisecond count or the offset of the text in the pool.
struct Slot {
    qint32 column;
    // A text of 5 characters has meta (5 << 4) | 2 = 82; 82 & 0xF gives Text and 82 >> 4 the
    // length. The other types leave the length at 0.
    quint32 meta; // low 4 bits: CellType; the rest: text length
    union {
        double number;
        qint64 integer;
        quint64 offset;
    };
    CellType type() const { return CellType(meta & 0xF); }
    quint32 length() const { return meta >> 4; }
};
static_assert(sizeof(Slot) == 16);

// No row stays without cells: erase() removes a row with its last cell, and usedRange() calls
// front() and back() without asking.
struct Row {
    int row;
    std::vector<Slot> cells; // sorted by column
};

constexpr qint64 kMsecsPerDay = 86400000;

} // namespace

// Texts live in large character blocks instead of one heap allocation each: a 100,000 x 15
// sheet of short texts then needs a few tens of megabytes instead of hundreds.
struct Worksheet::Storage {
    static constexpr quint64 kBlockChars = quint64(1) << 20;

    std::vector<Row> rows; // sorted by row
    std::vector<std::vector<char16_t>> blocks;
    qint64 count = 0;

    // Tables are mostly dense: a row (a cell) is first looked for where it would be without
    // gaps, and searched for only when it is not there.
    const Row* findRow(int row) const {
        if (rows.empty())
            return nullptr;
        // With rows 5, 6, 7, row 7 is looked for at index 2. A row before the first gives a
        // negative difference, which becomes a huge size_t and fails the bounds test, leaving the
        // answer to the binary search.
        const size_t guess = size_t(qint64(row) - rows.front().row);
        if (guess < rows.size() && rows[guess].row == row)
            return &rows[guess];
        auto r =
            std::lower_bound(rows.begin(), rows.end(), row, [](const Row& a, int b) { return a.row < b; });
        return r == rows.end() || r->row != row ? nullptr : &*r;
    }

    const Slot* find(int row, int column) const {
        const Row* r = findRow(row);
        if (!r)
            return nullptr;
        const auto& cells = r->cells;
        if (cells.empty())
            return nullptr;
        const size_t guess = size_t(qint64(column) - cells.front().column);
        if (guess < cells.size() && cells[guess].column == column)
            return &cells[guess];
        auto c = std::lower_bound(cells.begin(), cells.end(), column,
                                  [](const Slot& a, int b) { return a.column < b; });
        return c == cells.end() || c->column != column ? nullptr : &*c;
    }

    // The slot for (row, column), created when missing. Appending in order is the fast path.
    Slot& slot(int row, int column) {
        std::vector<Row>::iterator r;
        if (!rows.empty() && rows.back().row == row)
            r = rows.end() - 1;
        else if (rows.empty() || rows.back().row < row)
            r = rows.insert(rows.end(), Row{row, {}});
        else {
            r = std::lower_bound(rows.begin(), rows.end(), row,
                                 [](const Row& a, int b) { return a.row < b; });
            if (r == rows.end() || r->row != row)
                r = rows.insert(r, Row{row, {}});
        }
        auto& cells = r->cells;
        if (cells.empty() || cells.back().column < column) {
            ++count;
            return cells.emplace_back(Slot{column, 0, {0.0}});
        }
        auto c = std::lower_bound(cells.begin(), cells.end(), column,
                                  [](const Slot& a, int b) { return a.column < b; });
        if (c != cells.end() && c->column == column)
            return *c;
        ++count;
        return *cells.insert(c, Slot{column, 0, {0.0}});
    }

    // The characters of an erased text stay in the pool, where another cell may share them through
    // storeTextRef().
    void erase(int row, int column) {
        auto r =
            std::lower_bound(rows.begin(), rows.end(), row, [](const Row& a, int b) { return a.row < b; });
        if (r == rows.end() || r->row != row)
            return;
        auto c = std::lower_bound(r->cells.begin(), r->cells.end(), column,
                                  [](const Slot& a, int b) { return a.column < b; });
        if (c == r->cells.end() || c->column != column)
            return;
        r->cells.erase(c);
        --count;
        if (r->cells.empty())
            rows.erase(r);
    }

    quint64 addText(QStringView text) {
        const quint64 n = quint64(text.size());
        // A text that does not fit into the rest of the last block starts a new one, so each text
        // lies in one piece and can be viewed without copying.
        if (blocks.empty() || blocks.back().size() + n > kBlockChars)
            blocks.emplace_back().reserve(blocks.empty() ? 4096 : kBlockChars);
        auto& block = blocks.back();
        if (block.capacity() < block.size() + n)
            block.reserve(
                std::min<quint64>(kBlockChars, std::max<quint64>(block.capacity() * 2, block.size() + n)));
        // Block number times block size plus position: a text placed after 10 characters in the
        // second block gets 1,048,576 + 10 = 1,048,586, from which textView() gets back block 1
        // and position 10.
        const quint64 offset = (blocks.size() - 1) * kBlockChars + block.size();
        block.insert(block.end(), reinterpret_cast<const char16_t*>(text.data()),
                     reinterpret_cast<const char16_t*>(text.data()) + n);
        return offset;
    }

    QStringView textView(const Slot& s) const {
        const auto& block = blocks[s.offset / kBlockChars];
        return QStringView(block.data() + s.offset % kBlockChars, qsizetype(s.length()));
    }

    QString text(const Slot& s) const { return textView(s).toString(); }

    QVariant value(const Slot& s) const {
        switch (s.type()) {
        case CellType::Number:
            return s.number;
        case CellType::Text:
            return text(s);
        case CellType::Bool:
            return s.integer != 0;
        case CellType::Date:
            return QDate::fromJulianDay(s.integer);
        case CellType::DateTime:
            // Undoes the packing of storeValue(): days by division, milliseconds of the day by
            // remainder. The result is in local time, as no zone is stored.
            return QDateTime(QDate::fromJulianDay(s.integer / kMsecsPerDay),
                             QTime::fromMSecsSinceStartOfDay(int(s.integer % kMsecsPerDay)));
        case CellType::Time:
            return QTime::fromMSecsSinceStartOfDay(int(s.integer));
        }
        return {};
    }
};

Worksheet::Worksheet(const QString& name, SheetKind kind)
    : m_name(name), m_kind(kind), m_cells(std::make_unique<Storage>()) {}

Worksheet::~Worksheet() = default;

// Called by setCell() alone; the store methods take the position as given.
static void checkCell(int row, int column) {
    if (row < 1 || row > kMaxRows || column < 1 || column > kMaxColumns)
        throw Error(QStringLiteral("Die Zelle (Zeile %1, Spalte %2) liegt außerhalb des Tabellenblatts.")
                        .arg(row)
                        .arg(column),
                    QStringLiteral("row/column outside 1..%1 / 1..%2").arg(kMaxRows).arg(kMaxColumns));
}

QVariant Worksheet::cell(int row, int column) const {
    const Slot* s = m_cells->find(row, column);
    return s ? m_cells->value(*s) : QVariant();
}

bool Worksheet::isBlank(int row, int column) const {
    const Slot* s = m_cells->find(row, column);
    // White space alone is blank here, though such a text fills a slot and counts in cellCount()
    // and usedRange().
    return !s || (s->type() == CellType::Text && m_cells->textView(*s).trimmed().isEmpty());
}

void Worksheet::setCell(int row, int column, const QVariant& value) {
    checkCell(row, column);
    // In a text sheet a value that is not a string is turned into its text and sent through once
    // more; as a QString it then passes this test and meets the length limit. An invalid value is
    // let through so that it still clears the cell.
    if (m_textFormat && value.isValid() && value.typeId() != QMetaType::QString) {
        setCell(row, column, cellText(value));
        return;
    }
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        m_cells->erase(row, column);
        return;
    case QMetaType::QString: {
        const QString text = value.toString();
        if (text.isEmpty()) {
            m_cells->erase(row, column);
            return;
        }
        if (text.size() > kMaxTextLength)
            throw Error(QStringLiteral("Der Text für Zelle %1 ist zu lang: eine Zelle fasst höchstens 32.767 "
                                       "Zeichen, der Text hat %2.")
                            .arg(cellAddress(row, column, false))
                            .arg(text.size()),
                        QStringLiteral("text length %1 > %2").arg(text.size()).arg(kMaxTextLength));
        storeText(row, column, text);
        return;
    }
    case QMetaType::QByteArray:
        setCell(row, column, QString::fromUtf8(value.toByteArray()));
        return;
    default:
        storeValue(row, column, value);
    }
}

void Worksheet::setCellText(int row, int column, const QString& text) {
    if (m_textFormat)
        setCell(row, column, text);
    else
        setCell(row, column, parseTypedText(text));
}

void Worksheet::storeNumber(int row, int column, double value) {
    Slot& s = m_cells->slot(row, column);
    s.meta = quint32(CellType::Number);
    s.number = value;
}

// The returned reference lets the caller put the same text into further cells with storeTextRef()
// without adding its characters again. It is an offset into this sheet's pool and means nothing in
// another sheet.
Worksheet::TextRef Worksheet::storeText(int row, int column, QStringView text) {
    if (text.isEmpty()) {
        m_cells->erase(row, column);
        return {};
    }
    // Checked before the pool is touched, as a longer text would fit into no block. The limit also
    // keeps the length within the 28 bits meta has for it.
    if (quint64(text.size()) > Storage::kBlockChars)
        throw Error(QStringLiteral("Die Zelle %1 enthält einen zu langen Text (%2 Zeichen).")
                        .arg(cellAddress(row, column, false))
                        .arg(text.size()),
                    QStringLiteral("text longer than the storage block"));
    const TextRef ref{m_cells->addText(text), quint32(text.size())};
    storeTextRef(row, column, ref);
    return ref;
}

void Worksheet::storeTextRef(int row, int column, TextRef text) {
    if (text.length == 0) {
        m_cells->erase(row, column);
        return;
    }
    Slot& s = m_cells->slot(row, column);
    s.meta = quint32(CellType::Text) | (text.length << 4);
    s.offset = text.offset;
}

void Worksheet::storeBool(int row, int column, bool value) {
    Slot& s = m_cells->slot(row, column);
    s.meta = quint32(CellType::Bool);
    s.integer = value ? 1 : 0;
}

// Works without the text format, the grid check and the 32,767 limit of setCell(). An invalid
// value, date or time clears the cell; a type with no case here throws.
void Worksheet::storeValue(int row, int column, const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        m_cells->erase(row, column);
        return;
    case QMetaType::QString:
        storeText(row, column, value.toString());
        return;
    case QMetaType::Bool:
        storeBool(row, column, value.toBool());
        return;
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        // Every number becomes a double, so integers beyond 2^53 may be rounded:
        // 9,007,199,254,740,993 is kept as 9,007,199,254,740,992.
        storeNumber(row, column, value.toDouble());
        return;
    case QMetaType::QDate: {
        const QDate d = value.toDate();
        if (!d.isValid()) {
            m_cells->erase(row, column);
            return;
        }
        Slot& s = m_cells->slot(row, column);
        s.meta = quint32(CellType::Date);
        s.integer = d.toJulianDay();
        return;
    }
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        if (!dt.isValid()) {
            m_cells->erase(row, column);
            return;
        }
        Slot& s = m_cells->slot(row, column);
        s.meta = quint32(CellType::DateTime);
        // Noon on 2000-01-01, Julian day 2,451,545, gives 2,451,545 * 86,400,000 + 43,200,000 =
        // 211,813,531,200,000. Date and time are taken as dt shows them, without its time zone.
        s.integer = dt.date().toJulianDay() * kMsecsPerDay + dt.time().msecsSinceStartOfDay();
        return;
    }
    case QMetaType::QTime: {
        const QTime t = value.toTime();
        if (!t.isValid()) {
            m_cells->erase(row, column);
            return;
        }
        Slot& s = m_cells->slot(row, column);
        s.meta = quint32(CellType::Time);
        s.integer = t.msecsSinceStartOfDay();
        return;
    }
    default:
        throw Error(QStringLiteral("Ein Wert vom Typ %1 kann nicht in eine Zelle geschrieben werden.")
                        .arg(QString::fromLatin1(value.typeName())),
                    QStringLiteral("unsupported QVariant type id %1").arg(value.typeId()));
    }
}

bool Worksheet::isEmpty() const {
    return m_cells->count == 0;
}

qint64 Worksheet::cellCount() const {
    return m_cells->count;
}

CellRange Worksheet::usedRange() const {
    const auto& rows = m_cells->rows;
    if (rows.empty())
        return {};
    // The sorted rows give the row bounds at once. The columns start at the opposite extremes for
    // min and max to pull in: cells in columns 2 to 4 of row 3 and column 6 of row 7 give rows 3
    // to 7, columns 2 to 6.
    CellRange range{rows.front().row, kMaxColumns, rows.back().row, 1};
    for (const Row& r : rows) {
        range.firstColumn = std::min(range.firstColumn, int(r.cells.front().column));
        range.lastColumn = std::max(range.lastColumn, int(r.cells.back().column));
    }
    return range;
}

// With `columns` set, returns the columns holding a non-blank cell in rows from..to, otherwise the
// rows holding one in columns from..to. Both bounds are included, and the result ascends without
// duplicates.
std::vector<int> Worksheet::linesWithValues(bool columns, int from, int to) const {
    std::vector<int> lines;
    const auto blank = [&](const Slot& s) {
        return s.type() == CellType::Text && m_cells->textView(s).trimmed().isEmpty();
    };
    for (const Row& r : m_cells->rows) {
        if (columns && (r.row < from || r.row > to))
            continue;
        auto c = r.cells.begin();
        auto end = r.cells.end();
        if (!columns) {
            c = std::lower_bound(r.cells.begin(), r.cells.end(), from,
                                 [](const Slot& a, int b) { return a.column < b; });
            // Searching from c onwards makes a range with from > to empty instead of placing end
            // before c.
            end = std::upper_bound(c, r.cells.end(), to, [](int b, const Slot& a) { return b < a.column; });
        }
        for (; c != end; ++c) {
            if (blank(*c))
                continue;
            lines.push_back(columns ? c->column : r.row);
            if (!columns)
                break;
        }
    }
    // Every row adds its own columns: 1, 3 from one row and 1, 2 from the next are collected as 1,
    // 3, 1, 2 and become 1, 2, 3. Row numbers are entered once each and already in order.
    if (columns) {
        std::sort(lines.begin(), lines.end());
        lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    }
    return lines;
}

// Goes by row, then by column. The visitor must not change this sheet, as that could move the rows
// and slots being walked.
void Worksheet::forEachCell(const std::function<void(int, int, const QVariant&)>& visit) const {
    for (const Row& r : m_cells->rows)
        for (const Slot& s : r.cells)
            visit(r.row, s.column, m_cells->value(s));
}

} // namespace platform::sheet

namespace platform::sheet {

void Worksheet::forEachRow(const RowVisitor& visit) const {
    // The error cells by row (a stable sort keeps the reader's order within a row), merged
    // with the rows of values.
    std::vector<const CellError*> errors;
    errors.reserve(m_errors.size());
    for (const CellError& e : m_errors)
        errors.push_back(&e);
    std::stable_sort(errors.begin(), errors.end(),
                     [](const CellError* a, const CellError* b) { return a->row < b->row; });
    auto nextError = errors.begin();
    auto nextRow = m_cells->rows.begin();
    // Refilled for every row, so a visitor that keeps a row must copy it.
    SheetRow out;
    while (nextRow != m_cells->rows.end() || nextError != errors.end()) {
        // The smaller of the next value row and the next error row. Values in rows 1 and 4 with
        // errors in rows 2 and 4 give visits to 1, 2 and 4, the last with both.
        const int row = nextRow == m_cells->rows.end() ? (*nextError)->row
                        : nextError == errors.end()    ? nextRow->row
                                                       : std::min(nextRow->row, (*nextError)->row);
        out.row = row;
        out.cells.clear();
        out.errors.clear();
        if (nextRow != m_cells->rows.end() && nextRow->row == row) {
            for (const Slot& s : nextRow->cells)
                out.cells.push_back({s.column, m_cells->value(s)});
            ++nextRow;
        }
        for (; nextError != errors.end() && (*nextError)->row == row; ++nextError)
            out.errors.push_back(**nextError);
        if (!visit(out))
            return;
    }
}

} // namespace platform::sheet
