#pragma once

#include "report-cards/core/ReportIndex.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace platform::data {
class DataSet;
}

namespace tavikzeugnis {

// The marks of a class: the report table read once and its rows handed to the pupils of the
// pupil table (see ReportIndex::assign), position by position in the pupil table's order.
class ClassMarks {
public:
    // Reads the pupils' "Nummer" (where the table has it), "Name" and "Vorname" from their first record (the
    // cursor ends past the last) and the report table `report`, which must be open. A pupil table without
    // those fields throws platform::Error.
    static ClassMarks read(platform::data::DataSet& pupils, platform::data::DataSet& report,
                           const QStringList& subjects);
    static ClassMarks fromPupils(const QList<ReportIndex::Pupil>& pupils, ReportIndex index);

    // The report row of the pupil at `position` (0-based) of the pupil table, or null.
    const ReportIndex::Row* rowOf(int position) const;
    int pupilCount() const { return int(m_pupils.size()); }

    // "Vorname Name" of every pupil without a report row, in the pupil table's order.
    QStringList pupilsWithoutMarks() const;

private:
    QList<ReportIndex::Pupil> m_pupils;
    ReportIndex m_index;
    QList<int> m_rowOf;
};

} // namespace tavikzeugnis
