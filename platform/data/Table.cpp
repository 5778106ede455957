/*
 * Presents a database table as a list of records ordered by one integer key, on SQLite the row id
 * and on PostgreSQL the primary key. doOpen settles the stored name, the fields and the key
 * column, and prepares the reader. A record index is a position in m_rowIds, an ascending list
 * loaded on first need; reading turns the index into a key and takes the record from a batch
 * fetched by key range. Writes load the list first, drop the batch, run a reused statement and
 * then adjust the list, so positions may shift after a write.
 */
#include "platform/data/Table.h"

#include "platform/core/Error.h"
#include "platform/data/Connection.h"
#include "platform/data/FieldConversion.h"
#include "platform/data/PostgresCopy.h"

#include <QRegularExpression>
#include <QSqlError>
#include <algorithm>
#include <charconv>
#include <libpq-fe.h>
#include <limits>

namespace platform::data {

namespace {

// Prepared INSERT/UPDATE statements are kept per set of written fields; imports use a handful.
constexpr int kMaxCachedStatements = 64;
// Records one read fetches.
constexpr int kReadBatch = 500;

} // namespace

Table::Table(Connection& connection, const QString& tableName)
    : m_connection(connection), m_tableName(tableName) {}

Table::~Table() {
    // Has to happen here: once the base destructor runs, a virtual call no longer reaches Table's
    // doClose.
    shutDown();
}

void Table::setTableName(const QString& tableName) {
    checkInactive();
    m_tableName = tableName;
}

void Table::releaseConnection() {
    // Shut down before the flag is set, because doClose detaches from the connection only while
    // the flag is false. From then on doOpen refuses to open the table again.
    shutDown();
    m_connectionGone = true;
}

namespace {

// The name SQLite spells the table with; empty when there is none. A view or a table without
// a row id cannot be opened: its records would have no order.
QString sqliteStoredName(Connection& connection, const QString& tableName) {
    // NOCASE folds ASCII letters only: KUNDEN finds a table Kunden, but Ä does not find ä.
    const QList<QVariantList> master = connection.select(
        QStringLiteral("SELECT name, type, sql FROM sqlite_master WHERE type IN ('table', 'view') AND "
                       "name = ? COLLATE NOCASE"),
        {tableName});
    if (master.isEmpty())
        return {};
    const QString schema = master[0][2].toString();
    if (master[0][1].toString() != QLatin1String("table") ||
        schema.contains(QRegularExpression(QStringLiteral("WITHOUT\\s+ROWID"),
                                           QRegularExpression::CaseInsensitiveOption))) {
        throw Error(QStringLiteral("'%1' kann nicht als Tabelle geöffnet werden").arg(tableName),
                    QStringLiteral("nur Tabellen mit Zeilennummer (rowid) werden unterstützt"));
    }
    return master[0][0].toString();
}

// The fields of a table's columns in table order.
struct TableFields {
    QList<FieldDef> defs;
    // Runs parallel to defs, one entry per column.
    QVector<bool> hasDefault;
    int rowIdField = -1; // the field that is the row id, -1 if none
    QString keyColumn;   // its column
};

TableFields fieldsOf(const QList<ColumnInfo>& columns, bool postgres) {
    // Counted before the fields are built, because a second key column may follow the first: with
    // PRIMARY KEY (a, b) neither column is the row id, even if both are integers.
    int primaryKeyColumns = 0;
    for (const ColumnInfo& c : columns)
        primaryKeyColumns += c.primaryKey ? 1 : 0;
    TableFields fields;
    for (const ColumnInfo& c : columns) {
        FieldDef def;
        def.name = c.name;
        def.type = fieldTypeFromDeclaredType(c.declaredType);
        def.size = fieldSizeFromDeclaredType(c.declaredType, def.type);
        // Only a sole integer primary key column stands for the row id.
        const bool integerKey = postgres
                                    ? isIntegerType(def.type)
                                    : c.declaredType.trimmed().compare("INTEGER", Qt::CaseInsensitive) == 0;
        // SQLite makes a key column the row id only if its declared type is exactly INTEGER; an
        // INT PRIMARY KEY keeps values of its own beside the row id. PostgreSQL has no such rule,
        // so there any integer type will do.
        if (primaryKeyColumns == 1 && c.primaryKey && integerKey) {
            fields.rowIdField = int(fields.defs.size());
            fields.keyColumn = c.name;
            if (c.autoIncrement)
                def.type = FieldType::AutoInc;
        }
        // defs does not hold this column yet, so its size is still this column's index. A row id
        // field is therefore not required even when it is declared NOT NULL.
        def.required = c.notNull && !c.hasDefault && fields.rowIdField != int(fields.defs.size());
        fields.defs.append(def);
        fields.hasDefault.append(c.hasDefault);
    }
    return fields;
}

// The column that orders the records (quoted): on PostgreSQL the integer key, on SQLite the
// first of rowid, _rowid_ and oid that no column hides.
QString rowIdNameOf(const TableFields& fields, bool postgres, const QString& tableName) {
    if (postgres) {
        if (fields.keyColumn.isEmpty())
            throw Error(
                QStringLiteral("'%1' kann nicht als Tabelle geöffnet werden").arg(tableName),
                QStringLiteral("die Tabelle hat keinen ganzzahligen Primärschlüssel aus einer Spalte"));
        return Connection::quoteIdentifier(fields.keyColumn);
    }
    for (const QString& candidate :
         {QStringLiteral("rowid"), QStringLiteral("_rowid_"), QStringLiteral("oid")}) {
        // SQLite compares column names without regard to case, so a column RowID hides rowid and
        // the choice moves on to _rowid_.
        const bool hidden = std::any_of(fields.defs.begin(), fields.defs.end(), [&](const FieldDef& def) {
            return def.name.compare(candidate, Qt::CaseInsensitive) == 0;
        });
        if (!hidden)
            return candidate;
    }
    throw Error(QStringLiteral("'%1' kann nicht als Tabelle geöffnet werden").arg(tableName),
                QStringLiteral("Spalten verdecken rowid, _rowid_ und oid"));
}

} // namespace

void Table::doOpen() {
    if (m_connectionGone) {
        throw Error(QStringLiteral("Die Datenbankverbindung ist geschlossen"),
                    QStringLiteral("Tabelle '%1'").arg(m_tableName));
    }
    const bool postgres = m_connection.backend() == Backend::Postgres;
    m_storedName =
        postgres ? m_connection.storedTableName(m_tableName) : sqliteStoredName(m_connection, m_tableName);
    if (m_storedName.isEmpty()) {
        // No statement has failed at this point, so the provider error is made up by hand to give
        // the connection's error list an entry for the missing table.
        m_connection.addError(QSqlError(QString(), QStringLiteral("no such table: %1").arg(m_tableName),
                                        QSqlError::StatementError, QStringLiteral("1")));
        throw Error(QStringLiteral("Die Tabelle '%1' wurde nicht gefunden").arg(m_tableName),
                    m_connection.databaseName());
    }

    const TableFields fields = fieldsOf(m_connection.columns(m_storedName), postgres);
    m_types.clear();
    for (const FieldDef& def : fields.defs)
        m_types.append(def.type);
    m_hasDefault = fields.hasDefault;
    m_rowIdField = fields.rowIdField;
    // Cleared first, so that a table refused by rowIdNameOf does not leave the key name of an
    // earlier opening behind.
    m_rowIdName.clear();
    m_rowIdName = rowIdNameOf(fields, postgres, m_tableName);

    // Needs m_storedName and m_rowIdName to be set. The fields are passed in because setFieldDefs
    // has not run yet; if preparing throws, the old definitions stay in place.
    prepareReader(fields.defs);
    stopReading();
    setFieldDefs(fields.defs);
    m_rowIds.clear();
    m_rowIdsRead = false; // read when first needed
    // Comes last, so an opening that threw above never registers the table with the connection.
    // doClose is the counterpart.
    m_connection.attach(this);
}

// Records are read in batches by key, each batch at once, so no statement stays open.
void Table::prepareReader(const QList<FieldDef>& defs) {
    QStringList quoted;
    for (const FieldDef& def : defs)
        quoted << Connection::quoteIdentifier(def.name);
    m_reader = std::make_unique<QSqlQuery>(m_connection.database());
    m_reader->setForwardOnly(true);
    // The key is selected first, ahead of the fields, so field c is result column c + 1. The
    // comparison includes the key itself, which puts the record asked for at the head of its
    // batch.
    QString sql = QStringLiteral("SELECT %1%2%3 FROM %4 WHERE %1 >= ? ORDER BY %1")
                      .arg(m_rowIdName, quoted.isEmpty() ? QString() : QStringLiteral(", "),
                           quoted.join(QStringLiteral(", ")), Connection::quoteIdentifier(m_storedName));
    // Formatted as a string of its own: another arg() on the finished statement would also replace
    // a %1 that is part of a column name.
    sql += QStringLiteral(" LIMIT %1").arg(kReadBatch);
    if (!m_reader->prepare(sql)) {
        const ProviderError& e = m_connection.addError(m_reader->lastError());
        m_reader.reset();
        throw Error(QStringLiteral("Die Tabelle '%1' kann nicht gelesen werden").arg(m_tableName),
                    e.description);
    }
}

void Table::doClose() {
    stopReading();
    // The prepared statements carry the stored name and key column of this opening, so none may
    // survive into the next one, which can be for another table name.
    m_inserts.clear();
    m_updates.clear();
    m_delete.reset();
    m_reader.reset();
    m_rowIds.clear();
    // clear() alone keeps the capacity; for 100,000 records that would be 800,000 bytes held by a
    // closed table.
    m_rowIds.shrink_to_fit();
    m_rowIdsRead = false;
    if (!m_connectionGone) {
        m_connection.detach(this);
    }
}

void Table::loadRowIds() {
    stopReading();
    // The ascending order matters beyond display: placeRowId searches the list by bisection and
    // takes its last entry for the highest key.
    const QString sql = QStringLiteral("SELECT %1 FROM %2 ORDER BY %1")
                            .arg(m_rowIdName, Connection::quoteIdentifier(m_storedName));
    if (pg_conn* pg = postgresHandleOf(m_connection)) {
        // Straight through libpq in one result: Qt's forward-only PostgreSQL query makes a
        // result of its own for every row, which costs more than the server's work for 100,000.
        PGresult* result = PQexec(pg, sql.toUtf8().constData());
        if (PQresultStatus(result) != PGRES_TUPLES_OK) {
            // Reason and state are copied into QStrings before PQclear, which frees the memory
            // they are read from.
            const QString reason = QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
            const QString state = QString::fromLatin1(PQresultErrorField(result, PG_DIAG_SQLSTATE));
            PQclear(result);
            const ProviderError& e = m_connection.addError(
                QSqlError(QStringLiteral("PostgreSQL"), reason, QSqlError::StatementError, state));
            throw Error(QStringLiteral("Die Tabelle '%1' kann nicht gelesen werden").arg(m_tableName),
                        e.description);
        }
        const int rows = PQntuples(result);
        m_rowIds.clear();
        m_rowIds.reserve(size_t(rows));
        for (int r = 0; r < rows; ++r) {
            const char* text = PQgetvalue(result, r, 0);
            qint64 id = 0;
            // Parses the digits in place without building a string; negative keys work too. The
            // length comes from libpq, so the end of the value is known without searching for it.
            std::from_chars(text, text + PQgetlength(result, r, 0), id);
            m_rowIds.push_back(id);
        }
        PQclear(result);
        // Set only after a complete read. After an error the flag stays false, and the next call
        // of ensureRowIds tries again.
        m_rowIdsRead = true;
        return;
    }
    QSqlQuery query(m_connection.database());
    query.setForwardOnly(true);
    if (!query.exec(sql)) {
        const ProviderError& e = m_connection.addError(query.lastError());
        throw Error(QStringLiteral("Die Tabelle '%1' kann nicht gelesen werden").arg(m_tableName),
                    e.description);
    }
    m_rowIds.clear();
    while (query.next()) {
        m_rowIds.push_back(query.value(0).toLongLong());
    }
    m_rowIdsRead = true;
}

void Table::refresh() {
    if (!active()) {
        return;
    }
    // Read again when next needed; the cursor goes back to its record then.
    stopReading();
    m_rowIds.clear();
    m_rowIdsRead = false;
    // Called after the flag is cleared, so that rowsKnown() already answers false if the base
    // class asks.
    rowsChanged();
}

void Table::stopReading() {
    // Every write calls this, as a changed record must not be served from its old copy. The bounds
    // keep their old values; m_batchValid alone decides whether they count.
    m_batch.clear();
    m_batchValid = false;
}

void Table::readRow(int index, QVector<QVariant>& values) {
    ensureRowIds();
    const qint64 key = m_rowIds[size_t(index)];
    // The range is tested rather than the presence of the key. A key inside the range but missing
    // from the batch belongs to a deleted record, and fetching again would not bring it back.
    if (!m_batchValid || key < m_batchFrom || key > m_batchTo) {
        fetchBatch(key);
    }
    const auto found = m_batch.constFind(key);
    if (found == m_batch.constEnd()) {
        // Removed by someone else since the record list was read.
        values.resize(int(m_types.size()));
        // All fields become null while the position stays in the list, so the other indexes remain
        // valid until a refresh.
        values.fill(QVariant());
        return;
    }
    values = found.value();
}

void Table::fetchBatch(qint64 fromKey) {
    // Dropped before the query runs, so an error below leaves no batch marked as valid.
    stopReading();
    m_reader->bindValue(0, qlonglong(fromKey));
    if (!m_reader->exec()) {
        const ProviderError& e = m_connection.addError(m_reader->lastError());
        throw Error(QStringLiteral("Die Tabelle '%1' kann nicht gelesen werden").arg(m_tableName),
                    e.description);
    }
    const int n = int(m_types.size());
    int rows = 0;
    qint64 last = fromKey;
    while (m_reader->next()) {
        QVector<QVariant> values(n);
        for (int c = 0; c < n; ++c) {
            values[c] = fromStorage(m_types[c], m_reader->value(c + 1));
        }
        // Rows arrive in ascending key order, so after the loop this is the highest key read.
        last = m_reader->value(0).toLongLong();
        m_batch.insert(last, std::move(values));
        ++rows;
    }
    // The statement ends at once: an unfinished read would keep SQLite's shared lock and block
    // every other connection's writing, and Qt drops a pending PostgreSQL result anyway.
    m_reader->finish();
    m_batchFrom = fromKey;
    // A full batch covers keys up to the last one read: 500 rows from key 1200 to 1750 cover 1200
    // to 1750, and key 1751 starts a new fetch. Fewer rows mean the table ended, so every higher
    // key is covered too and a missing one needs no further query. With no rows at all the batch
    // is empty but still valid.
    m_batchTo = rows < kReadBatch ? std::numeric_limits<qint64>::max() : last;
    m_batchValid = true;
}

QSqlQuery& Table::statementFor(QHash<QByteArray, std::shared_ptr<QSqlQuery>>& cache, const QByteArray& key,
                               const std::function<QString()>& sql) {
    // The key has one character per field, '1' for a written one, and the statement text follows
    // from it alone. That is why `sql` is called only on a miss.
    auto it = cache.find(key);
    if (it != cache.end()) {
        return *it.value();
    }
    if (cache.size() >= kMaxCachedStatements) {
        // Drops all statements at once, including any a caller still refers to. The reference
        // returned here must therefore be used up before the next call for the same cache.
        cache.clear();
    }
    auto query = std::make_shared<QSqlQuery>(m_connection.database());
    // A statement that cannot be prepared never enters the cache, so the next attempt prepares it
    // afresh.
    if (!query->prepare(sql())) {
        const ProviderError& e = m_connection.addError(query->lastError());
        throw Error(QStringLiteral("Der Datensatz konnte nicht gespeichert werden"), e.description);
    }
    return *cache.insert(key, query).value();
}

void Table::execWrite(QSqlQuery& query, const QString& message) {
    if (!query.exec()) {
        const ProviderError& e = m_connection.addError(query.lastError());
        throw Error(message, QStringLiteral("%1 (Tabelle '%2')").arg(e.description, m_tableName));
    }
}

int Table::placeRowId(qint64 rowId) {
    // Appending is the usual case and needs no search. Otherwise the id goes to its sorted place:
    // 9 put into 3, 7, 12 gets index 2 and gives 3, 7, 9, 12.
    if (m_rowIds.empty() || rowId > m_rowIds.back()) {
        m_rowIds.push_back(rowId);
        return int(m_rowIds.size()) - 1;
    }
    const auto it = std::lower_bound(m_rowIds.begin(), m_rowIds.end(), rowId);
    return int(m_rowIds.insert(it, rowId) - m_rowIds.begin());
}

int Table::insertRow(int /*position: records stand in row id order*/, QVector<QVariant>& values,
                     const QVector<bool>& assigned) {
    // Must come before the INSERT. A list loaded afterwards would already contain the new id, and
    // placeRowId would add it a second time.
    ensureRowIds();
    stopReading();
    const int n = int(m_types.size());
    // Serves as the cache key and as the record of what is written: with an auto-increment field
    // followed by two assigned ones it becomes "011".
    QByteArray key(n, '0');
    bool defaultsToRead = false;
    for (int i = 0; i < n; ++i) {
        // Auto-increment fields are the store's to fill; fields never set keep the column default.
        if (assigned[i] && m_types[i] != FieldType::AutoInc) {
            key[i] = '1';
        } else if (m_hasDefault[i]) {
            defaultsToRead = true;
        }
    }
    auto sql = [&] {
        QStringList columns;
        for (int i = 0; i < n; ++i) {
            if (key[i] == '1') {
                columns << Connection::quoteIdentifier(fieldDefs()[i].name);
            }
        }
        const QString table = Connection::quoteIdentifier(m_storedName);
        // An empty column list is not valid SQL, so a record without any assigned field needs the
        // DEFAULT VALUES form.
        QString insert = columns.isEmpty()
                             ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table)
                             : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                   .arg(table, columns.join(QStringLiteral(", ")),
                                        QStringList(columns.size(), QStringLiteral("?")).join(", "));
        if (m_connection.backend() == Backend::Postgres) {
            insert += QStringLiteral(" RETURNING ") + m_rowIdName; // PostgreSQL has no last insert id
        }
        return insert;
    };
    QSqlQuery& query = statementFor(m_inserts, key, sql);
    // Counts placeholders, not fields. It advances in the same field order as the column list was
    // built: for "011", field 1 goes to placeholder 0 and field 2 to placeholder 1.
    int bound = 0;
    for (int i = 0; i < n; ++i) {
        if (key[i] == '1') {
            query.bindValue(bound++, m_connection.storageValue(m_types[i], values[i]));
        }
    }
    execWrite(query, QStringLiteral("Der Datensatz konnte nicht gespeichert werden"));
    qint64 rowId = 0;
    if (m_connection.backend() == Backend::Postgres) {
        rowId = query.next() ? query.value(0).toLongLong() : 0;
        // Releases the RETURNING result, as the statement stays in the cache for the next record.
        query.finish();
    } else {
        rowId = query.lastInsertId().toLongLong();
    }
    // The id has to be in the list before readRow, which finds the record through its index.
    const int index = placeRowId(rowId);
    if (defaultsToRead) {
        readRow(index, values); // show what the store put into the fields left empty
        stopReading();
    } else if (m_rowIdField >= 0) {
        // Without defaults to fetch, the key is the one value filled in here, which saves reading
        // the record back.
        values[m_rowIdField] = qlonglong(rowId);
    }
    return index;
}

