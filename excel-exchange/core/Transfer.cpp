#include "excel-exchange/core/Transfer.h"

#include "addon-base/PupilValues.h"
#include "excel-exchange/core/Pairing.h"
#include "excel-exchange/core/ProviderErrors.h"
#include "platform/core/Error.h"
#include "platform/core/Strings.h"
#include "platform/data/Connection.h"
#include "platform/data/DataSet.h"
#include "platform/data/PostgresDiagnostics.h"
#include "platform/data/RecordSink.h"
#include "platform/data/Table.h"
#include "platform/spreadsheet/CellAddress.h"
#include "platform/spreadsheet/CellValue.h"
#include "platform/spreadsheet/SheetRows.h"
#include "platform/spreadsheet/Worksheet.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace tavikexcelimex {

namespace {

struct Target {
    int offset; // j: the column (rows) or row (columns) within the area
    QString heading;
    QString field;
    bool gender = false; // stored in its one form ("W", "M", "D")
};

// Tells the rows (or columns) of the area that hold no value at all. Only the part of the area
// that overlaps the sheet's used range is looked at, so a typed area of a million rows costs
// nothing beyond the cells that exist.
class EmptyRecords {
public:
    EmptyRecords(const platform::sheet::Worksheet& sheet, const TableArea& area, bool columns) {
        const platform::sheet::CellRange used = sheet.usedRange();
        // The cells across a record: columns (records in rows) or rows (records in columns).
        const int from =
            columns ? std::max(area.AZeile, used.firstRow) : std::max(area.ASpalte, used.firstColumn);
        const int to =
            columns ? std::min(area.EZeile, used.lastRow) : std::min(area.ESpalte, used.lastColumn);
        // One pass over the cells that exist, not a probe of every cell of the area.
        if (from <= to)
            m_filled = sheet.linesWithValues(columns, from, to);
    }
    bool isEmpty(int line) const { return !std::binary_search(m_filled.begin(), m_filled.end(), line); }

private:
    std::vector<int> m_filled; // ascending
};

// Whether a fast sink can store the paired fields: every one exists, is not filled by the store
// (auto-increment) and has no column default (the dataset leaves an empty cell's field out, so
// the default applies; a fast sink would store null).
bool fastPathSuits(platform::data::DataSet& table, const std::vector<Target>& targets) {
    auto* stored = dynamic_cast<platform::data::Table*>(&table);
    if (!stored || targets.empty())
        return false;
    return std::all_of(targets.begin(), targets.end(), [stored](const Target& t) {
        const platform::data::Field* field = stored->findField(t.field);
        return field && field->type() != platform::data::FieldType::AutoInc &&
               !stored->hasDefault(field->index());
    });
}

bool onServer(platform::data::DataSet& table) {
    auto* stored = dynamic_cast<platform::data::Table*>(&table);
    return stored && stored->connection().backend() == platform::data::Backend::Postgres;
}

// The line that tells the user of a class on a server that the failure left nothing behind.
QString nothingStoredText() {
    return QStringLiteral("Es wurde kein Datensatz übernommen.");
}

QString placeText(bool recordsInColumns, int line) {
    return recordsInColumns ? QStringLiteral("Spalte %1").arg(platform::sheet::columnLetters(line))
                            : QStringLiteral("Zeile %1").arg(line);
}

// The records of one transfer, from any source: the paired fields, the record sink, its
// transaction and the messages. The source hands over each record as its line and a lookup of
// its cells, or a run of lines without values; finish() ends the transfer.
//
// The sink holds the rows in one transaction (2,000 single inserts take seconds, in one
// transaction a fraction of that). In a database file it is committed on every way out, also
// after a failed row, so the rows stored before the failure stay stored. On a server the
// transfer is all or nothing: a failed row takes back every row before it (COPY cannot keep part
// of its rows, and a statement the server refused leaves nothing the transaction could still
// commit).
class RecordWriter {
public:
    using CellAt = std::function<QVariant(int row, int column)>;

    RecordWriter(platform::data::DataSet& table, platform::data::Connection* connection,
                 const TableArea& area, const TableLayout& layout, const PairingState& pairing,
                 const ProgressFn& progress, const QLocale& locale, TransferWriting writing)
        : m_table(table), m_area(area), m_columns(layout.recordsInColumns),
          m_first((m_columns ? area.ASpalte : area.AZeile) + (layout.headingsFirst ? 1 : 0)),
          m_last(m_columns ? area.ESpalte : area.EZeile), m_progress(progress), m_locale(locale),
          m_allOrNothing(onServer(table)) {
        const int extent = m_columns ? area.EZeile - area.AZeile : area.ESpalte - area.ASpalte;
        for (int j = 0; j <= extent && j < pairing.headingCount(); ++j) {
            const QString field = pairing.pairedField(j);
            if (pairing.isPaired(j) && field.compare(PairingState::keyField(), Qt::CaseInsensitive) != 0)
                m_targets.push_back({j, pairing.heading(j), field, tavik::isGenderField(field)});
        }
        // On a server the transfer runs in a transaction of the table's own connection when none
        // is given, so that it stays all or nothing.
        if (m_allOrNothing && !connection)
            connection = &static_cast<platform::data::Table&>(table).connection();
        m_connection = connection;
        // The sink first: a transfer that cannot begin (the server went away, someone else's
        // lock) leaves the views following the table.
        openSink(writing);
        // The table's views are frozen for the transfer and update once at the end.
        table.disableControls();
        m_frozen = true;
    }

