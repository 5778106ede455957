#include "excel-exchange/core/Transfer.h"

#include "addon-base/PupilValues.h"
#include "excel-exchange/core/Pairing.h"
#include "excel-exchange/core/ProviderErrors.h"
#include "platform/core/Error.h"
#include "platform/core/Strings.h"
#include "platform/data/Connection.h"
#include "platform/data/DataSet.h"
#include "platform/data/PostgresDiagnostics.h"
#include "platform/data/PostgresTableAccess.h"
#include "platform/data/SqliteAppender.h"
#include "platform/data/SqliteHandle.h"
#include "platform/data/Table.h"
#include "platform/spreadsheet/CellAddress.h"
#include "platform/spreadsheet/CellValue.h"
#include "platform/spreadsheet/Worksheet.h"

#include <QScopeGuard>
#include <algorithm>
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

// One transaction around the rows (2,000 single inserts take seconds, in one transaction a
// fraction of that). In a database file it is committed on every way out, also after a failed
// row, so the rows stored before the failure stay stored. On a server the transfer is all or
// nothing: a failed row takes back every row before it (COPY cannot keep part of its rows, and
// a statement the server refused leaves nothing the transaction could still commit).
class RowsTransaction {
public:
    RowsTransaction(platform::data::Connection* c, bool allOrNothing)
        : m_connection(c), m_allOrNothing(allOrNothing) {
        if (m_connection) {
            m_levelBefore = m_connection->transactionLevel();
            m_connection->beginTrans();
        }
    }
    ~RowsTransaction() {
        try {
            if (m_allOrNothing)
                rollback();
            else
                commit();
        } catch (const std::exception&) {
        }
    }
    bool allOrNothing() const { return m_allOrNothing; }
    void commit() {
        if (!m_connection)
            return;
        platform::data::Connection* c = m_connection;
        m_connection = nullptr;
        try {
            c->commitTrans();
        } catch (...) {
            // A commit the server refused leaves the transaction to be rolled back.
            if (c->transactionLevel() > m_levelBefore)
                c->rollbackTrans();
            throw;
        }
    }
    void rollback() {
        if (!m_connection)
            return;
        platform::data::Connection* c = m_connection;
        m_connection = nullptr;
        c->rollbackTrans(); // also refreshes the connection's tables
    }

private:
    platform::data::Connection* m_connection;
    bool m_allOrNothing;
    int m_levelBefore = 0;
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

// The paired fields a fast path can store, or none where the dataset must store the rows: a
// paired field that is missing, filled by the store (auto-increment) or has a column default
// (the dataset leaves an empty cell's field out, so the default applies).
QStringList fastFieldNames(const platform::data::Table& table, const std::vector<Target>& targets,
                           QVector<int>& indexes) {
    QStringList names;
    for (const Target& t : targets) {
        const platform::data::Field* field = table.findField(t.field);
        if (!field || field->type() == platform::data::FieldType::AutoInc || table.hasDefault(field->index()))
            return {};
        names << field->name();
        indexes << field->index();
    }
    return names;
}

// The fast appender of a table in an SQLite database, or null.
std::unique_ptr<platform::data::SqliteAppender>
fastAppender(platform::data::DataSet& table, const std::vector<Target>& targets, TransferWriting writing) {
    auto* stored = dynamic_cast<platform::data::Table*>(&table);
    if (writing != TransferWriting::Fastest || !stored || !platform::data::sqliteHandleOf(*stored))
        return nullptr;
    QVector<int> indexes;
    const QStringList names = fastFieldNames(*stored, targets, indexes);
    if (names.isEmpty())
        return nullptr;
    return std::make_unique<platform::data::SqliteAppender>(*stored, names);
}

// The COPY of a table on a PostgreSQL server, started inside the transfer's transaction, or null
// (also for binary fields, which COPY's text format does not carry as the dataset does).
std::unique_ptr<platform::data::PostgresAppender>
fastCopier(platform::data::DataSet& table, const std::vector<Target>& targets, TransferWriting writing) {
    auto* stored = dynamic_cast<platform::data::Table*>(&table);
    if (writing != TransferWriting::Fastest || !stored)
        return nullptr;
    QVector<int> indexes;
    const QStringList names = fastFieldNames(*stored, targets, indexes);
    if (names.isEmpty() || !platform::data::postgresCopySuits(*stored, indexes))
        return nullptr;
    return std::make_unique<platform::data::PostgresAppender>(*stored, names);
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

} // namespace

TransferResult transferRows(platform::data::DataSet& table, platform::data::Connection* connection,
                            const platform::sheet::Worksheet& sheet, const TableArea& requested,
                            const TableLayout& layout, const PairingState& pairing,
                            const ProgressFn& progress, const QLocale& locale, TransferWriting writing) {
    TransferResult result;
    if (!table.active())
        return result;
    const TableArea area = clampToGrid(requested);
    const bool columns = layout.recordsInColumns;
    const int first = (columns ? area.ASpalte : area.AZeile) + (layout.headingsFirst ? 1 : 0);
    const int last = columns ? area.ESpalte : area.EZeile;
    const int extent = columns ? area.EZeile - area.AZeile : area.ESpalte - area.ASpalte;

    std::vector<Target> targets;
    for (int j = 0; j <= extent && j < pairing.headingCount(); ++j) {
        const QString field = pairing.pairedField(j);
        if (pairing.isPaired(j) && field.compare(PairingState::keyField(), Qt::CaseInsensitive) != 0)
            targets.push_back({j, pairing.heading(j), field, tavik::isGenderField(field)});
    }

    const EmptyRecords empty(sheet, area, columns);
    // On a server the transfer runs in a transaction of the table's own connection when none is
    // given, so that it stays all or nothing.
    const bool allOrNothing = onServer(table);
    if (allOrNothing && !connection)
        connection = &static_cast<platform::data::Table&>(table).connection();
    // The table's views are frozen for the transfer and update once at the end.
    table.disableControls();
    const auto thaw = qScopeGuard([&table] { table.enableControls(); });
    RowsTransaction transaction(connection, allOrNothing);
    const std::unique_ptr<platform::data::SqliteAppender> appender = fastAppender(table, targets, writing);
    std::unique_ptr<platform::data::PostgresAppender> copier =
        appender ? nullptr : fastCopier(table, targets, writing);
    const Target* current = nullptr; // the field being set, its cell and the cell's text
    int currentRow = 0;
    int currentColumn = 0;
    QString currentText;
    // The text a field stores for its cell's text (the gender in its one form); throws
    // platform::Error naming the value when the cell holds none the field can mean.
    auto storedText = [&](const Target& t) {
        return t.gender ? tavik::storedGender(currentText) : currentText;
    };
    // A fast path's record: every paired field set from its cell, then the record stored.
    auto appendThrough = [&](auto& fast, int line) {
        for (size_t k = 0; k < targets.size(); ++k) {
            current = &targets[k];
            const int row = columns ? area.AZeile + current->offset : line;
            const int column = columns ? line : area.ASpalte + current->offset;
            // An empty cell leaves its field null, as the dataset does.
            currentRow = row;
            currentColumn = column;
            currentText = platform::sheet::cellText(sheet.cell(row, column), locale);
            fast.setText(int(k), storedText(*current));
        }
        current = nullptr;
        fast.insert();
    };
    // What went wrong, in German: this row's provider error, else the field that refused its
    // cell, else the reason the record could not be stored.
    auto failure = [&](const std::exception& e, const QString& where) {
        QString reason;
        if (const auto* pe = dynamic_cast<const platform::Error*>(&e))
            reason = pe->message();
        else
            reason = QString::fromLocal8Bit(e.what());
        if (connection && !connection->errors().isEmpty()) {
            // A cause outside the record (the connection broke, a lock held by someone else) is
            // named in German; the server's own text stays in the provider error list.
            const platform::data::ProviderError& latest = connection->errors().constLast();
            const QString cause = connection->backend() == platform::data::Backend::Postgres
                                      ? platform::data::postgresCause(latest.sqlState)
                                      : QString();
            if (!cause.isEmpty())
                return QStringLiteral("Der Import wurde %1 angehalten: %2").arg(where, cause);
            return QStringLiteral("Der Import wurde %1 angehalten.\r\n").arg(where) +
                   providerErrorText(latest);
        }
        if (current)
            return QStringLiteral("Der Import wurde %1 angehalten: Die Zelle %2 unter der Überschrift \"%3\" "
                                  "gehört zum Feld \"%4\", das den Wert \"%5\" nicht aufnehmen kann.\r\n%6")
                .arg(where, platform::sheet::cellAddress(currentRow, currentColumn, false), current->heading,
                     current->field, platform::shownValue(currentText), reason);
        return QStringLiteral(
                   "Der Import wurde %1 angehalten: Der Datensatz kann nicht gespeichert werden.\r\n%2")
            .arg(where, reason);
    };
    const int total = std::max(0, last - first + 1);
    for (int line = first; line <= last; ++line) {
        if (empty.isEmpty(line)) {
            ++result.leftOut;
            if (progress)
                progress(line - first + 1, total);
            continue;
        }
        if (connection)
            connection->clearErrors();
        current = nullptr;
        try {
            if (copier) {
                appendThrough(*copier, line);
            } else if (appender) {
                appendThrough(*appender, line);
            } else {
                table.append();
                for (const Target& t : targets) {
                    current = &t;
                    const int row = columns ? area.AZeile + t.offset : line;
                    const int column = columns ? line : area.ASpalte + t.offset;
                    currentRow = row;
                    currentColumn = column;
                    currentText = platform::sheet::cellText(sheet.cell(row, column), locale);
                    if (currentText.isEmpty())
                        continue;
                    platform::data::Field* field = table.findField(t.field);
                    if (!field)
                        throw platform::Error(
                            QStringLiteral("Das Feld \"%1\" gibt es in der Schülertabelle nicht.")
                                .arg(t.field));
                    field->setAsString(storedText(t));
                }
                current = nullptr;
                table.post();
            }
            ++result.appended;
        } catch (const std::exception& e) {
            // Drop the partly filled record: it must not be stored by the table's next move.
            try {
                if (!appender && !copier)
                    table.cancel();
            } catch (const std::exception&) {
            }
            result.stopped = true;
            result.failedAt = line;
            result.message = failure(e, QStringLiteral("in ") + placeText(columns, line));
            break;
        }
        if (progress)
            progress(line - first + 1, total);
    }
    if (copier && !result.stopped) {
        // The server checks its own rules (unique keys, checks) when the copy ends.
        if (connection)
            connection->clearErrors();
        current = nullptr;
        try {
            copier->finish();
        } catch (const std::exception& e) {
            result.stopped = true;
            result.message = failure(e, QStringLiteral("beim Speichern"));
        }
    }
    copier.reset(); // an unfinished copy is abandoned before the rollback
    if (result.stopped && transaction.allOrNothing()) {
        transaction.rollback();
        result.rolledBack = true;
        result.appended = 0;
        result.message += QStringLiteral("\r\n") + nothingStoredText();
    } else {
        try {
            transaction.commit();
        } catch (const std::exception& e) {
            if (!transaction.allOrNothing())
                throw;
            result.stopped = true;
            result.rolledBack = true;
            result.appended = 0;
            result.message =
                failure(e, QStringLiteral("beim Speichern")) + QStringLiteral("\r\n") + nothingStoredText();
        }
    }
    if (auto* stored = dynamic_cast<platform::data::Table*>(&table); stored && (appender || allOrNothing))
        stored->refresh(); // the table shows the new records
    table.first();

    // The error cells whose value would have gone into a field: in a paired column (or row) of a
    // record past the headings and before the record that stopped the transfer.
    if (result.rolledBack)
        return result; // no cell was taken
    const int readUpTo = result.stopped ? result.failedAt - 1 : last;
    const int acrossFrom = columns ? area.AZeile : area.ASpalte;
    for (const platform::sheet::CellError& e : sheet.errorCells()) {
        const int line = columns ? e.column : e.row;
        const int offset = (columns ? e.row : e.column) - acrossFrom;
        const bool paired = std::any_of(targets.begin(), targets.end(),
                                        [offset](const Target& t) { return t.offset == offset; });
        if (paired && line >= first && line <= readUpTo)
            result.errorCells.push_back(e);
    }
    return result;
}

} // namespace tavikexcelimex
