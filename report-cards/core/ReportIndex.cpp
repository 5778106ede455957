#include "report-cards/core/ReportIndex.h"

#include "platform/data/DataSet.h"

namespace tavikzeugnis {

namespace {

QString key(const QString& name, const QString& vorname) {
    return name + QChar(0x1F) + vorname;
}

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

// An empty name or first name is no abbreviation of anything: such a pupil matches only exactly.
bool prefixMatches(const ReportIndex::Pupil& pupil, const ReportIndex::Row& row) {
    return !pupil.name.isEmpty() && !pupil.vorname.isEmpty() && row.name.startsWith(pupil.name) &&
           row.vorname.startsWith(pupil.vorname);
}

} // namespace

ReportIndex ReportIndex::build(platform::data::DataSet& report, const QStringList& subjects) {
    platform::data::Field* name = report.findField(QStringLiteral("NAME"));
    platform::data::Field* vorname = report.findField(QStringLiteral("VORNAME"));
    platform::data::Field* versetzt = report.findField(QStringLiteral("Versetzt"));
    QList<platform::data::Field*> markFields;
    for (const QString& subject : subjects)
        markFields << report.findField(subject);
    QList<Row> rows;
    for (report.first(); !report.eof(); report.next()) {
        Row row;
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
    QList<int> result(pupils.size(), -1);
    QList<bool> taken(m_rows.size(), false);

    // Exact matches: the rows of one name in table order, handed out one per pupil.
    QHash<QString, QList<int>> exactRows;
    for (int r = int(m_rows.size()) - 1; r >= 0; --r)
        exactRows[key(m_rows[r].name, m_rows[r].vorname)].push_back(r); // last row first
    for (int p = 0; p < pupils.size(); ++p) {
        auto it = exactRows.find(key(pupils[p].name, pupils[p].vorname));
        if (it == exactRows.end() || it->isEmpty())
            continue;
        result[p] = it->takeLast();
        taken[result[p]] = true;
    }

    // Prefixes: decided on the rows the exact matches left, so the outcome does not depend on
    // the order of the pupils.
    QList<int> prefixRow(pupils.size(), -1);
    for (int p = 0; p < pupils.size(); ++p) {
        if (result[p] >= 0)
            continue;
        int only = -1;
        for (int r = 0; r < m_rows.size(); ++r) {
            if (taken[r] || !prefixMatches(pupils[p], m_rows[r]))
                continue;
            if (only >= 0) {
                only = -2; // more than one row fits
                break;
            }
            only = r;
        }
        prefixRow[p] = only;
    }
    for (int p = 0; p < pupils.size(); ++p) {
        const int r = prefixRow[p];
        if (r < 0)
            continue;
        bool shared = false;
        for (int q = 0; q < pupils.size() && !shared; ++q)
            shared = q != p && prefixMatches(pupils[q], m_rows[r]);
        if (!shared)
            result[p] = r;
    }
    return result;
}

} // namespace tavikzeugnis
