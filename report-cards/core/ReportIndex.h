#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace platform::data {
class DataSet;
}

namespace tavikzeugnis {

// The report table read once: per pupil row its NAME, VORNAME, promotion flag and the mark of
// every report subject. A missing or unreadable mark is 0 (which the grade text shows as "---").
class ReportIndex {
public:
    struct Row {
        QString name;
        QString vorname;
        bool versetzt = false;
        QList<double> marks; // in the order of the subjects given to build()
    };

    // Reads every row of `report` (which must be open) from its first record; the cursor ends
    // past the last row.
    static ReportIndex build(platform::data::DataSet& report, const QStringList& subjects);

    // The report row of a pupil. Names are compared case-sensitively. A row whose NAME and
    // VORNAME equal the pupil's wins (the first one in table order). Without one, a row whose
    // NAME and VORNAME begin with the pupil's counts only when it is the only such row;
    // otherwise the pupil has no report row, so no pupil is given another's marks.
    const Row* find(const QString& name, const QString& vorname) const;

    int rowCount() const { return int(m_rows.size()); }

private:
    QList<Row> m_rows;
    QHash<QString, int> m_exact; // "NAME\x1FVORNAME" -> first row
};

} // namespace tavikzeugnis
