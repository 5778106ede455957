#pragma once

#include "addon-base/ReportRows.h"
#include "host/core/ClassDatabase.h"
#include "platform/data/FieldType.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <optional>

namespace host {

// One pupil as the editor shows it: the row id of "Namen" and the held values of its fields in
// the order of PupilColumns (every field but "Nummer").
struct PupilRecord {
    qint64 rowId = 0;
    QVector<QVariant> values;
};

// A pupil's marks: the report row that belongs to the pupil (0 when there is none yet), the
// promotion mark and one value per subject (invalid QVariant for a missing mark).
struct MarkRecord {
    qint64 reportRowId = 0;
    QVariant promoted;
    QVector<QVariant> marks;
};

// Everything a deleted pupil had, so that undo can bring it back as it was.
struct PupilSnapshot {
    PupilRecord pupil;
    QStringList reportColumns;
    QVariantList reportValues; // empty when the pupil had no report row
    qint64 reportRowId = 0;
};

// A removed subject with the marks that went with it.
struct SubjectSnapshot {
    QString name;
    int position = 0;        // place in the subject list
    qint64 subjectRowId = 0; // its row in "Faecher"
    QList<QPair<qint64, QVariant>> marks;
};

// A mark as typed: 1 to 6 with an optional decimal ("2,5", "2.5"); empty text clears the mark.
// Anything else throws platform::Error with a German message.
std::optional<double> parseMark(const QString& text);
// The text form of a mark in the German way ("2,5", "3").
QString markText(const QVariant& mark);

// The class editor's operations on a class database (a file or a class on a server). Every
// change runs in a transaction of its own, so that nothing is half stored when the file is locked
// or full or the server refuses; identifiers are quoted and values bound. Rows are named by
// their key "Nummer", the same on every database. A report row belongs to the pupil whose key it
// holds; rows without a key are paired by name (tavik::reportrows, the rule of the report add-on).
class ClassEditor {
public:
    explicit ClassEditor(ClassDatabase& db);

    ClassDatabase& database() const { return m_db; }

    // The editable fields of "Namen" in table order ("Nummer" left out).
    const QList<platform::data::FieldDef>& pupilColumns() const { return m_columns; }
    int columnIndex(const QString& field) const; // -1 when there is no such field
    QList<PupilRecord> loadPupils() const;

    // The value of a typed text for a field, by the field's type (dates as 15.03.2016, numbers
    // with a decimal comma, Boolean fields as Wahr/Falsch) and meaning (the gender as "W", "M" or
    // "D" for its usual spellings); throws Error with a German message, also for a text longer
    // than the field's declared length.
    QVariant parseField(int column, const QString& text) const;

    // Stores one field of one pupil; a new name or first name takes the pupil's report row along.
    // With `expected` (the value the caller read) a field that someone else has changed since is
    // not overwritten: the change is refused with a German message that names the current value.
    void setPupilValue(qint64 rowId, int column, const QVariant& value,
                       const std::optional<QVariant>& expected = std::nullopt);
    // Appends a pupil (with `rowId` 0 a new row id) and returns its row id.
    qint64 addPupil(const QVector<QVariant>& values, qint64 rowId = 0);
    // Deletes the pupil and its report row; returns what undo needs to restore both. With
    // `expected` (what this session wrote: a new pupil for the undo of adding one, the snapshot
    // for the redo of a deletion) the pupil is deleted only while its fields and marks are still
    // those; otherwise the deletion is refused with the changed field and its current value.
    PupilSnapshot deletePupil(qint64 rowId, const PupilSnapshot* expected = nullptr);
    void restorePupil(const PupilSnapshot& snapshot);

    // The subjects ("Faecher" in its order) that are columns of the report table.
    QStringList subjects() const;
    // The marks of every pupil, in the order of `pupils`.
    QList<MarkRecord> loadMarks(const QList<PupilRecord>& pupils) const;
    // The marks of one report row (an empty record when there is no such row).
    MarkRecord marksOfRow(qint64 reportRowId) const;
    // Sets a mark (or "Versetzt" with subject "Versetzt"); creates the pupil's report row when it
    // has none (promoted, unless this change sets "Versetzt"). Returns the report row id.
    // `expected` as for setPupilValue; an undo passes the value it stored, so it changes nothing
    // that someone else has changed since.
    qint64 setMark(qint64 pupilRowId, const QString& subject, const QVariant& value,
                   const std::optional<QVariant>& expected = std::nullopt);

    // The class data ("Klassendaten") in one transaction, field by field: with `expected` (what
    // the caller read) only the fields that differ from it are written, each only where it still
    // holds the value read; a field someone else changed since is refused with its current value.
    // A text longer than its column's declared length is refused with a German message naming
    // field, limit and value.
    void setClassInfo(const ClassInfo& info, const std::optional<ClassInfo>& expected = std::nullopt);
    void checkClassInfoLengths(const ClassInfo& info) const;

    void addSubject(const QString& name);
    void renameSubject(const QString& from, const QString& to);
    int markCount(const QString& subject) const;
    SubjectSnapshot removeSubject(const QString& name);
    void restoreSubject(const SubjectSnapshot& snapshot);

    // Checks a new subject name: not empty, no other subject or report column of that name.
    void checkSubjectName(const QString& name, const QString& except = {}) const;

    // The report row that belongs to a pupil; 0 when it has none.
    qint64 reportRowOf(qint64 pupilRowId) const;

private:
    // The class's pupils and report rows with the pairing of tavik::reportrows::assign.
    struct Pairing {
        QList<tavik::reportrows::Pupil> pupils; // key = "Nummer" of "Namen"
        QList<tavik::reportrows::Row> rows;
        QList<qint64> rowIds; // "Nummer" of each report row
        QList<int> rowOf;     // per pupil an index into rows, or -1
    };
    Pairing pairing() const;
    void claimReportRow(qint64 reportRowId, qint64 pupilRowId);
    void checkUnchanged(const PupilSnapshot& now, const PupilSnapshot& expected) const;
    static MarkRecord markRecord(const QStringList& subjects, const QVariantList& row, int first);
    QString pupilName(qint64 rowId, QString* firstName) const;
    void inTransaction(const std::function<void()>& work) const;
    // Updates one column of one row where it still holds `expected`; when another user changed
    // it since, throws the German refusal naming `what` and the current value.
    void updateChecked(const QString& table, qint64 rowId, const QString& column,
                       platform::data::FieldType type, const QVariant& value,
                       const std::optional<QVariant>& expected, const QString& what);

    ClassDatabase& m_db;
    QList<platform::data::FieldDef> m_columns;
};

} // namespace host
