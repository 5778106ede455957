#include "host/editor/EditHistory.h"

namespace host {

namespace {

// The stack's own undo()/redo() calls on a command do nothing: the history has already run the
// operation, and only a successful one reaches the stack.
class RecordedChange : public QUndoCommand {
public:
    RecordedChange(const QString& text, std::function<void()> undo, std::function<void()> redo)
        : QUndoCommand(text), takeBack(std::move(undo)), storeAgain(std::move(redo)) {}
    void undo() override {}
    void redo() override {}

    std::function<void()> takeBack;
    std::function<void()> storeAgain;
};

} // namespace

EditHistory::EditHistory(QObject* parent) : QObject(parent) {
    m_stack.setUndoLimit(1000);
}

void EditHistory::record(const QString& text, std::function<void()> undo, std::function<void()> redo) {
    m_stack.push(new RecordedChange(text, std::move(undo), std::move(redo)));
    Q_EMIT stateChanged();
}

void EditHistory::undo() {
    if (!m_stack.canUndo())
        return;
    auto* change = static_cast<const RecordedChange*>(m_stack.command(m_stack.index() - 1));
    change->takeBack();
    m_stack.undo();
    Q_EMIT replayed();
    Q_EMIT stateChanged();
}

void EditHistory::redo() {
    if (!m_stack.canRedo())
        return;
    auto* change = static_cast<const RecordedChange*>(m_stack.command(m_stack.index()));
    change->storeAgain();
    m_stack.redo();
    Q_EMIT replayed();
    Q_EMIT stateChanged();
}

} // namespace host
