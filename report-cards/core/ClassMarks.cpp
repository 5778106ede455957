#include "report-cards/core/ClassMarks.h"

#include "platform/core/Error.h"
#include "platform/data/DataSet.h"

namespace tavikzeugnis {

ClassMarks ClassMarks::read(platform::data::DataSet& pupils, platform::data::DataSet& report,
                            const QStringList& subjects) {
    platform::data::Field* name = pupils.findField(QStringLiteral("Name"));
    platform::data::Field* vorname = pupils.findField(QStringLiteral("Vorname"));
    // The pupil's key, which names the pupil's report row; a table without it pairs by name.
    platform::data::Field* nummer = pupils.findField(QStringLiteral("Nummer"));
    if (!name || !vorname)
        throw platform::Error(
            QStringLiteral("Die Schülertabelle hat keine Felder „Name“ und „Vorname“; die Noten können nicht "
                           "zugeordnet werden."),
            QStringLiteral("pupil table without Name/Vorname"));
    QList<ReportIndex::Pupil> list;
    for (pupils.first(); !pupils.eof(); pupils.next())
        list.push_back({name->asString(), vorname->asString(),
                        nummer && !nummer->isNull() ? nummer->asString().toLongLong() : 0});
    return fromPupils(list, ReportIndex::build(report, subjects));
}

ClassMarks ClassMarks::fromPupils(const QList<ReportIndex::Pupil>& pupils, ReportIndex index) {
    ClassMarks marks;
    marks.m_pupils = pupils;
    marks.m_index = std::move(index);
    marks.m_rowOf = marks.m_index.assign(pupils);
    return marks;
}

const ReportIndex::Row* ClassMarks::rowOf(int position) const {
    if (position < 0 || position >= m_rowOf.size() || m_rowOf[position] < 0)
        return nullptr;
    return &m_index.rows()[m_rowOf[position]];
}

QStringList ClassMarks::pupilsWithoutMarks() const {
    QStringList names;
    for (int p = 0; p < m_pupils.size(); ++p) {
        if (m_rowOf[p] >= 0)
            continue;
        const QString shown =
            QStringList{m_pupils[p].vorname.trimmed(), m_pupils[p].name.trimmed()}.join(u' ').trimmed();
        names << (shown.isEmpty() ? QStringLiteral("(ohne Namen)") : shown);
    }
    return names;
}

} // namespace tavikzeugnis
