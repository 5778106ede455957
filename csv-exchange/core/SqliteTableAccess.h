#pragma once

// Reading and appending the records of an SQLite table through SQLite's own interface, for the
// 100,000-record exports and imports: the dataset layer converts every value through a QVariant
// and a bound Qt statement, which costs several times what the file work costs. The values and
// text forms are exactly those of the dataset layer (its conversion functions are used for
// everything but plain text).

#include "platform/data/FieldType.h"
#include "platform/data/SqliteAppender.h"
#include "platform/data/SqliteHandle.h"

#include <QHash>
#include <QLocale>
#include <QString>
#include <QStringView>
#include <QVariant>
#include <QVector>

#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace platform::data {
class Table;
}

namespace tavikcsv {

// How records are read and written: a table in an SQLite database straight through SQLite (the
// same values and texts, several times faster), or always through the dataset's fields.
enum class TableAccess { Fastest, DataSetOnly };

using platform::data::sqliteHandleOf;

// Walks a table in record order (its row ids) and gives the text form of chosen fields.
class SqliteTextReader {
public:
    // Text forms follow `locale` (see platform/data/FieldConversion.h).
    SqliteTextReader(const platform::data::Table& table, const QVector<int>& fieldIndexes,
                     const QLocale& locale = QLocale());
    ~SqliteTextReader();
    SqliteTextReader(const SqliteTextReader&) = delete;
    SqliteTextReader& operator=(const SqliteTextReader&) = delete;

    // Moves to the next record; false after the last. Throws platform::Error on a read error.
    bool next();
    // The text of column c (index into fieldIndexes) of the current record, as Field::asString
    // gives it. Valid until the next call of text() or next().
    QStringView text(int c);
    // The value of column c when it is a whole-number field kept as an integer.
    bool storedInteger(int c, qint64& value);
    // The stored UTF-8 bytes of column c when it is a text field kept as text (a null value
    // gives no bytes); false for every other value, whose form text() gives. Valid until the
    // next call of next().
    bool storedUtf8(int c, const char*& data, qsizetype& size);

private:
    const platform::data::Table& m_table;
    QVector<platform::data::FieldType> m_types;
    QVector<QString> m_names;
    QLocale m_locale;
    std::vector<unsigned char> m_integer; // per column: a whole-number field
    std::vector<unsigned char> m_text;    // per column: a text field
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
    QString m_scratch;
    QString m_trueText;
    QString m_falseText;
    QVector<QHash<QByteArray, QString>> m_dateTexts; // stored date text -> shown text, per column
};

using platform::data::SqliteAppender;

} // namespace tavikcsv
