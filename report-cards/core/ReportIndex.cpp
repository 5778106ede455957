#include "report-cards/core/ReportIndex.h"

#include "addon-base/ReportRows.h"
#include "platform/data/DataSet.h"

namespace tavikzeugnis {

namespace {

// A mark as a number; a null, a missing field or a text that is no number gives 0.
double readMark(platform::data::Field* field) {
    if (!field || field->isNull())
        return 0.0;
    try {
        return field->asFloat();
    } catch (...) {
        return 0.0;
    }
}

qint64 readKey(platform::data::Field* field) {
    if (!field || field->isNull())
        return 0;
    try {
        return field->asString().toLongLong();
    } catch (...) {
        return 0;
    }
}

} // namespace

ReportIndex ReportIndex::build(platform::data::DataSet& report, const QStringList& subjects) {
    platform::data::Field* name = report.findField(QStringLiteral("NAME"));
    platform::data::Field* vorname = report.findField(QStringLiteral("VORNAME"));
    platform::data::Field* versetzt = report.findField(QStringLiteral("Versetzt"));
    platform::data::Field* pupilKey = report.findField(tavik::reportrows::kPupilKeyColumn);
    QList<platform::data::Field*> markFields;
    for (const QString& subject : subjects)
        markFields << report.findField(subject);
    QList<Row> rows;
    for (report.first(); !report.eof(); report.next()) {
        Row row;
        row.pupilKey = readKey(pupilKey);
        row.name = name ? name->asString() : QString();
        row.vorname = vorname ? vorname->asString() : QString();
        row.versetztUnset = !versetzt || versetzt->isNull();
        try {
            row.versetzt = !row.versetztUnset && versetzt->asBoolean();
        } catch (...) {
            row.versetzt = false;
        }
        for (platform::data::Field* field : markFields)
            row.marks << readMark(field);
        rows.push_back(std::move(row));
    }
    return fromRows(std::move(rows));
}

ReportIndex ReportIndex::fromRows(QList<Row> rows) {
    ReportIndex index;
    index.m_rows = std::move(rows);
    return index;
}

QList<int> ReportIndex::assign(const QList<Pupil>& pupils) const {
    QList<tavik::reportrows::Pupil> who;
    who.reserve(pupils.size());
    for (const Pupil& p : pupils)
        who.push_back({p.key, p.name, p.vorname});
    QList<tavik::reportrows::Row> rows;
    rows.reserve(m_rows.size());
    for (const Row& r : m_rows)
        rows.push_back({r.pupilKey, r.name, r.vorname});
    return tavik::reportrows::assign(who, rows);
}

} // namespace tavikzeugnis
