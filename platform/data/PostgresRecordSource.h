#pragma once

#include "platform/data/PostgresCopy.h"
#include "platform/data/RecordSource.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <memory>

namespace platform::data {

class Table;

// Whether the table is open, lies on a PostgreSQL server and the chosen fields can go through
// COPY's text format (binary fields take the dataset path).
bool postgresCopySuits(const Table& table, const QVector<int>& fieldIndexes);

// Reads a table on a PostgreSQL server in record order (its key) through one COPY TO STDOUT:
// the dataset layer reads every record with a statement of its own. Values and texts are those
// of the dataset layer (its conversions are used for everything but plain text, numbers and
// flags). While the source reads, no other statement can run on the connection's session.
class PostgresRecordSource : public RecordSource {
public:
    PostgresRecordSource(Table& table, const QVector<int>& fieldIndexes, const QLocale& locale = QLocale());

    bool next() override;
    bool isNull(int c) override;
    bool integer(int c, qint64& value) override;
    bool real(int c, double& value) override;
    bool boolean(int c, bool& value) override;
    bool date(int c, QDate& value) override;
    bool utf8(int c, const char*& data, qsizetype& size) override;
    QVariant value(int c) override;
    QStringView text(int c) override;

private:
    const QVariant& heldValue(int c); // of a non-text field that is not null, cached

    QLocale m_locale;
    std::unique_ptr<PostgresCopyOut> m_copy;
    QVector<const char*> m_begin; // the current row's fields, still escaped
    QVector<qsizetype> m_size;
    QString m_scratch;
    QVector<QString> m_columnTexts;
    QVector<QByteArray> m_columnBytes;             // unescaped text per column
    QVector<QHash<QByteArray, QString>> m_texts;   // stored text -> shown text, per column
    QVector<QHash<QByteArray, QVariant>> m_values; // stored text -> held value, per column
};

} // namespace platform::data
