#include "addon-base/ReportRows.h"

#include <QHash>

namespace tavik::reportrows {

namespace {

QString nameKey(const QString& name, const QString& vorname) {
    return name + QChar(0x1F) + vorname;
}

// An empty name or first name is no abbreviation of anything: such a pupil matches only exactly.
bool prefixMatches(const Pupil& pupil, const Row& row) {
    return !pupil.name.isEmpty() && !pupil.vorname.isEmpty() && row.name.startsWith(pupil.name) &&
           row.vorname.startsWith(pupil.vorname);
}

} // namespace

QList<int> assign(const QList<Pupil>& pupils, const QList<Row>& rows) {
    QList<int> result(pupils.size(), -1);
    // Rows with a key are never handed out by name.
    QList<bool> taken(rows.size(), false);
    QHash<qint64, int> byKey;
    for (int r = int(rows.size()) - 1; r >= 0; --r)
        if (rows[r].pupilKey != 0) {
            taken[r] = true;
            byKey.insert(rows[r].pupilKey, r); // the first row of a key wins
        }
    for (int p = 0; p < pupils.size(); ++p)
        if (pupils[p].key != 0)
            result[p] = byKey.value(pupils[p].key, -1);

    // Exact names: the free rows of one name in row order, handed out one per pupil.
    QHash<QString, QList<int>> exactRows;
    for (int r = int(rows.size()) - 1; r >= 0; --r)
        if (!taken[r])
            exactRows[nameKey(rows[r].name, rows[r].vorname)].push_back(r); // last row first
    for (int p = 0; p < pupils.size(); ++p) {
        if (result[p] >= 0)
            continue;
        auto it = exactRows.find(nameKey(pupils[p].name, pupils[p].vorname));
        if (it == exactRows.end() || it->isEmpty())
            continue;
        result[p] = it->takeLast();
        taken[result[p]] = true;
    }

    // Prefixes: decided on the rows the exact matches left, so the outcome does not depend on
    // the order of the pupils.
    QList<int> freeRows;
    for (int r = 0; r < rows.size(); ++r)
        if (!taken[r])
            freeRows << r;
    QList<int> prefixRow(pupils.size(), -1);
    for (int p = 0; p < pupils.size() && !freeRows.isEmpty(); ++p) {
        if (result[p] >= 0)
            continue;
        int only = -1;
        for (int r : freeRows) {
            if (!prefixMatches(pupils[p], rows[r]))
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
            shared = q != p && prefixMatches(pupils[q], rows[r]);
        if (!shared)
            result[p] = r;
    }
    return result;
}

} // namespace tavik::reportrows
