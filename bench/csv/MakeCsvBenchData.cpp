// Builds the data of the text exchange benchmarks: a class database with 100,000 pupils (the
// pupil table's 15 fields, umlauts, some values with the separator, quotes or a line break)
// and an empty class database to import into.
#include "host/core/ClassDatabase.h"
#include "platform/data/Connection.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "Aufruf: %s ORDNER [ANZAHL]\n", argv[0]);
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    const int count = argc > 2 ? std::atoi(argv[2]) : 100000;
    const QString big = dir.filePath(QStringLiteral("schueler.sqlite"));
    const QString empty = dir.filePath(QStringLiteral("leer.sqlite"));
    // Both files are removed first, so a second run starts from new databases instead of adding
    // pupils to the old ones.
    QFile::remove(big);
    QFile::remove(empty);
    // The returned database is dropped at once; the call is made for the file it creates.
    host::ClassDatabase::open(empty, true);
    auto db = host::ClassDatabase::open(big, true);
    auto& c = db->connection();
    const char* names[] = {"Meier", "Müller", "Schröder", "Weiß", "Koch", "Groß", "Becker", "Wójcik"};
    const char* firsts[] = {"Jan", "Jana", "Lena", "Jörg", "Zoë", "Ömer", "Paul", "Mia", "Lukas"};
    const char* streets[] = {"Lindenstraße", "Am Anger", "Bautzner Straße", "Hechtstraße", "Alaunstraße"};
    // One transaction spans the inserts, since SQLite would otherwise commit after each row, which
    // is far slower.
    c.beginTrans();
    for (int i = 0; i < count; ++i) {
        // The first matching test wins: row 350 divides by 50 and by 70 and gets the line break,
        // row 210 divides by 70 and by 3 and gets the quotes with the separator, and row 1 gets no
        // remark.
        const QString remark = i % 50 == 0   ? QStringLiteral("Erste Zeile\nZweite Zeile")
                               : i % 70 == 0 ? QStringLiteral("Spitzname \"Jo\"; sehr nett")
                               : i % 3 == 0  ? QStringLiteral("Allergie: Nüsse")
                                             : QString();
        // Values follow from the row number, so two runs give the same data. Row 10 becomes
        // Schröder, Jana10, W, born 2015-01-11, Lindenstraße 11, 01077, 0351 100010. A missing
        // remark is bound as a null QVariant and lands as NULL, not as empty text.
        c.execute(
            QStringLiteral("INSERT INTO Namen (Name, Vorname, Geschlecht, Geburtsdatum, Strasse, PLZ, Ort,"
                           " Telefon, Eintritt, Fahrschueler, Religion, Erziehungsberechtigte, Geschwister,"
                           " Bemerkung) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {QString::fromUtf8(names[i % 8]), QString::fromUtf8(firsts[i % 9]) + QString::number(i),
             i % 2 ? QStringLiteral("M") : QStringLiteral("W"),
             QDate(2015, 1, 1).addDays(i % 900).toString(Qt::ISODate),
             QString::fromUtf8(streets[i % 5]) + QLatin1Char(' ') + QString::number(i % 120 + 1),
             QStringLiteral("0%1").arg(1067 + i % 900), QStringLiteral("Dresden"),
             QStringLiteral("0351 %1").arg(100000 + i), QDate(2021, 8, 1).toString(Qt::ISODate), i % 4 == 0,
             i % 3 ? QStringLiteral("ev.") : QStringLiteral("kath."),
             QStringLiteral("Eltern ") + QString::fromUtf8(names[i % 8]), i % 4,
             remark.isEmpty() ? QVariant() : QVariant(remark)});
    }
    c.commitTrans();
    std::printf("%d Schüler in %s\n", count, qPrintable(big));
    return 0;
}
