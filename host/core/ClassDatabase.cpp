#include "host/core/ClassDatabase.h"

#include "addon-base/PupilValues.h"
#include "addon-base/ReportRows.h"
#include "platform/core/Error.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Connection.h"
#include "platform/data/PostgresUri.h"
#include "platform/data/Table.h"

#include <QDir>
#include <QFileInfo>
#include <vector>

namespace host {

using platform::data::ClientDataSet;
using platform::data::Connection;
using platform::data::PostgresUri;
using platform::data::Table;

namespace {

using platform::data::FieldType;

struct ColumnSpec {
    const char* name;
    FieldType type;
    // The length of a String column; the other types used here leave it at 0.
    int size = 0;
};

struct TableSpec {
    const char* name;
    std::vector<ColumnSpec> columns;
};

// The tables of a class. Names are quoted in every statement: PostgreSQL folds unquoted names
// to lower case, SQLite compares them without regard to case either way.
const std::vector<TableSpec>& classTables() {
    static const std::vector<TableSpec> tables = {
        {"Namen",
         {{"Nummer", FieldType::AutoInc},
          {"Name", FieldType::String, 40},
          {"Vorname", FieldType::String, 40},
          {"Geschlecht", FieldType::String, 1},
          {"Geburtsdatum", FieldType::Date},
          {"Strasse", FieldType::String, 60},
          {"PLZ", FieldType::String, 10},
          {"Ort", FieldType::String, 40},
          {"Telefon", FieldType::String, 30},
          {"Eintritt", FieldType::Date},
          {"Fahrschueler", FieldType::Boolean},
          {"Religion", FieldType::String, 20},
          {"Erziehungsberechtigte", FieldType::String, 80},
          {"Geschwister", FieldType::Integer},
          {"Bemerkung", FieldType::Memo}}},
        {"Zeugnis",
         {{"Nummer", FieldType::AutoInc},
          {"Schuelernummer", FieldType::Integer}, // the pupil's "Nummer" (tavik::reportrows)
          {"NAME", FieldType::String, 40},
          {"VORNAME", FieldType::String, 40},
          {"Versetzt", FieldType::Boolean},
          {"Deutsch", FieldType::Float},
          {"Mathematik", FieldType::Float},
          {"Sachunterricht", FieldType::Float},
          {"Englisch", FieldType::Float},
          {"Musik", FieldType::Float},
          {"Kunst", FieldType::Float},
          {"Sport", FieldType::Float},
          {"Religion", FieldType::Float}}},
        {"Faecher", {{"Nummer", FieldType::AutoInc}, {"Fach", FieldType::String, 40}}},
        {"Klassendaten",
         {{"Kennung", FieldType::String, 40},
          {"Klassenstufe", FieldType::String, 10},
          {"Ort", FieldType::String, 40},
          {"Schule", FieldType::String, 80},
          {"Klassenlehrer", FieldType::String, 60},
          {"Schulleitung", FieldType::String, 60}}},
    };
    return tables;
}

QString q(const QString& identifier) {
    return Connection::quoteIdentifier(identifier);
}

// Why a class could not be made on the server: a class of that name that someone else made at
// the same moment (the catalogue's unique name), missing rights, or the server's own cause.
platform::Error creationFailure(const Connection& c, const QString& schema, const platform::Error& e) {
    const QString state = c.errors().isEmpty() ? QString() : c.errors().constLast().sqlState;
    if (state == QLatin1String("23505") || state == QLatin1String("42P06") ||
        state == QLatin1String("42P07") || state == QLatin1String("42710"))
        return platform::Error(
            QStringLiteral("Die Klasse „%1“ wurde eben von jemand anderem auf dem Schulserver "
                           "angelegt. Bitte die Klasse noch einmal öffnen.")
                .arg(schema),
            e.detail());
    if (state == QLatin1String("42501"))
        return platform::Error(
            QStringLiteral("Die Klasse „%1“ kann auf dem Schulserver nicht angelegt werden: "
                           "Ihnen fehlt das Recht dazu.")
                .arg(schema),
            e.detail());
    return platform::Error(
        QStringLiteral("Die Klasse „%1“ kann auf dem Schulserver nicht angelegt werden. %2")
            .arg(schema, e.message()),
        e.detail());
}

// The subjects of a new class, the columns of the report table in the same order.
const char* const kDefaultSubjects[] = {"Deutsch", "Mathematik", "Sachunterricht", "Englisch",
                                        "Musik",   "Kunst",      "Sport",          "Religion"};

} // namespace

bool ClassDatabase::isServerAddress(const QString& path) {
    return PostgresUri::isUri(path);
}

bool ClassDatabase::onServer() const {
    return m_connection->backend() == platform::data::Backend::Postgres;
}

std::unique_ptr<ClassDatabase> ClassDatabase::open(const QString& path, bool create,
                                                   const QString& password) {
    std::unique_ptr<ClassDatabase> db(new ClassDatabase);
    QStringList tables;
    if (isServerAddress(path)) {
        tables = db->openServer(path, create, password);
    } else {
        db->openFile(path, create);
        tables = db->m_connection->tableNames();
    }
    db->finishOpen(create, tables);
    return db;
}

// The checks come before the connection so that a folder or a missing file gets its own message. A
// new file leaves m_readOnly false, as that expression starts with info.exists().
void ClassDatabase::openFile(const QString& path, bool create) {
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        throw platform::Error(
            QStringLiteral("\"%1\" ist keine Klassendatei.").arg(QDir::toNativeSeparators(path)));
    if (!info.exists() && !create)
        throw platform::Error(QStringLiteral("Die Klassendatei \"%1\" wurde nicht gefunden.")
                                  .arg(QDir::toNativeSeparators(path)));
    m_path = info.absoluteFilePath();
    // A file without the owner's write bit is kept read-only even for a user who could write it
    // anyway; SQLite writes its journal beside the file, so a folder without write access is
    // read-only too.
    m_readOnly = info.exists() && (!info.permission(QFileDevice::WriteOwner) || !info.isWritable() ||
                                   !QFileInfo(info.absolutePath()).isWritable());
    m_connection = Connection::openSqlite(m_path, create, m_readOnly);
    // Another program that holds the file is waited for a moment, then the change is refused
    // with a message (the value stays in the editor).
    m_connection->execute(QStringLiteral("PRAGMA busy_timeout = 2000"));
}

QStringList ClassDatabase::openServer(const QString& uri, bool create, const QString& password) {
    const PostgresUri address = PostgresUri::parse(uri);
    m_path = address.text();
    m_connection = Connection::openPostgres(address, password);
    Connection& c = *m_connection;
    // A row another teacher holds in an unfinished change is waited for a moment, not forever.
    c.execute(QStringLiteral("SET lock_timeout = '5s'"));
    const QString schema = address.schemaName();
    // Whether the schema exists and may be used, in one query. Functions and operators are
    // pg_catalog's by name: the class schema is on the search path and may hold look-alikes.
    const QList<QVariantList> found =
        c.select(QStringLiteral(
                     "SELECT pg_catalog.has_schema_privilege(n.oid, 'USAGE') FROM pg_catalog.pg_namespace n "
                     "WHERE n.nspname OPERATOR(pg_catalog.=) ?::pg_catalog.text"),
                 {schema});
    const bool exists = !found.isEmpty();
    if (!exists) {
        if (!create)
            throw platform::Error(
                QStringLiteral("Die Klasse „%1“ gibt es auf dem Schulserver nicht.").arg(schema), m_path);
        try {
            // The program never configures the server: the schema is made with the user's rights.
            c.execute(QStringLiteral("CREATE SCHEMA %1").arg(q(schema)));
        } catch (const platform::Error& e) {
            throw creationFailure(c, schema, e);
        }
    }
    if (exists && !found.value(0).value(0).toBool())
        throw platform::Error(
            QStringLiteral("Sie haben kein Recht, die Klasse „%1“ auf dem Schulserver zu lesen.").arg(schema),
            m_path);
    const QStringList tables = c.tableNames();
    if (tables.contains(QString::fromLatin1(kPupilTable))) {
        // The user's rights on the class decide, as the file's write permission does for a file.
        m_readOnly =
            !c.select(QStringLiteral("SELECT pg_catalog.has_table_privilege(c.oid, 'INSERT, UPDATE, "
                                     "DELETE') FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n "
                                     "ON n.oid OPERATOR(pg_catalog.=) c.relnamespace WHERE n.nspname "
                                     "OPERATOR(pg_catalog.=) ?::pg_catalog.text AND c.relname "
                                     "OPERATOR(pg_catalog.=) ?::pg_catalog.text"),
                      {schema, QString::fromLatin1(kPupilTable)})
                 .value(0)
                 .value(0)
                 .toBool();
    }
    return tables;
}

void ClassDatabase::finishOpen(bool create, const QStringList& tables) {
    if (!tables.contains(QString::fromLatin1(kPupilTable), Qt::CaseInsensitive)) {
        if ((!create && !tables.isEmpty()) || m_readOnly || (onServer() && !create))
            throw platform::Error(onServer()
                                      ? QStringLiteral("„%1“ ist keine Klasse: die Tabelle „Namen“ fehlt.")
                                            .arg(m_connection->schema())
                                      : QStringLiteral("\"%1\" ist keine Klassendatei: die Tabelle "
                                                       "\"Namen\" fehlt.")
                                            .arg(m_path),
                                  m_path);
        // All tables or none.
        m_connection->beginTrans();
        try {
            createSchema();
            addDefaultSubjects();
            m_connection->commitTrans();
        } catch (const platform::Error& e) {
            const platform::Error failure =
                onServer() ? creationFailure(*m_connection, m_connection->schema(), e) : e;
            m_connection->rollbackTrans();
            throw failure;
        }
    }
    // Opening the pupil table reads its columns only; its records are read when first needed
    // (the exchange commands read and write them through their own statements). The subjects
    // are read when first asked for.
    adoptReportRows();
    if (!m_readOnly)
        adoptCanonicalGenders();
    m_pupils = std::make_unique<Table>(*m_connection, QString::fromLatin1(kPupilTable));
    m_pupils->open();
    m_report = std::make_unique<ClientDataSet>();
}

// Defined here because unique_ptr needs the complete types that the header only forward-declares.
// Members go in reverse order, so m_pupils is destroyed before the connection it was built on.
ClassDatabase::~ClassDatabase() = default;

void ClassDatabase::createSchema() {
    for (const TableSpec& table : classTables()) {
        QStringList columns;
        for (const ColumnSpec& column : table.columns)
            columns << q(QString::fromLatin1(column.name)) + ' ' +
                           m_connection->columnType(column.type, column.size);
        m_connection->execute(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)")
                                  .arg(m_connection->qualifiedName(QString::fromLatin1(table.name)),
                                       columns.join(QStringLiteral(", "))));
    }
    if (reportHasKeyColumn()) // an older report table gets the column and its index when it is adopted
        createPupilKeyIndex();
}

