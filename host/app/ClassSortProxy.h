#pragma once

#include <QCollator>
#include <QSortFilterProxyModel>

namespace host {

// Sorting by a click on a column heading, texts in German collation (Ä beside A, case ignored),
// dates and numbers by value; and the search field's filter on the name columns.
class ClassSortProxy : public QSortFilterProxyModel {
    Q_OBJECT

public:
    ClassSortProxy(int sortRole, QList<int> nameColumns, QObject* parent = nullptr);

    // Shows only rows whose name columns contain `text` (ignoring case); empty shows all.
    void setSearchText(const QString& text);

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    QCollator m_collator;
    QList<int> m_nameColumns;
    QString m_search;
};

} // namespace host