    ~RecordWriter() {
        // A transfer left by an exception ends as a failed row does.
        if (m_sink && !m_ended) {
            try {
                if (m_allOrNothing)
                    m_sink->rollback();
                else
                    m_sink->commit();
            } catch (const std::exception&) {
            }
        }
        m_sink.reset();
        if (m_frozen)
            m_table.enableControls();
    }

    // Takes back every row stored so far (the area they were read for was not the sheet's).
    void abandon() {
        m_ended = true;
        m_sink->rollback();
    }

    int first() const { return m_first; }
    int last() const { return m_last; }
    bool stopped() const { return m_result.stopped; }
    // Whether a cell at `offset` across the record (column or row within the area) is paired.
    bool isPaired(int offset) const {
        return std::any_of(m_targets.begin(), m_targets.end(),
                           [offset](const Target& t) { return t.offset == offset; });
    }

    // `count` lines up to `line` hold no value: nothing is appended for them.
    void leftOut(int count, int line) {
        if (count <= 0)
            return; // an area without lines, or no gap before a row
        m_result.leftOut += count;
        if (m_progress)
            m_progress(line - m_first + 1, total());
    }

    // Stores the record of `line`; false when it failed and the transfer stops (the sink drops
    // the partly filled record).
    bool store(int line, const CellAt& cellAt) {
        if (m_connection)
            m_connection->clearErrors();
        m_current = nullptr;
        try {
            storeRecord(line, cellAt);
            ++m_result.appended;
        } catch (const std::exception& e) {
            m_result.stopped = true;
            m_result.failedAt = line;
            m_result.message = failure(e, QStringLiteral("in ") + placeText(m_columns, line));
            return false;
        }
        if (m_progress)
            m_progress(line - m_first + 1, total());
        return true;
    }

    // Ends the transfer: the stream finished, the transaction committed (or on a server rolled
    // back after a failure), the table refreshed and on its first record.
    TransferResult finish() {
        if (!m_result.stopped)
            finishStream();
        m_ended = true;
        const bool committed = !(m_result.stopped && m_allOrNothing) && commit();
        if (!committed)
            takeBackAll();
        // The sink lets the table read the records it stored itself; a server's class reads
        // them again in any case.
        if (auto* stored = dynamic_cast<platform::data::Table*>(&m_table);
            stored && m_allOrNothing && !(committed && m_sink->bypassesDataSet()))
            stored->refresh();
        m_table.first();
        return m_result;
    }

private:
    int total() const { return std::max(0, m_last - m_first + 1); }

    // The sink of the paired fields that exist. A field that does not is named in the message of
    // the first row with a value for it.
    void openSink(TransferWriting writing) {
        const bool fast = writing == TransferWriting::Fastest && fastPathSuits(m_table, m_targets);
        QStringList names;
        for (const Target& t : m_targets) {
            const platform::data::Field* field = m_table.findField(t.field);
            m_sinkColumns.push_back(field ? int(names.size()) : -1);
            if (field)
                names << field->name();
        }
        m_sink = platform::data::openRecordSink(
            m_table, names, QLocale(), fast ? TransferWriting::Fastest : TransferWriting::DataSetOnly,
            m_connection);
        m_fast = m_sink->bypassesDataSet();
    }

    // Every paired field set from its cell, then the record stored; throws what refused it.
    void storeRecord(int line, const CellAt& cellAt) {
        for (size_t k = 0; k < m_targets.size(); ++k) {
            m_current = &m_targets[k];
            locate(*m_current, line);
            m_currentText = platform::sheet::cellText(cellAt(m_currentRow, m_currentColumn), m_locale);
            // Through the dataset an empty cell leaves its field out, so that a column default
            // applies; a fast sink's fields have none, and an empty cell sets null.
            if (m_currentText.isEmpty() && !m_fast)
                continue;
            if (m_sinkColumns[k] < 0)
                throw platform::Error(QStringLiteral("Das Feld \"%1\" gibt es in der Schülertabelle nicht.")
                                          .arg(m_current->field));
            m_sink->setText(m_sinkColumns[k], storedText(*m_current));
        }
        m_current = nullptr;
        m_sink->insert();
    }

