// Writes a class database whose table "Namen" holds the benchmark table of bench/spreadsheet
// (100,000 rows x 15 fields, every value as the text the bare program hands to libxlsxwriter),
// so that `tavik excel-export` and the bare program write the same cells.
#include "BenchData.h"

#include "platform/core/Error.h"
#include "platform/data/Connection.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CLASS.sqlite\n", argv[0]);
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    QFile::remove(path);
    try {
        auto c = platform::data::Connection::openSqlite(path, true);
        QString columns;
        QString marks;
        for (int i = 0; i < benchdata::kFields; ++i) {
            columns += QStringLiteral("%1F%2 VARCHAR(60)").arg(i ? ", " : "").arg(i + 1);
            marks += i ? QStringLiteral(", ?") : QStringLiteral("?");
        }
        c->execute(QStringLiteral("CREATE TABLE Namen (%1)").arg(columns));
        // The other tables a class database has, so that the host opens it.
        c->execute(QStringLiteral(
            "CREATE TABLE Faecher (Nummer INTEGER PRIMARY KEY AUTOINCREMENT, Fach VARCHAR(40))"));
        c->execute(QStringLiteral(
            "CREATE TABLE Klassendaten (Kennung VARCHAR(40), Klassenstufe VARCHAR(10), Ort "
            "VARCHAR(40), Schule VARCHAR(80), Klassenlehrer VARCHAR(60), Schulleitung VARCHAR(60))"));
        c->beginTrans();
        const QString insert = QStringLiteral("INSERT INTO Namen VALUES (%1)").arg(marks);
        for (int r = 0; r < benchdata::kRows; ++r) {
            QVariantList values;
            for (int f = 0; f < benchdata::kFields; ++f)
                values << QString::fromStdString(benchdata::field(r, f).text);
            c->execute(insert, values);
        }
        c->commitTrans();
    } catch (const platform::Error& e) {
        std::fprintf(stderr, "%s\n", e.fullText().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
