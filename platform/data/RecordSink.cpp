#include "platform/data/RecordSink.h"

#include "platform/data/Connection.h"
#include "platform/data/DataSet.h"
#include "platform/data/PostgresTableAccess.h"
#include "platform/data/SqliteAppender.h"
#include "platform/data/SqliteHandle.h"
#include "platform/data/Table.h"

#include <QVector>

namespace platform::data {

RecordSink::RecordSink(DataSet& dataSet, Connection* connection)
    : m_dataSet(dataSet), m_connection(connection) {
    if (m_connection)
        m_connection->beginTrans();
    else
        m_countBefore = dataSet.recordCount();
}

RecordSink::~RecordSink() {
    try {
        rollback();
    } catch (...) {
        // a sink given up without a word: nothing more can be taken back
    }
}

void RecordSink::commit() {
    dropPendingRecord();
    if (m_connection)
        m_connection->commitTrans();
    m_ended = true;
    if (bypassesDataSet())
        dynamic_cast<Table&>(m_dataSet).refresh(); // the dataset shows the new records
}

void RecordSink::rollback() {
    if (m_ended)
        return;
    m_ended = true;
    discard();
    if (m_dataSet.state() == DataSetState::Insert || m_dataSet.state() == DataSetState::Edit)
        m_dataSet.cancel();
    if (m_connection) {
        if (m_connection->inTransaction())
            m_connection->rollbackTrans(); // also refreshes the connection's tables
    } else {
        while (m_dataSet.recordCount() > m_countBefore) {
            m_dataSet.last();
            m_dataSet.remove();
        }
    }
}

namespace {

class SqliteRecordSink : public RecordSink {
public:
    SqliteRecordSink(Table& table, Connection* connection, const QStringList& fieldNames,
                     const QLocale& locale)
        : RecordSink(table, connection), m_appender(table, fieldNames, locale) {}
    bool bypassesDataSet() const override { return true; }
    void setText(int c, const QString& text) override { m_appender.setText(c, text); }
    void insert() override { m_appender.insert(); }

private:
    SqliteAppender m_appender;
};

class PostgresRecordSink : public RecordSink {
public:
    PostgresRecordSink(Table& table, Connection* connection, const QStringList& fieldNames,
                       const QLocale& locale)
        : RecordSink(table, connection),
          m_appender(std::make_unique<PostgresAppender>(table, fieldNames, locale)) {}
    bool bypassesDataSet() const override { return true; }
    void setText(int c, const QString& text) override { m_appender->setText(c, text); }
    void insert() override { m_appender->insert(); }
    void finish() override {
        m_appender->finish();
        m_appender.reset();
    }

protected:
    // An unfinished copy is abandoned before the rollback: the server keeps none of its rows.
    void discard() noexcept override { m_appender.reset(); }

private:
    std::unique_ptr<PostgresAppender> m_appender;
};

class DataSetRecordSink : public RecordSink {
public:
    DataSetRecordSink(DataSet& dataSet, Connection* connection, const QStringList& fieldNames,
                      const QLocale& locale)
        : RecordSink(dataSet, connection), m_locale(locale) {
        for (const QString& name : fieldNames)
            m_fields << &dataSet.fieldByName(name);
    }
    bool bypassesDataSet() const override { return false; }
    void setText(int c, const QString& text) override {
        startRecord();
        m_fields[c]->setAsString(text, m_locale);
    }
    void insert() override {
        startRecord();
        m_dataSet.post();
        m_pending = false;
    }

protected:
    // The record the dataset would otherwise post on its next move.
    void dropPendingRecord() override {
        if (m_pending && m_dataSet.state() == DataSetState::Insert)
            m_dataSet.cancel();
        m_pending = false;
    }

private:
    void startRecord() {
        if (m_dataSet.state() == DataSetState::Insert)
            return;
        m_dataSet.append();
        m_dataSet.edit();
        m_pending = true;
    }

    QLocale m_locale;
    QVector<Field*> m_fields;
    bool m_pending = false; // a record appended and not posted yet
};

} // namespace

std::unique_ptr<RecordSink> openRecordSink(DataSet& dataSet, const QStringList& fieldNames,
                                           const QLocale& locale, RecordAccess access,
                                           Connection* connection) {
    auto* table = dynamic_cast<Table*>(&dataSet);
    if (!connection && table)
        connection = &table->connection();
    if (access == RecordAccess::Fastest && table) {
        if (sqliteHandleOf(*table))
            return std::make_unique<SqliteRecordSink>(*table, connection, fieldNames, locale);
        QVector<int> indexes;
        for (const QString& name : fieldNames)
            indexes << table->fieldByName(name).index();
        if (postgresCopySuits(*table, indexes))
            return std::make_unique<PostgresRecordSink>(*table, connection, fieldNames, locale);
    }
    return std::make_unique<DataSetRecordSink>(dataSet, connection, fieldNames, locale);
}

} // namespace platform::data
