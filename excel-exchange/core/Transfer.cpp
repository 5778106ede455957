#include "excel-exchange/core/Transfer.h"

#include "excel-exchange/core/Pairing.h"
#include "excel-exchange/core/ProviderErrors.h"
#include "platform/core/Error.h"
#include "platform/data/Connection.h"
#include "platform/data/DataSet.h"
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
};

// One transaction around the rows (2,000 single inserts take seconds, in one transaction a
// fraction of that). It is committed on every way out, also after a failed row, so the rows
// stored before the failure stay stored.
class RowsTransaction {
public:
    explicit RowsTransaction(platform::data::Connection* c) : m_connection(c) {
        if (m_connection)
            m_connection->beginTrans();
    }
    ~RowsTransaction() {
        if (m_connection) {
            try {
                m_connection->commitTrans();
            } catch (const std::exception&) {
            }
        }
    }
    void commit() {
        if (m_connection) {
            platform::data::Connection* c = m_connection;
            m_connection = nullptr;
            c->commitTrans();
        }
    }

private:
    platform::data::Connection* m_connection;
};

// Tells the rows (or columns) of the area that hold no value at all. Only the part of the area
// that overlaps the sheet's used range is looked at, so a typed area of a million rows costs
// nothing beyond the cells that exist.
class EmptyRecords {
public:
    EmptyRecords(const platform::sheet::Worksheet& sheet, const TableArea& area, bool columns)
        : m_sheet(sheet), m_columns(columns) {
        const platform::sheet::CellRange used = sheet.usedRange();
        // The cells across a record: columns (records in rows) or rows (records in columns).
        m_from = columns ? std::max(area.AZeile, used.firstRow) : std::max(area.ASpalte, used.firstColumn);
        m_to = columns ? std::min(area.EZeile, used.lastRow) : std::min(area.ESpalte, used.lastColumn);
        m_lineFrom = columns ? used.firstColumn : used.firstRow;
        m_lineTo = columns ? used.lastColumn : used.lastRow;
    }
    bool isEmpty(int line) const {
        if (line < m_lineFrom || line > m_lineTo)
            return true;
        for (int k = m_from; k <= m_to; ++k)
            if (!(m_columns ? m_sheet.isBlank(k, line) : m_sheet.isBlank(line, k)))
                return false;
        return true;
    }

private:
    const platform::sheet::Worksheet& m_sheet;
    bool m_columns;
    int m_from = 1;
    int m_to = 0;
    int m_lineFrom = 1;
    int m_lineTo = 0;
};

// The fast appender for the paired fields, or null where the dataset must store the rows: a
// table outside SQLite, a paired field that is missing, filled by the store (auto-increment) or
// has a column default (the dataset leaves an empty cell's field out, so the default applies).
std::unique_ptr<platform::data::SqliteAppender>
fastAppender(platform::data::DataSet& table, const std::vector<Target>& targets, TransferWriting writing) {
    auto* stored = dynamic_cast<platform::data::Table*>(&table);
    if (writing != TransferWriting::Fastest || !stored || !platform::data::sqliteHandleOf(*stored) ||
        targets.empty())
        return nullptr;
    QStringList names;
    for (const Target& t : targets) {
        const platform::data::Field* field = stored->findField(t.field);
        if (!field || field->type() == platform::data::FieldType::AutoInc ||
            stored->hasDefault(field->index()))
            return nullptr;
        names << field->name();
    }
    return std::make_unique<platform::data::SqliteAppender>(*stored, names);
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
            targets.push_back({j, pairing.heading(j), field});
    }

    const EmptyRecords empty(sheet, area, columns);
    // The table's views are frozen for the transfer and update once at the end.
    table.disableControls();
    const auto thaw = qScopeGuard([&table] { table.enableControls(); });
    RowsTransaction transaction(connection);
    const std::unique_ptr<platform::data::SqliteAppender> appender = fastAppender(table, targets, writing);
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
        const Target* current = nullptr;
        try {
            if (appender) {
                for (size_t k = 0; k < targets.size(); ++k) {
                    current = &targets[k];
                    const int row = columns ? area.AZeile + current->offset : line;
                    const int column = columns ? line : area.ASpalte + current->offset;
                    // An empty cell leaves its field null, as the dataset does.
                    appender->setText(int(k), platform::sheet::cellText(sheet.cell(row, column), locale));
                }
                current = nullptr;
                appender->insert();
                ++result.appended;
                if (progress)
                    progress(line - first + 1, total);
                continue;
            }
            table.append();
            for (const Target& t : targets) {
                current = &t;
                const int row = columns ? area.AZeile + t.offset : line;
                const int column = columns ? line : area.ASpalte + t.offset;
                const QString text = platform::sheet::cellText(sheet.cell(row, column), locale);
                if (text.isEmpty())
                    continue;
                platform::data::Field* field = table.findField(t.field);
                if (!field)
                    throw platform::Error(
                        QStringLiteral("Das Feld \"%1\" gibt es in der Schülertabelle nicht.").arg(t.field));
                field->setAsString(text);
            }
            current = nullptr;
            table.post();
            ++result.appended;
        } catch (const std::exception& e) {
            // Drop the partly filled record: it must not be stored by the table's next move.
            try {
                if (!appender)
                    table.cancel();
            } catch (const std::exception&) {
            }
            result.stopped = true;
            result.failedAt = line;
            QString reason;
            if (const auto* pe = dynamic_cast<const platform::Error*>(&e))
                reason = pe->message();
            else
                reason = QString::fromLocal8Bit(e.what());
            const QString where = placeText(columns, line);
            if (connection && !connection->errors().isEmpty()) {
                result.message = QStringLiteral("Der Import wurde in %1 angehalten.\r\n").arg(where) +
                                 providerErrorText(connection->errors().constLast());
            } else if (current) {
                result.message =
                    QStringLiteral(
                        "Der Import wurde in %1 angehalten: Die Überschrift \"%2\" gehört zum Feld \"%3\", "
                        "das den Wert nicht aufnehmen kann.\r\n%4")
                        .arg(where, current->heading, current->field, reason);
            } else {
                result.message = QStringLiteral("Der Import wurde in %1 angehalten: Der Datensatz kann nicht "
                                                "gespeichert werden.\r\n%2")
                                     .arg(where, reason);
            }
            break;
        }
        if (progress)
            progress(line - first + 1, total);
    }
    transaction.commit();
    if (appender)
        static_cast<platform::data::Table&>(table).refresh(); // the table shows the new records
    table.first();

    // The error cells whose value would have gone into a field: in a paired column (or row) of a
    // record past the headings and before the record that stopped the transfer.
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
