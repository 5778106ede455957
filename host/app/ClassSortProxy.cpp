#include "host/app/ClassSortProxy.h"

#include <QDate>

namespace host {

ClassSortProxy::ClassSortProxy(int sortRole, QList<int> nameColumns, QObject* parent)
    : QSortFilterProxyModel(parent), m_collator(QLocale(QLocale::German, QLocale::Germany)),
      m_nameColumns(std::move(nameColumns)) {
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
    setSortRole(sortRole);
    setDynamicSortFilter(false);
}

void ClassSortProxy::setSearchText(const QString& text) {
    m_search = text.trimmed();
    invalidateFilter();
}

bool ClassSortProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    const QVariant a = left.data(sortRole());
    const QVariant b = right.data(sortRole());
    // Empty cells sort last in ascending order.
    if (a.isNull() || !a.isValid() || b.isNull() || !b.isValid())
        return (a.isValid() && !a.isNull()) && (!b.isValid() || b.isNull());
    if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString)
        return m_collator.compare(a.toString(), b.toString()) < 0;
    return QVariant::compare(a, b) == QPartialOrdering::Less;
}

bool ClassSortProxy::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    if (m_search.isEmpty())
        return true;
    for (int column : m_nameColumns) {
        const QString text =
            sourceModel()->index(sourceRow, column, sourceParent).data(sortRole()).toString();
        if (text.contains(m_search, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace host
