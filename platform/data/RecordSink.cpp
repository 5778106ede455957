#include "platform/data/RecordSink.h"

#include "platform/data/DataSet.h"
#include "platform/data/PostgresTableAccess.h"
#include "platform/data/SqliteAppender.h"
#include "platform/data/SqliteHandle.h"
#include "platform/data/Table.h"

#include <QVector>

namespace platform::data {

namespace {

class SqliteRecordSink : public RecordSink {
public:
    SqliteRecordSink(Table& table, const QStringList& fieldNames, const QLocale& locale)
        : m_appender(table, fieldNames, locale) {}
    bool bypassesDataSet() const override { return true; }
    void setText(int c, const QString& text) override { m_appender.setText(c, text); }
    void insert() override { m_appender.insert(); }

private:
    SqliteAppender m_appender;
};

class PostgresRecordSink : public RecordSink {
public:
    PostgresRecordSink(Table& table, const QStringList& fieldNames, const QLocale& locale)
        : m_appender(std::make_unique<PostgresAppender>(table, fieldNames, locale)) {}
    bool bypassesDataSet() const override { return true; }
    void setText(int c, const QString& text) override { m_appender->setText(c, text); }
    void insert() override { m_appender->insert(); }
    void finish() override {
        m_appender->finish();
        m_appender.reset();
    }
    // An unfinished copy is abandoned before the caller's rollback.
    void discard() noexcept override { m_appender.reset(); }

private:
    std::unique_ptr<PostgresAppender> m_appender;
};

class DataSetRecordSink : public RecordSink {
public:
    DataSetRecordSink(DataSet& dataSet, const QStringList& fieldNames, const QLocale& locale)
        : m_dataSet(dataSet), m_locale(locale) {
        for (const QString& name : fieldNames)
            m_fields << &dataSet.fieldByName(name);
    }
    bool bypassesDataSet() const override { return false; }
    void setText(int c, const QString& text) override {
        if (m_dataSet.state() != DataSetState::Insert) {
            m_dataSet.append();
            m_dataSet.edit();
        }
        m_fields[c]->setAsString(text, m_locale);
    }
    void insert() override {
        if (m_dataSet.state() != DataSetState::Insert) {
            m_dataSet.append();
            m_dataSet.edit();
        }
        m_dataSet.post();
    }
    void discard() noexcept override {
        try {
            if (m_dataSet.state() == DataSetState::Insert || m_dataSet.state() == DataSetState::Edit)
                m_dataSet.cancel();
        } catch (...) {
            // nothing more to take back here: the caller rolls back
        }
    }

private:
    DataSet& m_dataSet;
    QLocale m_locale;
    QVector<Field*> m_fields;
};

} // namespace

std::unique_ptr<RecordSink> openRecordSink(DataSet& dataSet, const QStringList& fieldNames,
                                           const QLocale& locale, RecordAccess access) {
    auto* table = dynamic_cast<Table*>(&dataSet);
    if (access == RecordAccess::Fastest && table) {
        if (sqliteHandleOf(*table))
            return std::make_unique<SqliteRecordSink>(*table, fieldNames, locale);
        QVector<int> indexes;
        for (const QString& name : fieldNames)
            indexes << table->fieldByName(name).index();
        if (postgresCopySuits(*table, indexes))
            return std::make_unique<PostgresRecordSink>(*table, fieldNames, locale);
    }
    return std::make_unique<DataSetRecordSink>(dataSet, fieldNames, locale);
}

} // namespace platform::data
