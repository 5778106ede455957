#pragma once

#include "platform/data/RecordSource.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace platform::data {

class Table;

// Reads a table of an SQLite database in row-id order straight through SQLite's interface:
// the dataset layer converts every value through a QVariant and a bound Qt statement, which
// costs several times what the file work of a 100,000-record export costs. Values and texts are
// those of the dataset layer (its conversions are used for everything but plain text, whole
// numbers and flags).
class SqliteRecordSource : public RecordSource {
public:
    SqliteRecordSource(const Table& table, const QVector<int>& fieldIndexes,
                       const QLocale& locale = QLocale());
    ~SqliteRecordSource() override;

    bool next() override;
    bool isNull(int c) override;
    bool integer(int c, qint64& value) override;
    bool boolean(int c, bool& value) override;
    bool date(int c, QDate& value) override;
    bool utf8(int c, const char*& data, qsizetype& size) override;
    QVariant value(int c) override;
    QStringView text(int c) override;

private:
    QVariant rawValue(int c) const;    // what the Qt SQLite driver gives the dataset layer
    const QVariant& storedDate(int c); // the held value of a date field stored as text

    const Table& m_table;
    QLocale m_locale;
    std::vector<unsigned char> m_integer; // per column: a whole-number field
    std::vector<unsigned char> m_text;    // per column: a text field
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
    QString m_scratch;
    QString m_trueText;
    QString m_falseText;
    QVector<QHash<QByteArray, QString>> m_dateTexts;   // stored date text -> shown text, per column
    QVector<QHash<QByteArray, QVariant>> m_dateValues; // stored date text -> held value, per column
};

} // namespace platform::data
