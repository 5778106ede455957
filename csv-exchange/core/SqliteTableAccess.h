#pragma once

// Reading and appending the records of an SQLite table through SQLite's own interface, for the
// 100,000-record exports and imports: the dataset layer converts every value through a QVariant
// and a bound Qt statement, which costs several times what the file work costs. The values and
// text forms are exactly those of the dataset layer (its conversion functions are used for
// everything but plain text).

#include "platform/data/FieldType.h"

#include <QHash>
#include <QString>
#include <QStringView>
#include <QVariant>
#include <QVector>

struct sqlite3;
struct sqlite3_stmt;

namespace platform::data {
class Table;
}

namespace tavikcsv {

// How records are read and written: a table in an SQLite database straight through SQLite (the
// same values and texts, several times faster), or always through the dataset's fields.
enum class TableAccess { Fastest, DataSetOnly };

// The SQLite connection behind a table, or null when it is reached through another driver or a
// column hides SQLite's row id (the record order would then be unknown).
sqlite3* sqliteHandleOf(const platform::data::Table& table);

// Walks a table in record order (its row ids) and gives the text form of chosen fields.
class SqliteTextReader {
public:
    SqliteTextReader(const platform::data::Table& table, const QVector<int>& fieldIndexes);
    ~SqliteTextReader();
    SqliteTextReader(const SqliteTextReader&) = delete;
    SqliteTextReader& operator=(const SqliteTextReader&) = delete;

    // Moves to the next record; false after the last. Throws platform::Error on a read error.
    bool next();
    // The text of column c (index into fieldIndexes) of the current record, as Field::asString
    // gives it. Valid until the next call of text() or next().
    QStringView text(int c);

private:
    const platform::data::Table& m_table;
    QVector<platform::data::FieldType> m_types;
    QVector<QString> m_names;
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
    QString m_scratch;
    QString m_trueText;
    QString m_falseText;
    QVector<QHash<QByteArray, QString>> m_dateTexts; // stored date text -> shown text, per column
};

// Appends records with values for chosen fields, one prepared INSERT reused.
class SqliteAppender {
public:
    SqliteAppender(platform::data::Table& table, const QStringList& fieldNames);
    ~SqliteAppender();
    SqliteAppender(const SqliteAppender&) = delete;
    SqliteAppender& operator=(const SqliteAppender&) = delete;

    platform::data::FieldType type(int c) const { return m_types[c]; }
    const QString& name(int c) const { return m_names[c]; }
    // Sets field c of the next record from its text as Field::setAsString does (empty is null);
    // throws the dataset layer's conversion error.
    void setText(int c, const QString& text);
    // Stores the record; throws platform::Error with SQLite's reason.
    void insert();

private:
    void bind(int c, const QVariant& stored);

    platform::data::Table& m_table;
    QVector<platform::data::FieldType> m_types;
    QVector<QString> m_names;
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
    QVector<QHash<QString, QVariant>> m_converted; // text -> stored value for date and time fields
    QVector<QByteArray> m_utf8;                    // the bound texts of the next record
};

} // namespace tavikcsv