int Table::updateRow(int index, QVector<QVariant>& values, const QVector<bool>& assigned) {
    ensureRowIds();
    stopReading();
    const int n = int(m_types.size());
    QByteArray key(n, '0');
    for (int i = 0; i < n; ++i) {
        if (assigned[i] && m_types[i] != FieldType::AutoInc) {
            key[i] = '1';
        }
    }
    // With nothing to write there would be no SET list, so the record is left as it is without
    // running a statement.
    if (!key.contains('1')) {
        return index;
    }
    auto sql = [&] {
        QStringList sets;
        for (int i = 0; i < n; ++i) {
            if (key[i] == '1') {
                sets << Connection::quoteIdentifier(fieldDefs()[i].name) + QStringLiteral(" = ?");
            }
        }
        return QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
            .arg(Connection::quoteIdentifier(m_storedName), sets.join(QStringLiteral(", ")), m_rowIdName);
    };
    QSqlQuery& query = statementFor(m_updates, key, sql);
    int bound = 0;
    for (int i = 0; i < n; ++i) {
        if (key[i] == '1') {
            query.bindValue(bound++, m_connection.storageValue(m_types[i], values[i]));
        }
    }
    // The key comes from the list, not from `values`, which may already hold a changed one; the
    // WHERE clause has to name the record as it is stored. Its placeholder follows those of the
    // SET list.
    const qint64 rowId = m_rowIds[size_t(index)];
    query.bindValue(bound, qlonglong(rowId));
    execWrite(query, QStringLiteral("Der Datensatz konnte nicht gespeichert werden"));
    // Both databases count matched rows, even if the new values equal the old ones. Zero therefore
    // means that the record is gone.
    if (query.numRowsAffected() == 0) {
        throw Error(
            QStringLiteral("Der Datensatz konnte nicht gespeichert werden"),
            QStringLiteral("Der Datensatz ist in der Tabelle '%1' nicht mehr vorhanden").arg(m_tableName));
    }
    if (m_rowIdField >= 0 && key[m_rowIdField] == '1' && !values[m_rowIdField].isNull()) {
        const qint64 newRowId = values[m_rowIdField].toLongLong();
        if (newRowId != rowId) {
            // A changed key moves the record. The old id is removed first so that the new position
            // is counted without it: changing 7 to 20 in 3, 7, 12 gives 3, 12, 20 and index 2.
            m_rowIds.erase(m_rowIds.begin() + index);
            return placeRowId(newRowId);
        }
    }
    return index;
}

void Table::deleteRow(int index) {
    ensureRowIds();
    stopReading();
    if (!m_delete) {
        m_delete = std::make_unique<QSqlQuery>(m_connection.database());
        const QString sql = QStringLiteral("DELETE FROM %1 WHERE %2 = ?")
                                .arg(Connection::quoteIdentifier(m_storedName), m_rowIdName);
        if (!m_delete->prepare(sql)) {
            const ProviderError& e = m_connection.addError(m_delete->lastError());
            // Reset so that the next deletion prepares the statement again instead of running one
            // that failed to prepare.
            m_delete.reset();
            throw Error(QStringLiteral("Der Datensatz konnte nicht gelöscht werden"), e.description);
        }
    }
    m_delete->bindValue(0, qlonglong(m_rowIds[size_t(index)]));
    execWrite(*m_delete, QStringLiteral("Der Datensatz konnte nicht gelöscht werden"));
    // Only after the DELETE succeeded; later records move down by one. Unlike updateRow, no row
    // count is checked, so a record already removed by someone else simply leaves the list.
    m_rowIds.erase(m_rowIds.begin() + index);
}

} // namespace platform::data