    // The end of the stream: a server checks its own rules (unique keys, checks) when the copy
    // ends.
    void finishStream() {
        if (m_connection)
            m_connection->clearErrors();
        m_current = nullptr;
        try {
            m_sink->finish();
        } catch (const std::exception& e) {
            m_result.stopped = true;
            m_result.message = failure(e, QStringLiteral("beim Speichern"));
        }
    }

    // Commits the records stored; false when a server refused the commit (in a file the
    // failure is thrown, after what is left of the transaction was rolled back).
    bool commit() {
        try {
            m_sink->commit();
            return true;
        } catch (const std::exception& e) {
            m_sink->rollback();
            if (!m_allOrNothing)
                throw;
            m_result.stopped = true;
            m_result.message = failure(e, QStringLiteral("beim Speichern"));
            return false;
        }
    }

    // A server's transfer that failed: every row is taken back, and the message says so.
    void takeBackAll() {
        m_sink->rollback();
        m_result.rolledBack = true;
        m_result.appended = 0;
        m_result.message += QStringLiteral("\r\n") + nothingStoredText();
    }

    // The sheet cell of a target in the record of `line`.
    void locate(const Target& t, int line) {
        m_currentRow = m_columns ? m_area.AZeile + t.offset : line;
        m_currentColumn = m_columns ? line : m_area.ASpalte + t.offset;
    }

    // The text a field stores for its cell's text (the gender in its one form); throws
    // platform::Error naming the value when the cell holds none the field can mean.
    QString storedText(const Target& t) const {
        return t.gender ? tavik::storedGender(m_currentText) : m_currentText;
    }

    // What went wrong, in German: this row's provider error, else the field that refused its
    // cell, else the reason the record could not be stored.
    QString failure(const std::exception& e, const QString& where) const {
        QString reason;
        if (const auto* pe = dynamic_cast<const platform::Error*>(&e))
            reason = pe->message();
        else
            reason = QString::fromLocal8Bit(e.what());
        if (m_connection && !m_connection->errors().isEmpty()) {
            // A cause outside the record (the connection broke, a lock held by someone else) is
            // named in German; the server's own text stays in the provider error list.
            const platform::data::ProviderError& latest = m_connection->errors().constLast();
            const QString cause = m_connection->backend() == platform::data::Backend::Postgres
                                      ? platform::data::postgresCause(latest.sqlState)
                                      : QString();
            if (!cause.isEmpty())
                return QStringLiteral("Der Import wurde %1 angehalten: %2").arg(where, cause);
            return QStringLiteral("Der Import wurde %1 angehalten.\r\n").arg(where) +
                   providerErrorText(latest);
        }
        if (m_current)
            return QStringLiteral("Der Import wurde %1 angehalten: Die Zelle %2 unter der Überschrift \"%3\" "
                                  "gehört zum Feld \"%4\", das den Wert \"%5\" nicht aufnehmen kann.\r\n%6")
                .arg(where, platform::sheet::cellAddress(m_currentRow, m_currentColumn, false),
                     m_current->heading, m_current->field, platform::shownValue(m_currentText), reason);
        return QStringLiteral(
                   "Der Import wurde %1 angehalten: Der Datensatz kann nicht gespeichert werden.\r\n%2")
            .arg(where, reason);
    }

    platform::data::DataSet& m_table;
    platform::data::Connection* m_connection = nullptr;
    TableArea m_area;
    bool m_columns;
    int m_first;
    int m_last;
    const ProgressFn& m_progress;
    QLocale m_locale;
    bool m_allOrNothing; // a class on a server
    std::vector<Target> m_targets;
    bool m_frozen = false;
    std::unique_ptr<platform::data::RecordSink> m_sink;
    std::vector<int> m_sinkColumns; // per target its field's index in the sink, -1 for none
    bool m_fast = false;            // the sink stores straight into the database
    bool m_ended = false;           // committed or rolled back
    TransferResult m_result;
    const Target* m_current = nullptr; // the field being set, its cell and the cell's text
    int m_currentRow = 0;
    int m_currentColumn = 0;
    QString m_currentText;
};

// The error cells whose value would have gone into a field: in a paired column (or row) of a
// record past the headings and before the record that stopped the transfer.
template <class Errors>
void listErrorCells(TransferResult& result, const RecordWriter& writer, const Errors& errors,
                    const TableArea& area, bool columns) {
    if (result.rolledBack)
        return; // no cell was taken
    const int readUpTo = result.stopped ? result.failedAt - 1 : writer.last();
    const int acrossFrom = columns ? area.AZeile : area.ASpalte;
    for (const platform::sheet::CellError& e : errors) {
        const int line = columns ? e.column : e.row;
        const int offset = (columns ? e.row : e.column) - acrossFrom;
        if (writer.isPaired(offset) && line >= writer.first() && line <= readUpTo)
            result.errorCells.push_back(e);
    }
}

// Whether a row holds a value within the columns of the area (a text of blanks is none).
bool holdsValue(const platform::sheet::SheetRow& row, int from, int to) {
    for (const platform::sheet::SheetRow::Cell& cell : row.cells) {
        if (cell.column < from)
            continue;
        if (cell.column > to)
            break;
        if (cell.value.typeId() != QMetaType::QString ||
            !static_cast<const QString*>(cell.value.constData())->trimmed().isEmpty())
            return true;
    }
    return false;
}

} // namespace

