// Builds the class of the report-card row of bench/run-all.sh: a class database with PUPILS
// pupils (default 1,000), each with a row of marks in the report table "Zeugnis" for the eight
// default subjects, so that every merged report shows its grade table filled. The template
// slots not set yet get the shipped templates, as the demo does, so `tavik zeugnis --slot 3`
// finds "Zeugnis 3. Klasse 1. HJ" (run it with the same HOME / XDG_CONFIG_HOME as tavik).
// Usage: tavik_zeugnis_bench_class CLASS.sqlite [PUPILS]
#include "addon-base/TemplateSlots.h"
#include "host/core/ClassDatabase.h"
#include "platform/core/Error.h"
#include "platform/data/Connection.h"
#include "platform/data/FieldType.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "Aufruf: %s KLASSE.sqlite [ANZAHL]\n", argv[0]);
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const int count = argc > 2 ? std::atoi(argv[2]) : 1000;
    const char* names[] = {"Meier", "Müller", "Schröder", "Weiß",  "Koch",
                           "Groß",  "Becker", "Wójcik",   "Yılmaz"};
    const char* firsts[] = {"Jan", "Jana", "Lena", "Jörg", "Zoë", "Ömer", "Paul", "Mia", "Łukasz", "Amélie"};
    const char* genders = "MWWMWMMWMW";
    const char* streets[] = {"Lindenstraße", "Am Anger", "Bautzner Straße", "Hechtstraße", "Alaunstraße"};
    // Marks as teachers give them: whole and half marks from 1 to 6.
    const double marks[] = {1, 1.5, 2, 2.5, 3, 3.5, 4, 4.5, 5, 6};
    try {
        QFile::remove(path);
        auto db = host::ClassDatabase::open(path, true);
        auto& c = db->connection();
        c.beginTrans();
        db->setInfo({QStringLiteral("Klasse 3a 2026/27"), QStringLiteral("3a"), QStringLiteral("Dresden"),
                     QStringLiteral("Grundschule am Elbufer"), QStringLiteral("Frau Sabine Krause"),
                     QStringLiteral("Herr Dr. Michael Brandt")});
        for (int i = 0; i < count; ++i) {
            const QString name = QString::fromUtf8(names[i % 9]);
            const QString first = QString::fromUtf8(firsts[i % 10]) + QString::number(i);
            c.execute(
                QStringLiteral("INSERT INTO Namen (Name, Vorname, Geschlecht, Geburtsdatum, Strasse, PLZ,"
                               " Ort, Telefon, Eintritt, Religion, Erziehungsberechtigte, Geschwister,"
                               " Bemerkung) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {name, first, QString(QLatin1Char(genders[i % 10])),
                 QDate(2016, 1, 1).addDays(i % 365).toString(Qt::ISODate),
                 QString::fromUtf8(streets[i % 5]) + QLatin1Char(' ') + QString::number(i % 120 + 1),
                 QStringLiteral("0%1").arg(1067 + i % 90), QStringLiteral("Dresden"),
                 QStringLiteral("0351 %1").arg(100000 + i), QStringLiteral("2023-08-05"),
                 i % 3 ? QStringLiteral("ev.") : QStringLiteral("kath."), QStringLiteral("Eltern ") + name,
                 i % 4, i % 7 == 0 ? QVariant(QStringLiteral("Erste Zeile\nZweite Zeile")) : QVariant()});
            QVariantList row{name, first, c.storageValue(platform::data::FieldType::Boolean, i % 25 != 0)};
            for (int s = 0; s < 8; ++s)
                row << marks[(i * 7 + s * 3) % 10];
            c.execute(QStringLiteral("INSERT INTO Zeugnis (NAME, VORNAME, Versetzt, Deutsch, Mathematik,"
                                     " Sachunterricht, Englisch, Musik, Kunst, Sport, Religion)"
                                     " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                      row);
        }
        c.commitTrans();
        tavik::templateslots::presetShippedTemplates();
    } catch (const platform::Error& e) {
        std::fprintf(stderr, "%s\n", e.fullText().toLocal8Bit().constData());
        return 1;
    }
    std::printf("%d Schüler mit Noten in %s\n", count, qPrintable(path));
    return 0;
}
