#include "host/core/ClassDatabase.h"

#include "platform/core/Error.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Connection.h"
#include "platform/data/Table.h"

#include <QDir>
#include <QFileInfo>

namespace host {

using platform::data::ClientDataSet;
using platform::data::Connection;
using platform::data::Table;

namespace {

const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS Namen ("
    " Nummer INTEGER PRIMARY KEY AUTOINCREMENT,"
    " Name VARCHAR(40), Vorname VARCHAR(40), Geschlecht VARCHAR(1), Geburtsdatum DATE,"
    " Strasse VARCHAR(60), PLZ VARCHAR(10), Ort VARCHAR(40), Telefon VARCHAR(30),"
    " Eintritt DATE, Fahrschueler BOOLEAN, Religion VARCHAR(20), Erziehungsberechtigte VARCHAR(80),"
    " Geschwister INTEGER, Bemerkung TEXT)",
    "CREATE TABLE IF NOT EXISTS Zeugnis ("
    " Nummer INTEGER PRIMARY KEY AUTOINCREMENT, NAME VARCHAR(40), VORNAME VARCHAR(40), Versetzt BOOLEAN,"
    " Deutsch DOUBLE, Mathematik DOUBLE, Sachunterricht DOUBLE, Englisch DOUBLE, Musik DOUBLE,"
    " Kunst DOUBLE, Sport DOUBLE, Religion DOUBLE)",
    "CREATE TABLE IF NOT EXISTS Faecher (Nummer INTEGER PRIMARY KEY AUTOINCREMENT, Fach VARCHAR(40))",
    "CREATE TABLE IF NOT EXISTS Klassendaten (Kennung VARCHAR(40), Klassenstufe VARCHAR(10), Ort VARCHAR(40),"
    " Schule VARCHAR(80), Klassenlehrer VARCHAR(60), Schulleitung VARCHAR(60))",
};

// The subjects of a new class, the columns of the report table in the same order.
const char* const kDefaultSubjects[] = {"Deutsch", "Mathematik", "Sachunterricht", "Englisch",
                                        "Musik",   "Kunst",      "Sport",          "Religion"};

} // namespace

std::unique_ptr<ClassDatabase> ClassDatabase::open(const QString& path, bool create) {
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        throw platform::Error(
            QStringLiteral("\"%1\" ist keine Klassendatei.").arg(QDir::toNativeSeparators(path)));
    if (!info.exists() && !create)
        throw platform::Error(QStringLiteral("Die Klassendatei \"%1\" wurde nicht gefunden.")
                                  .arg(QDir::toNativeSeparators(path)));
    std::unique_ptr<ClassDatabase> db(new ClassDatabase);
    db->m_path = info.absoluteFilePath();
    // A file without the owner's write bit is kept read-only even for a user who could write it
    // anyway; SQLite writes its journal beside the file, so a folder without write access is
    // read-only too.
    db->m_readOnly = info.exists() && (!info.permission(QFileDevice::WriteOwner) || !info.isWritable() ||
                                       !QFileInfo(info.absolutePath()).isWritable());
    db->m_connection = Connection::openSqlite(db->m_path, create, db->m_readOnly);
    // Another program that holds the file is waited for a moment, then the change is refused
    // with a message (the value stays in the editor).
    db->m_connection->execute(QStringLiteral("PRAGMA busy_timeout = 2000"));
    const QStringList tables = db->m_connection->tableNames();
    if (!tables.contains(QStringLiteral("Namen"), Qt::CaseInsensitive)) {
        if ((!create && !tables.isEmpty()) || db->m_readOnly)
            throw platform::Error(
                QStringLiteral("\"%1\" ist keine Klassendatei: die Tabelle \"Namen\" fehlt.")
                    .arg(db->m_path));
        db->createSchema();
        db->addDefaultSubjects();
    }
    db->m_pupils = std::make_unique<Table>(*db->m_connection, QString::fromLatin1(kPupilTable));
    db->m_pupils->open();
    db->m_report = std::make_unique<ClientDataSet>();
    db->reload();
    return db;
}

ClassDatabase::~ClassDatabase() = default;

void ClassDatabase::createSchema() {
    for (const char* sql : kSchema)
        m_connection->execute(QString::fromLatin1(sql));
}

void ClassDatabase::addDefaultSubjects() {
    if (!m_connection->select(QStringLiteral("SELECT 1 FROM Faecher LIMIT 1")).isEmpty())
        return;
    for (const char* subject : kDefaultSubjects)
        m_connection->execute(QStringLiteral("INSERT INTO Faecher (Fach) VALUES (?)"),
                              {QString::fromUtf8(subject)});
}

QStringList ClassDatabase::missingTables() const {
    QStringList missing;
    for (const char* table : {kReportTable, "Faecher", "Klassendaten"})
        if (!m_connection->tableExists(QString::fromLatin1(table)))
            missing << QString::fromLatin1(table);
    return missing;
}

void ClassDatabase::addMissingTables() {
    const bool newSubjects = !m_connection->tableExists(QStringLiteral("Faecher"));
    m_connection->beginTrans();
    try {
        // Every statement is CREATE TABLE IF NOT EXISTS: existing tables stay as they are.
        createSchema();
        if (newSubjects)
            addDefaultSubjects();
        m_connection->commitTrans();
    } catch (...) {
        m_connection->rollbackTrans();
        throw;
    }
    reload();
}

ClientDataSet& ClassDatabase::reportData() {
    if (m_connection->tableNames().contains(QString::fromLatin1(kReportTable), Qt::CaseInsensitive)) {
        Table report(*m_connection, QString::fromLatin1(kReportTable));
        report.open();
        m_report->loadFrom(report);
        m_report->first();
    }
    return *m_report;
}

ClassInfo ClassDatabase::info() const {
    ClassInfo info;
    if (!m_connection->tableExists(QStringLiteral("Klassendaten")))
        return info;
    const auto rows = m_connection->select(QStringLiteral(
        "SELECT Kennung, Klassenstufe, Ort, Schule, Klassenlehrer, Schulleitung FROM Klassendaten LIMIT 1"));
    if (!rows.isEmpty()) {
        const QVariantList& r = rows.first();
        info = {r.value(0).toString(), r.value(1).toString(), r.value(2).toString(),
                r.value(3).toString(), r.value(4).toString(), r.value(5).toString()};
    }
    return info;
}

void ClassDatabase::setInfo(const ClassInfo& info) {
    m_connection->execute(QStringLiteral("DELETE FROM Klassendaten"));
    m_connection->execute(
        QStringLiteral("INSERT INTO Klassendaten (Kennung, Klassenstufe, Ort, Schule, Klassenlehrer,"
                       " Schulleitung) VALUES (?, ?, ?, ?, ?, ?)"),
        {info.kennung, info.klassenstufe, info.ort, info.schule, info.klassenlehrer, info.schulleitung});
}

void ClassDatabase::reload() {
    m_subjects.clear();
    if (!m_connection->tableExists(QStringLiteral("Faecher")))
        return;
    for (const QVariantList& row :
         m_connection->select(QStringLiteral("SELECT Fach FROM Faecher ORDER BY Nummer")))
        m_subjects << row.value(0).toString();
}

} // namespace host