TransferResult transferRows(platform::data::DataSet& table, platform::data::Connection* connection,
                            const platform::sheet::Worksheet& sheet, const TableArea& requested,
                            const TableLayout& layout, const PairingState& pairing,
                            const ProgressFn& progress, const QLocale& locale, TransferWriting writing) {
    if (!table.active())
        return {};
    const TableArea area = clampToGrid(requested);
    const bool columns = layout.recordsInColumns;
    const EmptyRecords empty(sheet, area, columns);
    TransferResult result;
    {
        RecordWriter writer(table, connection, area, layout, pairing, progress, locale, writing);
        const RecordWriter::CellAt cellAt = [&sheet](int row, int column) { return sheet.cell(row, column); };
        for (int line = writer.first(); line <= writer.last(); ++line) {
            if (empty.isEmpty(line))
                writer.leftOut(1, line);
            else if (!writer.store(line, cellAt))
                break;
        }
        result = writer.finish();
        listErrorCells(result, writer, sheet.errorCells(), area, columns);
    }
    return result;
}

TransferResult transferRows(platform::data::DataSet& table, platform::data::Connection* connection,
                            const platform::sheet::SheetRows& rows, const TableArea& requested,
                            const TableLayout& layout, const PairingState& pairing,
                            const ProgressFn& progress, const QLocale& locale, TransferWriting writing) {
    if (!table.active())
        return {};
    const TableArea area = clampToGrid(requested);
    if (layout.recordsInColumns) {
        // A record across the rows: the area is held in memory (at most 16,384 records).
        const std::unique_ptr<platform::sheet::Worksheet> sheet =
            rows.loadArea({area.AZeile, area.ASpalte, std::max(area.EZeile, area.AZeile),
                           std::max(area.ESpalte, area.ASpalte)});
        return transferRows(table, connection, *sheet, area, layout, pairing, progress, locale, writing);
    }
    // An area from a declared used range: the pass goes on to the sheet's end, so that it confirms
    // the range, and the rows are taken back when it does not. Where taking them back would leave
    // a trace, the range is confirmed first: without a transaction, and on a server, whose key
    // sequence keeps the numbers rows took back.
    if (rows.usedRangeUnconfirmed() && (!connection || onServer(table)))
        rows.confirmUsedRange();
    const bool declared = rows.usedRangeUnconfirmed();
    TransferResult result;
    {
        RecordWriter writer(table, connection, area, layout, pairing, progress, locale, writing);
        std::vector<platform::sheet::CellError> errors; // of the rows read, in the reader's order
        int next = writer.first();                      // the first line not handed to the writer yet
        const platform::sheet::SheetRow* current = nullptr;
        // A row's cells are ascending: each paired cell is found by a binary search.
        const RecordWriter::CellAt cellAt = [&current](int, int column) -> QVariant {
            const auto& cells = current->cells;
            const auto c = std::lower_bound(
                cells.begin(), cells.end(), column,
                [](const platform::sheet::SheetRow::Cell& a, int b) { return a.column < b; });
            return c != cells.end() && c->column == column ? c->value : QVariant();
        };
        const auto visit = [&](const platform::sheet::SheetRow& row) {
            if (writer.stopped())
                return declared;
            if (row.row < writer.first())
                return true;
            if (row.row > writer.last())
                return declared;
            writer.leftOut(row.row - next, row.row - 1);
            next = row.row + 1;
            if (!holdsValue(row, area.ASpalte, area.ESpalte)) {
                writer.leftOut(1, row.row);
            } else {
                current = &row;
                const bool stored = writer.store(row.row, cellAt);
                current = nullptr;
                if (!stored)
                    return declared;
            }
            errors.insert(errors.end(), row.errors.begin(), row.errors.end());
            return true;
        };
        try {
            rows.forEachRow(visit);
        } catch (const platform::sheet::UsedRangeChanged&) {
            writer.abandon();
            throw;
        }
        if (!writer.stopped())
            writer.leftOut(writer.last() - next + 1, writer.last());
        result = writer.finish();
        listErrorCells(result, writer, errors, area, false);
    }
    return result;
}

} // namespace tavikexcelimex
