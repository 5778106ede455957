#include "platform/data/SqliteAppender.h"
#include "platform/data/Connection.h"
#include "platform/data/Table.h"
#include "testsupport/TestSupport.h"

#include <QDir>
#include <QLocale>
#include <gtest/gtest.h>

using namespace platform::data;

// The appender stores every value exactly as the dataset layer does: the same SQLite type and
// the same bytes, for texts of every kind, cached dates, numbers and flags, blobs and nulls.
TEST(SqliteAppender, StoresWhatTheDatasetPathStores) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    testsupport::TempDir dir;
    auto cn = Connection::openSqlite(dir.file("klasse.sqlite"), true);
    cn->execute("CREATE TABLE Alle (Nummer INTEGER PRIMARY KEY AUTOINCREMENT, S VARCHAR(40), M TEXT, "
                "I INTEGER, F DOUBLE, B BOOLEAN, DA DATE, DT DATETIME, BL BLOB)");
    const QStringList names{"S", "M", "I", "F", "B", "DA", "DT", "BL"};
    const QList<QStringList> records{
        {"Müller", "Zeile 1\r\nZeile 2", "-123456", "12,5", "Wahr", "15.03.2016", "15.03.2016 14:30:00",
         "binär"},
        {QString::fromUtf16(u"Zoë 😀 €"), QString::fromUtf16(u"Łukasz Şükrü ß\U0001F600"), "0", "0,1",
         "Falsch", "29.02.2000", "01.01.1916 00:00:00", "x"},
        {"", "", "", "", "", "", "", ""},
        {"Müller", "01067", "-123456", "12,5", "Wahr", "15.03.2016", "15.03.2016 14:30:00", "binär"},
    };
    Table table(*cn, "Alle");
    table.open();
    for (const QStringList& record : records) {
        table.append();
        for (int c = 0; c < names.size(); ++c)
            table.fieldByName(names[c]).setAsString(record[c]);
        table.post();
    }
    {
        SqliteAppender appender(table, names);
        for (const QStringList& record : records) {
            for (int c = 0; c < names.size(); ++c)
                appender.setText(c, record[c]);
            appender.insert();
        }
    }
    QStringList columns;
    for (const QString& name : names)
        columns << QStringLiteral("typeof(%1) || ':' || hex(%1)").arg(name);
    const auto stored = cn->select("SELECT " + columns.join(", ") + " FROM Alle ORDER BY Nummer");
    ASSERT_EQ(stored.size(), 2 * records.size());
    for (int r = 0; r < records.size(); ++r)
        EXPECT_EQ(stored[r + records.size()], stored[r]) << "record " << r;
    EXPECT_EQ(stored[1][0].toString(), "text:" + QStringLiteral("Zoë 😀 €").toUtf8().toHex().toUpper());
    EXPECT_EQ(stored[2][0].toString(), "null:");
    QLocale::setDefault(QLocale::c());
}

// A class file below C:\Users\Jürgen, or below a folder whose name the ANSI code page of
// Windows cannot hold: SQLite gets the UTF-8 name and creates, fills and reopens exactly that
// file (no second file under a code page's '?' spelling).
TEST(SqliteAppender, ClassFilesBelowFoldersWithUmlautsAndLettersOutsideTheCodePage) {
    testsupport::TempDir dir;
    for (const QString& folder : {QStringLiteral("Jürgen"), QStringLiteral("Łukasz Şükrü")}) {
        SCOPED_TRACE(folder.toStdString());
        ASSERT_TRUE(QDir(dir.path()).mkpath(folder));
        const QString path = dir.file(folder + QStringLiteral("/Klasse 3ä.sqlite"));
        {
            auto cn = Connection::openSqlite(path, true);
            cn->execute("CREATE TABLE Namen (Nummer INTEGER PRIMARY KEY AUTOINCREMENT, Name VARCHAR(40))");
            Table table(*cn, "Namen");
            table.open();
            SqliteAppender appender(table, {"Name"});
            appender.setText(0, QStringLiteral("Müller"));
            appender.insert();
        }
        EXPECT_EQ(QDir(dir.file(folder)).entryList(QDir::Files),
                  QStringList{QStringLiteral("Klasse 3ä.sqlite")});
        auto reopened = Connection::openSqlite(path, false, true);
        EXPECT_EQ(reopened->select("SELECT Name FROM Namen"),
                  (QList<QVariantList>{{QStringLiteral("Müller")}}));
    }
}
