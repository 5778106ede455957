#pragma once

// Appending the records of a class table on a PostgreSQL server through COPY, for the
// 100,000-record imports: the dataset layer stores every record with a statement of its own. The values and
// text forms are exactly those of the dataset layer (its conversion functions are used for everything but
// plain text and whole numbers).

#include "platform/data/FieldType.h"
#include "platform/data/PostgresCopy.h"
#include "platform/data/PostgresRecordSource.h" // postgresCopySuits

#include <QByteArray>
#include <QHash>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVector>
#include <memory>

namespace platform::data {

class Table;

// Appends records through one COPY FROM STDIN. Every value is converted and checked before it
// is sent (the server never sees a value the dataset path would refuse or one too long for its
// column), so a refused line throws before anything of it has left.
class PostgresAppender {
public:
    // Texts are read by the forms of `locale` (see FieldConversion.h).
    PostgresAppender(Table& table, const QStringList& fieldNames, const QLocale& locale = QLocale());

    // Sets field c of the next record from its text as Field::setAsString does (empty is null);
    // throws the dataset layer's conversion error or a German message on a value too long.
    void setText(int c, const QString& text);
    // Adds the record to the stream; throws platform::Error when the server fails.
    void insert();
    // Ends the copy; throws platform::Error with the server's reason.
    void finish();

private:
    Table& m_table;
    QLocale m_locale;
    QVector<FieldType> m_types;
    QVector<int> m_sizes;
    QVector<QString> m_names;
    QVector<QByteArray> m_values; // the next record's values in COPY's text form
    QVector<QHash<QString, QByteArray>> m_converted;
    QByteArray m_rows;
    std::unique_ptr<PostgresCopyIn> m_copy;
};

} // namespace platform::data
