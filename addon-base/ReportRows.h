#pragma once

#include <QList>
#include <QString>

namespace tavik {

// How the rows of the report table "Zeugnis" belong to the pupils of "Namen". Each report row
// names its pupil by the pupil's key ("Nummer" of "Namen") in a column of its own; the database
// keeps that column unique, so a pupil has at most one row. Rows without a key (a class made
// elsewhere, a row added by hand) are paired by name instead, by the one rule below. The class
// editor, its undo, the report workbook and the report add-on all pair rows through this.
namespace reportrows {

// The column of "Zeugnis" that holds the pupil's key, and its unique index.
inline const QString kPupilKeyColumn = QStringLiteral("Schuelernummer");
inline const QString kPupilKeyIndex = QStringLiteral("Zeugnis_Schuelernummer");

struct Pupil {
    qint64 key = 0; // "Nummer"; 0 when unknown (a pupil table without the field)
    QString name;
    QString vorname;
};

struct Row {
    qint64 pupilKey = 0; // 0 when the row has no key
    QString name;
    QString vorname;
};

// The report row of each pupil (an index into `rows`, or -1). A row serves at most one pupil.
// 1. A row whose key is the pupil's key is that pupil's row. A row with a key belongs to that
//    key only, even when no pupil of the list has it.
// 2. A pupil still without a row takes a row without a key by name, case-sensitively: first the
//    exact matches, in the order of `pupils` (two pupils of the same name take two rows in row
//    order); then a pupil still without a row takes a row whose NAME and VORNAME begin with the
//    pupil's only when it is the one such row not taken and no other pupil matches that row by
//    prefix. An empty name or first name matches only exactly.
QList<int> assign(const QList<Pupil>& pupils, const QList<Row>& rows);

} // namespace reportrows
} // namespace tavik
