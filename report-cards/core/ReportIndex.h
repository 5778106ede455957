#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace platform::data {
class DataSet;
}

namespace tavikzeugnis {

// The report table read once: per pupil row its pupil's key, NAME, VORNAME, promotion flag (and
// whether it was ever set) and the mark of every report subject. A missing or unreadable mark is
// 0 (which the grade text shows as "---").
class ReportIndex {
public:
    struct Row {
        QString name;
        QString vorname;
        bool versetzt = false;
        QList<double> marks; // in the order of the subjects given to build()
        qint64 pupilKey = 0; // the pupil's "Nummer"; 0 for a row without a key
        // "Versetzt" was never set (NULL): the report says not promoted, though nobody decided it.
        bool versetztUnset = false;
    };

    struct Pupil {
        QString name;
        QString vorname;
        qint64 key = 0; // "Nummer" of the pupil table; 0 when unknown
    };

    // Reads every row of `report` (which must be open) from its first record; the cursor ends
    // past the last row.
    static ReportIndex build(platform::data::DataSet& report, const QStringList& subjects);
    static ReportIndex fromRows(QList<Row> rows);

    // The report row of each pupil of a class (an index into rows(), or -1), so that no pupil is
    // given another's marks: by the pupil's key, and by name only for rows without a key
    // (tavik::reportrows::assign, the rule the class editor uses too).
    QList<int> assign(const QList<Pupil>& pupils) const;

    const QList<Row>& rows() const { return m_rows; }
    int rowCount() const { return int(m_rows.size()); }

private:
    QList<Row> m_rows;
};

} // namespace tavikzeugnis
