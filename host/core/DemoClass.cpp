#include "host/core/DemoClass.h"

#include "addon-base/tavikfiles.h"
#include "host/core/ClassDatabase.h"
#include "platform/core/Error.h"
#include "platform/core/SafeFileWriter.h"
#include "platform/data/Connection.h"
#include "platform/data/Table.h"

#include <QDate>
#include <QDir>
#include <QVariant>
#include <vector>

namespace host {

namespace {

using platform::data::FieldType;

struct DemoPupil {
    const char* name;
    const char* vorname;
    char geschlecht;
    int year, month, day;
    const char* strasse;
    const char* plz;
    const char* ort;
    const char* telefon;
    bool fahrschueler;
    const char* religion;
    const char* eltern;
    int geschwister;
    const char* bemerkung;
};

// Realistic class data: a brother and sister with the same surname (Jan and Jana Meier), umlauts,
// names from other alphabets, postal codes with a leading zero, and a remark with a line break.
const DemoPupil kPupils[] = {
    {"Meier", "Jan", 'M', 2016, 3, 15, "Lindenstraße 4", "01067", "Dresden", "0351 4711", false, "ev.",
     "Petra Meier", 1, ""},
    {"Meier", "Jana", 'W', 2016, 3, 15, "Lindenstraße 4", "01067", "Dresden", "0351 4711", false, "ev.",
     "Petra Meier", 1, ""},
    {"Müller", "Lena", 'W', 2015, 11, 2, "Am Anger 12", "01069", "Dresden", "0351 220033", false, "kath.",
     "Thomas Müller", 0, "Allergie: Nüsse"},
    {"Schröder", "Lukas", 'M', 2016, 1, 28, "Bautzner Straße 88", "01099", "Dresden", "0351 556677", true,
     "ev.", "Anke Schröder", 2, ""},
    {"Wójcik", "Łukasz", 'M', 2015, 9, 9, "Königsbrücker Straße 3", "01097", "Dresden", "0351 98765", false,
     "kath.", "Agnieszka Wójcik", 1, "Spricht Polnisch und Deutsch"},
    {"Yılmaz", "Şükrü", 'M', 2016, 5, 30, "Hechtstraße 17", "01097", "Dresden", "0351 123123", false,
     "islam.", "Ayşe Yılmaz", 3, ""},
    {"Schulz", "Emma", 'W', 2016, 7, 4, "Görlitzer Straße 21", "01099", "Dresden", "0351 445566", false,
     "ohne", "Katrin Schulz", 0, ""},
    {"Fischer", "Paul", 'M', 2015, 12, 24, "Louisenstraße 9", "01099", "Dresden", "0351 778899", false, "ev.",
     "Jens Fischer", 1, "Geburtstag an Heiligabend"},
    {"Weber", "Mia", 'W', 2016, 2, 29, "Alaunstraße 40", "01099", "Dresden", "0351 332211", false, "ohne",
     "Sabine Weber", 0, ""},
    {"Wagner", "Felix", 'M', 2016, 4, 1, "Prießnitzstraße 6", "01099", "Dresden", "0351 665544", true,
     "kath.", "Markus Wagner", 2, "Brille"},
    {"Becker", "Sophie", 'W', 2015, 10, 13, "Rothenburger Straße 2", "01099", "Dresden", "0351 909090", false,
     "ev.", "Claudia Becker", 1, ""},
    {"Hoffmann", "Ben", 'M', 2016, 6, 18, "Kamenzer Straße 31", "01099", "Dresden", "0351 818181", false,
     "ohne", "Stefan Hoffmann", 0, ""},
    {"Schäfer", "Hannah", 'W', 2016, 8, 7, "Martin-Luther-Straße 14", "01099", "Dresden", "0351 727272",
     false, "ev.", "Ute Schäfer", 2, "Linkshänderin"},
    {"Koch", "Leon", 'M', 2015, 9, 30, "Bischofsweg 50", "01099", "Dresden", "0351 636363", true, "kath.",
     "Frank Koch", 1, ""},
    {"Bauer", "Marie", 'W', 2016, 1, 5, "Jordanstraße 8", "01099", "Dresden", "0351 545454", false, "ohne",
     "Nicole Bauer", 0, ""},
    {"Richter", "Finn", 'M', 2016, 3, 22, "Tannenstraße 3", "01099", "Dresden", "0351 454545", false, "ev.",
     "Holger Richter", 1, ""},
    {"Klein", "Lea", 'W', 2015, 12, 1, "Böhmische Straße 19", "01099", "Dresden", "0351 363636", false,
     "kath.", "Birgit Klein", 2, "Zweisprachig (Deutsch/Französisch)"},
    {"Wolf", "Noah", 'M', 2016, 5, 11, "Förstereistraße 27", "01099", "Dresden", "0351 272727", true, "ohne",
     "Daniel Wolf", 0, ""},
    {"Schröder", "Clara", 'W', 2016, 9, 19, "Bautzner Straße 88", "01099", "Dresden", "0351 556677", true,
     "ev.", "Anke Schröder", 2, ""},
    {"Neumann", "Elias", 'M', 2015, 11, 27, "Eschenstraße 1", "01097", "Dresden", "0351 181818", false, "ev.",
     "Sven Neumann", 1, ""},
    {"Schwarz", "Emilia", 'W', 2016, 2, 14, "Ritzenbergstraße 5", "01099", "Dresden", "0351 090909", false,
     "kath.", "Julia Schwarz", 0, ""},
    {"Zimmermann", "Jonas", 'M', 2016, 7, 23, "Dammweg 12", "01097", "Dresden", "0351 010101", false, "ohne",
     "Ralf Zimmermann", 3, "Fährt mit dem Rad"},
    {"Krüger", "Amélie", 'W', 2015, 10, 3, "Löbtauer Straße 44", "01159", "Dresden", "0351 121212", false,
     "kath.", "Céline Krüger", 1, ""},
    {"Hartmann", "Ömer", 'M', 2016, 4, 16, "Großenhainer Straße 99", "01127", "Dresden", "0351 232323", true,
     "islam.", "Elif Hartmann", 2, ""},
    {"Lange", "Zoë", 'W', 2016, 6, 6, "Hansastraße 7", "01097", "Dresden", "0351 343434", false, "ev.",
     "Maike Lange", 0, "Erste Zeile\nZweite Zeile"},
};

// Marks for each pupil in the order of the default subjects (Deutsch, Mathematik,
// Sachunterricht, Englisch, Musik, Kunst, Sport, Religion); 0 stands for a missing mark (NULL). The last
// pupil (Zoë Lange) is missing from the report table.
const double kMarks[][8] = {
    {2, 1, 2, 2, 1, 2, 1, 2}, {1, 1.5, 1, 2, 1, 1, 2, 1}, {2, 3, 2, 0, 2, 1, 2, 1},
    {3, 2, 2, 3, 3, 2, 1, 2}, {2.5, 2, 3, 1, 2, 3, 2, 2}, {3, 2, 3, 2, 2, 2, 1, 0},
    {1, 2, 1, 1, 1, 1, 2, 1}, {4, 3, 3, 4, 2, 3, 2, 3},   {2, 2, 1, 2, 3, 1, 3, 2},
    {3, 4, 3, 3, 2, 2, 1, 2}, {1, 1, 1, 1, 2, 1, 1, 1},   {2, 3, 2, 2, 0, 3, 1, 2},
    {2, 2, 2, 1, 1, 1, 2, 1}, {4.5, 5, 4, 4, 3, 3, 2, 3}, {2, 1, 2, 2, 2, 2, 2, 2},
    {3, 3, 2, 3, 2, 4, 1, 3}, {1, 2, 1, 1, 1, 2, 2, 1},   {3, 2, 3, 3, 3, 2, 1, 2},
    {2, 2, 2, 2, 1, 1, 3, 2}, {3, 3, 3, 2, 2, 3, 2, 3},   {1.5, 2, 1, 2, 1, 1, 2, 1},
    {5, 4, 4, 5, 3, 3, 2, 4}, {2, 2, 2, 1, 2, 2, 2, 0},   {3, 2, 2, 3, 2, 3, 1, 2},
};

// Writes the demo data into a new, empty class in one transaction.
void fillDemoClass(ClassDatabase* db) {
    {
        auto& c = db->connection();
        c.beginTrans();
        db->setInfo({QStringLiteral("Klasse 3a 2026/27"), QStringLiteral("3a"), QStringLiteral("Dresden"),
                     QStringLiteral("Grundschule am Elbufer"), QStringLiteral("Frau Sabine Krause"),
                     QStringLiteral("Herr Dr. Michael Brandt")});
        // A new class database already lists the default subjects, in the order of kMarks.
        const QDate eintritt(2023, 8, 5);
        // The report table lists Jana Meier before Jan Meier: a lookup by name prefix alone would
        // hand Jan his sister's marks.
        std::vector<QVariantList> reportRows;
        int index = 0;
        for (const DemoPupil& p : kPupils) {
            c.execute(QStringLiteral(
                          "INSERT INTO \"Namen\" (\"Name\", \"Vorname\", \"Geschlecht\", \"Geburtsdatum\","
                          " \"Strasse\", \"PLZ\", \"Ort\", \"Telefon\", \"Eintritt\", \"Fahrschueler\", "
                          "\"Religion\","
                          " \"Erziehungsberechtigte\", \"Geschwister\", \"Bemerkung\")"
                          " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                      {QString::fromUtf8(p.name), QString::fromUtf8(p.vorname), QString(QChar(p.geschlecht)),
                       QDate(p.year, p.month, p.day).toString(Qt::ISODate), QString::fromUtf8(p.strasse),
                       QString::fromUtf8(p.plz), QString::fromUtf8(p.ort), QString::fromUtf8(p.telefon),
                       eintritt.toString(Qt::ISODate), c.storageValue(FieldType::Boolean, p.fahrschueler),
                       QString::fromUtf8(p.religion), QString::fromUtf8(p.eltern), p.geschwister,
                       *p.bemerkung ? QVariant(QString::fromUtf8(p.bemerkung)) : QVariant()});
            if (index < int(std::size(kMarks))) {
                QVariantList values{QString::fromUtf8(p.name), QString::fromUtf8(p.vorname),
                                    c.storageValue(FieldType::Boolean, kMarks[index][0] < 4.5)};
                for (double mark : kMarks[index])
                    values << (mark > 0 ? QVariant(mark) : QVariant());
                reportRows.push_back(values);
            }
            ++index;
        }
        std::swap(reportRows[0], reportRows[1]);
        for (const QVariantList& values : reportRows)
            c.execute(
                QStringLiteral("INSERT INTO \"Zeugnis\" (\"NAME\", \"VORNAME\", \"Versetzt\", \"Deutsch\","
                               " \"Mathematik\", \"Sachunterricht\", \"Englisch\", \"Musik\", \"Kunst\","
                               " \"Sport\", \"Religion\") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                values);
        c.commitTrans();
    }
}

} // namespace

void createDemoClass(const QString& path) {
    if (ClassDatabase::isServerAddress(path)) {
        auto db = ClassDatabase::open(path, true);
        if (db->readOnly())
            throw platform::Error(
                QStringLiteral("Die Klasse auf dem Schulserver darf nicht geändert werden."), db->path());
        if (db->pupils().recordCount() > 0 ||
            !db->connection().select(QStringLiteral("SELECT 1 FROM \"Zeugnis\" LIMIT 1")).isEmpty())
            throw platform::Error(
                QStringLiteral("In „%1“ steht schon eine Klasse; die Demoklasse braucht eine "
                               "neue, leere Klasse.")
                    .arg(db->connection().schema()),
                db->path());
        try {
            fillDemoClass(db.get());
        } catch (...) {
            if (db->connection().inTransaction())
                db->connection().rollbackTrans();
            throw;
        }
        return;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    platform::SafeFileWriter writer(path);
    {
        auto db = ClassDatabase::open(writer.tempPath(), true);
        fillDemoClass(db.get());
    }
    writer.commit();
}

QString defaultDemoDatabasePath() {
    // Beside the program's other data (the roaming application data on Windows).
    return tavik::getappdatapath() + QDir::separator() + QStringLiteral("Demoklasse.sqlite");
}

} // namespace host