void ClassDatabase::createPupilKeyIndex() {
    // A pupil has at most one report row: the database refuses a second row with the same key
    // (rows without a key are not counted).
    m_connection->execute(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                              .arg(q(tavik::reportrows::kPupilKeyIndex), q(QString::fromLatin1(kReportTable)),
                                   q(tavik::reportrows::kPupilKeyColumn)));
}

bool ClassDatabase::reportHasKeyColumn() const {
    for (const platform::data::ColumnInfo& column : m_connection->columns(QString::fromLatin1(kReportTable)))
        if (column.name.compare(tavik::reportrows::kPupilKeyColumn, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void ClassDatabase::adoptReportRows() {
    if (!m_readOnly && m_connection->tableExists(QString::fromLatin1(kReportTable)))
        adoptUnkeyedRows();
    m_hasPupilKey = reportHasKeyColumn();
}

void ClassDatabase::adoptUnkeyedRows() {
    Connection& c = *m_connection;
    const QString report = q(QString::fromLatin1(kReportTable));
    const QString key = q(tavik::reportrows::kPupilKeyColumn);
    const bool hadKey = reportHasKeyColumn();
    if (hadKey &&
        c.select(QStringLiteral("SELECT 1 FROM %1 WHERE %2 IS NULL LIMIT 1").arg(report, key)).isEmpty())
        return; // every row names its pupil already
    c.beginTrans();
    try {
        if (!hadKey) {
            c.execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                          .arg(report, key, c.columnType(FieldType::Integer)));
            createPupilKeyIndex();
        }
        // Rows without a key get the key of the pupil the name rule gives them, once.
        QList<tavik::reportrows::Pupil> pupils;
        for (const QVariantList& r : c.select(QStringLiteral(
                 "SELECT \"Nummer\", \"Name\", \"Vorname\" FROM \"Namen\" ORDER BY \"Nummer\"")))
            pupils.push_back({r.value(0).toLongLong(), r.value(1).toString(), r.value(2).toString()});
        QList<qint64> rowIds;
        QList<tavik::reportrows::Row> rows;
        for (const QVariantList& r : c.select(
                 QStringLiteral("SELECT \"Nummer\", %2, \"NAME\", \"VORNAME\" FROM %1 ORDER BY \"Nummer\"")
                     .arg(report, key))) {
            rowIds << r.value(0).toLongLong();
            rows.push_back({r.value(1).isNull() ? 0 : r.value(1).toLongLong(), r.value(2).toString(),
                            r.value(3).toString()});
        }
        const QList<int> found = tavik::reportrows::assign(pupils, rows);
        for (int p = 0; p < pupils.size(); ++p)
            if (found[p] >= 0 && rows[found[p]].pupilKey == 0)
                c.execute(QStringLiteral("UPDATE %1 SET %2 = ? WHERE \"Nummer\" = ? AND %2 IS NULL")
                              .arg(report, key),
                          {pupils[p].key, rowIds[found[p]]});
        c.commitTrans();
    } catch (const platform::Error&) {
        // A user who may change marks but not the table (on a server), or another teacher who
        // adopted the same rows at the same moment: the rows are paired by name meanwhile.
        if (c.inTransaction())
            c.rollbackTrans();
        c.clearErrors();
    }
}

void ClassDatabase::adoptCanonicalGenders() {
    Connection& c = *m_connection;
    const QString pupils = q(QString::fromLatin1(kPupilTable));
    const QString gender = q(tavik::kGenderField);
    bool hasGender = false;
    for (const platform::data::ColumnInfo& column : c.columns(QString::fromLatin1(kPupilTable)))
        hasGender = hasGender || tavik::isGenderField(column.name);
    if (!hasGender)
        return;
    QList<std::pair<QString, QString>> changes;
    for (const QVariantList& r :
         c.select(QStringLiteral("SELECT DISTINCT %2 FROM %1 WHERE %2 IS NOT NULL").arg(pupils, gender))) {
        const QString held = r.value(0).toString();
        const std::optional<QString> canonical = tavik::canonicalGender(held);
        if (canonical && !canonical->isEmpty() && *canonical != held)
            changes.push_back({held, *canonical});
    }
    if (changes.isEmpty())
        return;
    c.beginTrans();
    try {
        for (const auto& [held, canonical] : changes)
            c.execute(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %2 = ?").arg(pupils, gender),
                      {canonical, held});
        c.commitTrans();
    } catch (const platform::Error&) {
        // A user who may read but not change the pupils (on a server): the check before printing
        // names the pupils whose gender the templates cannot read.
        if (c.inTransaction())
            c.rollbackTrans();
        c.clearErrors();
    }
}

// A list with at least one subject is left alone, so a second call adds no duplicates. The
// database numbers the rows as they are inserted and reload() sorts by Nummer, which keeps the
// order of kDefaultSubjects.
void ClassDatabase::addDefaultSubjects() {
    if (!m_connection->select(QStringLiteral("SELECT 1 FROM \"Faecher\" LIMIT 1")).isEmpty())
        return;
    for (const char* subject : kDefaultSubjects)
        m_connection->execute(QStringLiteral("INSERT INTO \"Faecher\" (\"Fach\") VALUES (?)"),
                              {QString::fromUtf8(subject)});
}

// Namen is not checked, since finishOpen() lets no class open without it.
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
    adoptReportRows();
    reload();
}

// Refills the same dataset on each call, so a reference from an earlier call sees the new rows and
// the cursor back at the first. If the report table is missing, the dataset is returned as it was.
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
        "SELECT \"Kennung\", \"Klassenstufe\", \"Ort\", \"Schule\", \"Klassenlehrer\", \"Schulleitung\" "
        "FROM \"Klassendaten\" LIMIT 1"));
    if (!rows.isEmpty()) {
        const QVariantList& r = rows.first();
        // The values fill ClassInfo by position, so the SELECT list must keep the order of its
        // fields. A missing table or row gives empty strings.
        info = {r.value(0).toString(), r.value(1).toString(), r.value(2).toString(),
                r.value(3).toString(), r.value(4).toString(), r.value(5).toString()};
    }
    return info;
}

