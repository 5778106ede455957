#pragma once

#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

class QAbstractItemView;
class QKeyEvent;

namespace host {

// True when `key` leaves the grid rather than moving in it: Tab in its last cell, Shift+Tab in
// its first (or Tab in an empty grid).
bool leavesGrid(const QAbstractItemView* view, const QKeyEvent* key);

// Editing as in a spreadsheet program: Enter stores and moves down, Tab moves right, Escape
// cancels. A value the model refuses keeps the cell in editing with the typed text, so that
// nothing typed is lost; the model reports why.
class CellDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit CellDelegate(QAbstractItemView* view);

    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    QAbstractItemView* m_view;
    mutable QPersistentModelIndex m_refusedIndex;
    mutable QString m_refusedText;
    mutable bool m_refused = false;
};

} // namespace host
