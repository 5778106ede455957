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
} // namespace

ReportIndex ReportIndex::build(platform::data::DataSet& report, const QStringList& subjects) {
    ReportIndex index;
    platform::data::Field* name = report.findField(QStringLiteral("NAME"));
    platform::data::Field* vorname = report.findField(QStringLiteral("VORNAME"));
    platform::data::Field* versetzt = report.findField(QStringLiteral("Versetzt"));
    QList<platform::data::Field*> markFields;
    for (const QString& subject : subjects)
        markFields << report.findField(subject);
    for (report.first(); !report.eof(); report.next()) {
        Row row;
        row.name = name ? name->asString() : QString();
        row.vorname = vorname ? vorname->asString() : QString();
        try {
            row.versetzt = versetzt && !versetzt->isNull() && versetzt->asBoolean();
        } catch (...) {
            row.versetzt = false;
        }
        for (platform::data::Field* field : markFields)
            row.marks << readMark(field);
        const QString k = key(row.name, row.vorname);
        if (!index.m_exact.contains(k))
            index.m_exact.insert(k, int(index.m_rows.size()));
        index.m_rows.push_back(std::move(row));
    }
    return index;
}

const ReportIndex::Row* ReportIndex::find(const QString& name, const QString& vorname) const {
    const auto exact = m_exact.constFind(key(name, vorname));
    if (exact != m_exact.constEnd())
        return &m_rows[*exact];
    const Row* only = nullptr;
    for (const Row& row : m_rows) {
        if (row.name.startsWith(name) && row.vorname.startsWith(vorname)) {
            if (only)
                return nullptr;
            only = &row;
        }
    }
    return only;
}

} // namespace tavikzeugnis
