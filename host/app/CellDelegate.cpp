#include "host/app/CellDelegate.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>
#include <QTimer>

namespace host {

bool leavesGrid(const QAbstractItemView* view, const QKeyEvent* key) {
    const bool forward = key->key() == Qt::Key_Tab && key->modifiers() == Qt::NoModifier;
    const bool backward =
        key->key() == Qt::Key_Backtab || (key->key() == Qt::Key_Tab && key->modifiers() == Qt::ShiftModifier);
    if (!forward && !backward)
        return false;
    const QAbstractItemModel* model = view->model();
    const QModelIndex current = view->currentIndex();
    if (!model || model->rowCount() == 0 || !current.isValid())
        return true;
    // Tab moves from cell to cell and, from the last cell (Shift+Tab from the first), on to the
    // next control, as in other programs' grids; the view by itself would go round again.
    const auto* table = qobject_cast<const QTableView*>(view);
    int edge = forward ? model->columnCount() - 1 : 0;
    while (table && edge >= 0 && edge < model->columnCount() && table->isColumnHidden(edge))
        edge += forward ? -1 : 1;
    const int row = forward ? model->rowCount() - 1 : 0;
    return current.row() == row && current.column() == edge;
}

CellDelegate::CellDelegate(QAbstractItemView* view) : QStyledItemDelegate(view), m_view(view) {}

void CellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (line && m_refusedIndex.isValid() && m_refusedIndex == index) {
        line->setText(m_refusedText);
        m_refusedIndex = QPersistentModelIndex();
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void CellDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (!line) {
        QStyledItemDelegate::setModelData(editor, model, index);
        return;
    }
    const QString text = line->text();
    if (index.data(Qt::EditRole).toString() == text)
        return;
    m_refused = !model->setData(index, text, Qt::EditRole);
    if (!m_refused)
        return;
    // Open the cell again with what was typed once the view has closed this editor.
    m_refusedIndex = QPersistentModelIndex(index);
    m_refusedText = text;
    QAbstractItemView* view = m_view;
    const QPersistentModelIndex again(index);
    QTimer::singleShot(0, view, [view, again] {
        if (!again.isValid())
            return;
        view->setCurrentIndex(again);
        view->edit(again);
    });
}

bool CellDelegate::eventFilter(QObject* object, QEvent* event) {
    auto* editor = qobject_cast<QWidget*>(object);
    if (editor && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (leavesGrid(m_view, key)) {
            // Tab in the last cell: the value is stored and the key leaves the grid.
            m_refused = false;
            Q_EMIT commitData(editor);
            if (m_refused)
                return true;
            Q_EMIT closeEditor(editor, QAbstractItemDelegate::NoHint);
            QCoreApplication::postEvent(m_view,
                                        new QKeyEvent(QEvent::KeyPress, key->key(), key->modifiers()));
            return true;
        }
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            key->modifiers() == Qt::NoModifier) {
            m_refused = false;
            Q_EMIT commitData(editor);
            Q_EMIT closeEditor(editor, QAbstractItemDelegate::NoHint);
            if (!m_refused) {
                const QModelIndex current = m_view->currentIndex();
                const QModelIndex below = current.sibling(current.row() + 1, current.column());
                if (below.isValid())
                    m_view->setCurrentIndex(below);
            }
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

} // namespace host
