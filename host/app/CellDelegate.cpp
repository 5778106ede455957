#include "host/app/CellDelegate.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

namespace host {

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
