#pragma once

#include <QString>
#include <QStringList>
#include <memory>

namespace platform::data {
class ClientDataSet;
class Connection;
class Table;
} // namespace platform::data

namespace host {

// The class data that the add-ons ask for through Info().
struct ClassInfo {
    QString kennung;
    QString klassenstufe;
    QString ort;
    QString schule;
    QString klassenlehrer;
    QString schulleitung;
};

// One class database: the pupil table "Namen", the report table "Zeugnis", the subject list
// "Faecher" and the class data "Klassendaten". An SQLite file by default; a class on a school's
// PostgreSQL server is a schema there, named by a URI
// (postgresql://lehrer@server/schule?schema=klasse_3a).
class ClassDatabase {
public:
    static constexpr const char* kPupilTable = "Namen";
    static constexpr const char* kReportTable = "Zeugnis";

    // Opens the class at `path` (a file, or a PostgreSQL URI); with `create` a missing file or
    // schema becomes an empty class with the standard tables. Throws platform::Error when it
    // cannot be opened or is no class database. A file or folder that cannot be written, or a
    // class the server user may not change, is opened read-only (readOnly() tells). `password`
    // is for a server only; without it libpq looks in .pgpass. It is never kept.
    static std::unique_ptr<ClassDatabase> open(const QString& path, bool create,
                                               const QString& password = {});
    // True when `path` names a class on a server rather than a file.
    static bool isServerAddress(const QString& path);
    ~ClassDatabase();

    // The file's absolute path, or the server URI without a password.
    const QString& path() const { return m_path; }
    bool onServer() const;
    bool readOnly() const { return m_readOnly; }
    // The tables of a class that this file lacks ("Zeugnis", "Faecher", "Klassendaten"), and
    // adding them (with the default subjects when "Faecher" is new), touching nothing else.
    QStringList missingTables() const;
    void addMissingTables();
    platform::data::Connection& connection() const { return *m_connection; }
    // The open pupil table; its cursor is shared with every add-on.
    platform::data::Table& pupils() const { return *m_pupils; }
    // The report data as an open in-memory dataset, read afresh from the report table.
    platform::data::ClientDataSet& reportData();
    // The report subjects in their order (read on first use and after reload()).
    QStringList& subjects();
    // Whether "Zeugnis" has the column that names each row's pupil by key
    // (tavik::reportrows::kPupilKeyColumn). A class that lacks it gets it when it is opened for
    // writing; a class opened read-only, or whose table this user may not alter, pairs by name.
    bool hasPupilKey() const { return m_hasPupilKey; }
    ClassInfo info() const;
    // Replaces the class data as a whole (a new class, the demo); the class editor stores it
    // field by field with compare-before-write (ClassEditor::setClassInfo).
    void setInfo(const ClassInfo& info);
    // Reads subjects and class data again (after an add-on or the user changed them).
    void reload();

private:
    ClassDatabase() = default;
    void openFile(const QString& path, bool create);
    // Connects and checks the schema; returns its tables.
    QStringList openServer(const QString& uri, bool create, const QString& password);
    void finishOpen(bool create, const QStringList& tables);
    void createSchema();
    void createPupilKeyIndex();
    // Adds the pupil-key column where it is missing and gives every row without a key the key of
    // the pupil the name rule pairs it with, in one transaction; a refusal leaves the class as
    // it was.
    void adoptReportRows();
    void adoptUnkeyedRows();
    // Genders stored in another spelling by an earlier version ("w", "männlich") take their one
    // form, in one transaction; texts that are no gender stay as they are (the check before
    // printing names them); a refusal leaves the class as it was.
    void adoptCanonicalGenders();
    bool reportHasKeyColumn() const;
    void addDefaultSubjects();

    QString m_path;
    bool m_readOnly = false;
    std::unique_ptr<platform::data::Connection> m_connection;
    std::unique_ptr<platform::data::Table> m_pupils;
    std::unique_ptr<platform::data::ClientDataSet> m_report;
    QStringList m_subjects;
    bool m_subjectsRead = false;
    bool m_hasPupilKey = false;
};

} // namespace host