// Deleting first keeps the table at one row, which is what info() reads with LIMIT 1.
// fillDemoClass() runs both statements inside its own transaction.
void ClassDatabase::setInfo(const ClassInfo& info) {
    m_connection->execute(QStringLiteral("DELETE FROM \"Klassendaten\""));
    m_connection->execute(
        QStringLiteral("INSERT INTO \"Klassendaten\" (\"Kennung\", \"Klassenstufe\", \"Ort\", \"Schule\","
                       " \"Klassenlehrer\", \"Schulleitung\") VALUES (?, ?, ?, ?, ?, ?)"),
        {info.kennung, info.klassenstufe, info.ort, info.schule, info.klassenlehrer, info.schulleitung});
}

QStringList& ClassDatabase::subjects() {
    if (!m_subjectsRead) {
        m_subjects.clear();
        if (m_connection->tableExists(QStringLiteral("Faecher")))
            for (const QVariantList& row :
                 m_connection->select(QStringLiteral("SELECT \"Fach\" FROM \"Faecher\" ORDER BY \"Nummer\"")))
                m_subjects << row.value(0).toString();
        m_subjectsRead = true;
    }
    return m_subjects;
}

void ClassDatabase::reload() {
    // A list read before is read again at once: add-ons keep a pointer to it.
    if (m_subjectsRead) {
        m_subjectsRead = false;
        subjects();
    }
}

} // namespace host
