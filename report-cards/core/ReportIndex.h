#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace platform::data {
class DataSet;
}

namespace tavikzeugnis {

// The report table read once: per pupil row its NAME, VORNAME, promotion flag (and whether it
// was ever set) and the mark of every report subject. A missing or unreadable mark is 0 (which the grade text
// shows as "---").
class ReportIndex {
public:
    struct Row {
        QString name;
        QString vorname;
        bool versetzt = false;
        QList<double> marks; // in the order of the subjects given to build()
        // "Versetzt" was never set (NULL): the report says not promoted, though nobody decided it.
        bool versetztUnset = false;
    };

    struct Pupil {
        QString name;
        QString vorname;
    };

    // Reads every row of `report` (which must be open) from its first record; the cursor ends
    // past the last row.
    static ReportIndex build(platform::data::DataSet& report, const QStringList& subjects);
    static ReportIndex fromRows(QList<Row> rows);

    // The report row of each pupil of a class (an index into rows(), or -1), so that no pupil is
    // given another's marks. Names are compared case-sensitively, and a row serves at most one
    // pupil:
    // 1. Exact matches first: in the order of `pupils`, each pupil takes the first row not yet
    //    taken whose NAME and VORNAME equal the pupil's (two pupils of the same name take two
    //    rows in table order).
    // 2. A pupil still without a row takes a row whose NAME and VORNAME begin with the pupil's
    //    only when it is the one such row not taken and no other pupil of the class matches that
    //    row by prefix (or exactly). An empty name or first name matches only exactly.
    QList<int> assign(const QList<Pupil>& pupils) const;

    const QList<Row>& rows() const { return m_rows; }
    int rowCount() const { return int(m_rows.size()); }

private:
    QList<Row> m_rows;
};

} // namespace tavikzeugnis
