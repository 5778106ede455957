#pragma once

#include "platform/data/FieldType.h"

#include <QByteArray>
#include <QHash>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

struct sqlite3;
struct sqlite3_stmt;

namespace platform::data {

class Table;

// The imports' fast path: records appended straight through SQLite's interface, without a
// dataset record, a QVariant per value or a bound Qt statement. The stored values are exactly
// those of the dataset layer (its conversion functions are used for everything but plain text).
// One prepared INSERT of the chosen fields is reused for every record; fields not chosen get
// their column defaults.
class SqliteAppender {
public:
    // Texts are read by the forms of `locale` (see FieldConversion.h).
    SqliteAppender(Table& table, const QStringList& fieldNames, const QLocale& locale = QLocale());
    ~SqliteAppender();
    SqliteAppender(const SqliteAppender&) = delete;
    SqliteAppender& operator=(const SqliteAppender&) = delete;

    FieldType type(int c) const { return m_types[c]; }
    const QString& name(int c) const { return m_names[c]; }
    // Sets field c of the next record from its text as Field::setAsString does (empty is null);
    // throws the dataset layer's conversion error, or a German message for a text longer than the
    // field's declared length (which SQLite itself would store).
    void setText(int c, const QString& text);
    // Stores the record; throws platform::Error with SQLite's reason.
    void insert();

private:
    struct Bound {
        enum Kind { Null, Integer, Real, Text, Blob } kind = Null;
        qint64 integer = 0;
        double real = 0;
        QByteArray bytes; // UTF-8 of a text, bytes of a blob
    };
    static Bound resolve(const QVariant& stored);
    void bind(int c, const Bound& value);

    Table& m_table;
    QLocale m_locale;
    QVector<FieldType> m_types;
    QVector<int> m_sizes; // declared lengths of text fields, 0 for any length
    QVector<QString> m_names;
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
    QVector<QHash<QString, Bound>> m_converted; // text -> stored value for fields other than text
    QVector<QByteArray> m_utf8;                 // the bound texts and blobs of the next record
};

} // namespace platform::data
