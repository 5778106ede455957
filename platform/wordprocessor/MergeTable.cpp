#include "platform/wordprocessor/MergeTable.h"

#include "platform/core/Error.h"

#include <QCollator>
#include <algorithm>
#include <numeric>

namespace platform::word {

int MergeTable::columnIndex(const QString& name) const {
    const QString wanted = name.trimmed();
    for (int i = 0; i < headings.size(); ++i)
        if (headings.at(i).trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant MergeTable::value(int row, int column) const {
    if (row < 0 || row >= rows.size() || column < 0)
        return {};
    const QVariantList& values = rows.at(row);
    return column < values.size() ? values.at(column) : QVariant();
}

void sortTable(MergeTable& table, const QStringList& columns, const QList<bool>& descending) {
    if (columns.isEmpty())
        return;
    std::vector<int> keys;
    for (const QString& column : columns) {
        const int index = table.columnIndex(column);
        if (index < 0)
            throw Error(QStringLiteral(
                            "Die Sortierspalte „%1“ gibt es in der Datenquelle nicht. Vorhandene Spalten: %2")
                            .arg(column, table.headings.join(QStringLiteral(", "))),
                        QStringLiteral("ORDER BY column %1 missing").arg(column));
        keys.push_back(index);
    }
    QCollator collator(QLocale(QLocale::German, QLocale::Germany));
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // The texts are computed once; the permutation is sorted stably and applied at the end.
    const qsizetype n = table.rows.size();
    std::vector<QStringList> texts(static_cast<size_t>(n));
    for (qsizetype r = 0; r < n; ++r)
        for (int key : keys)
            texts[size_t(r)] << table.value(int(r), key).toString();
    std::vector<int> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        for (size_t k = 0; k < keys.size(); ++k) {
            const int c =
                collator.compare(texts[size_t(a)].at(qsizetype(k)), texts[size_t(b)].at(qsizetype(k)));
            if (c != 0) {
                const bool desc = qsizetype(k) < descending.size() && descending.at(qsizetype(k));
                return desc ? c > 0 : c < 0;
            }
        }
        return false;
    });
    QList<QVariantList> sorted;
    sorted.reserve(n);
    for (int index : order)
        sorted.append(std::move(table.rows[index]));
    table.rows = std::move(sorted);
}

} // namespace platform::word
