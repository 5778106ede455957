#pragma once

// Reading and appending the records of a class table on a PostgreSQL server through COPY, for
// the 100,000-record exports and imports: the dataset layer reads and stores every record with
// a statement of its own. The values and text forms are exactly those of the dataset layer (its
// conversion functions are used for everything but plain text and whole numbers).

#include "platform/data/FieldType.h"
#include "platform/data/PostgresCopy.h"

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

// Whether the table is open, lies on a PostgreSQL server and the chosen fields can go through
// COPY's text format (binary fields take the dataset path).
bool postgresCopySuits(const Table& table, const QVector<int>& fieldIndexes);

// Walks a table in record order (its key) and gives the text form of chosen fields.
class PostgresTextReader {
public:
    // Text forms follow `locale` (see FieldConversion.h).
    PostgresTextReader(Table& table, const QVector<int>& fieldIndexes, const QLocale& locale = QLocale());

    // Moves to the next record; false after the last. Throws platform::Error on a read error.
    bool next();
    // The text of column c (index into fieldIndexes) of the current record, as Field::asString
    // gives it. Valid until the next call of text() or next().
    QStringView text(int c);
    // The value of column c when it is a whole-number field holding a number.
    bool storedInteger(int c, qint64& value);
    // The UTF-8 bytes of column c when it is a text field whose value needs no unescaping (a
    // null value of any field gives no bytes); false for every other value, whose form text()
    // gives. Valid until the next call of next().
    bool storedUtf8(int c, const char*& data, qsizetype& size);

private:
    QVector<FieldType> m_types;
    QLocale m_locale;
    std::unique_ptr<PostgresCopyOut> m_copy;
    QVector<const char*> m_begin; // the current row's fields, still escaped
    QVector<qsizetype> m_size;
    QString m_scratch;
    QVector<QString> m_columnTexts;
    QVector<QHash<QByteArray, QString>> m_texts; // stored text -> shown text, per column
};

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
