#pragma once

#include "platform/data/DataSet.h"

#include <QHash>
#include <QSqlQuery>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace platform::data {

class Connection;

// A table of a connection, opened by name: all fields in table order, all records in the
// table's storage order. Only the record ids and one batch of records are kept in memory, and
// the record ids are read when first needed (the bulk exchanges never need them);
// records are read in batches through one prepared statement and written through reused prepared
// INSERT/UPDATE statements. Auto-increment fields are never written; they get their value when the record is
// posted.
class Table : public DataSet {
public:
    Table(Connection& connection, const QString& tableName);
    ~Table() override;

    Connection& connection() const { return m_connection; }
    QString tableName() const { return m_tableName; }
    // While open: the table's name as the database spells it, and the column that orders its
    // records (quoted: a column name, or SQLite's rowid).
    QString storedName() const { return m_storedName; }
    QString quotedKeyColumn() const { return m_rowIdName; }
    void setTableName(const QString& tableName); // only while closed

    // Lets the record list be read again when next needed (records added by others appear),
    // keeping the current record where it still exists.
    void refresh();

    // Whether field `index` has a column default (an append that leaves it unset stores that).
    bool hasDefault(int index) const {
        return index >= 0 && index < m_hasDefault.size() && m_hasDefault[index];
    }

protected:
    void doOpen() override;
    void doClose() override;
    int rowCount() const override {
        ensureRowIds();
        return int(m_rowIds.size());
    }
    bool rowsKnown() const override { return m_rowIdsRead; }
    void readRow(int index, QVector<QVariant>& values) override;
    int insertRow(int position, QVector<QVariant>& values, const QVector<bool>& assigned) override;
    int updateRow(int index, QVector<QVariant>& values, const QVector<bool>& assigned) override;
    void deleteRow(int index) override;

private:
    friend class Connection;
    void releaseConnection(); // the connection goes away: close without writing
    void prepareReader(const QList<FieldDef>& defs);
    void loadRowIds();
    void ensureRowIds() const {
        if (!m_rowIdsRead)
            const_cast<Table*>(this)->loadRowIds();
    }
    QSqlQuery& statementFor(QHash<QByteArray, std::shared_ptr<QSqlQuery>>& cache, const QByteArray& key,
                            const std::function<QString()>& sql);
    void execWrite(QSqlQuery& query, const QString& message);
    void stopReading(); // forgets the batch read last
    void fetchBatch(qint64 fromKey);
    int placeRowId(qint64 rowId);

    Connection& m_connection;
    bool m_connectionGone = false;
    QString m_tableName;   // as asked for
    QString m_storedName;  // as the database spells it
    QString m_rowIdName;   // rowid, _rowid_ or oid: the one no column hides
    int m_rowIdField = -1; // the field that is the row id (INTEGER PRIMARY KEY), -1 if none
    QVector<FieldType> m_types;
    QVector<bool> m_hasDefault;
    std::vector<qint64> m_rowIds;
    bool m_rowIdsRead = false;
    std::unique_ptr<QSqlQuery> m_reader;      // SELECT ... WHERE rowid >= ? ORDER BY rowid LIMIT batch
    QHash<qint64, QVector<QVariant>> m_batch; // the records read last, by row id
    qint64 m_batchFrom = 0;                   // the row ids the batch covers
    qint64 m_batchTo = -1;
    bool m_batchValid = false;
    QHash<QByteArray, std::shared_ptr<QSqlQuery>> m_inserts; // by the set of written fields
    QHash<QByteArray, std::shared_ptr<QSqlQuery>> m_updates;
    std::unique_ptr<QSqlQuery> m_delete;
};

} // namespace platform::data
