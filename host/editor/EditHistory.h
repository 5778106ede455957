#pragma once

#include <QObject>
#include <QUndoStack>
#include <functional>

namespace host {

// The session's changes of the class, one by one, for Rückgängig and Wiederholen. Each change is
// already stored when it is recorded. Undoing or redoing runs the stored operation first and
// moves the stack only when it succeeded: a locked file throws platform::Error and leaves both
// the class and the history as they were.
class EditHistory : public QObject {
    Q_OBJECT

public:
    explicit EditHistory(QObject* parent = nullptr);

    // Records a change that has been stored; `undo` takes it back, `redo` stores it again.
    void record(const QString& text, std::function<void()> undo, std::function<void()> redo);

    bool canUndo() const { return m_stack.canUndo(); }
    bool canRedo() const { return m_stack.canRedo(); }
    QString undoText() const { return m_stack.undoText(); }
    QString redoText() const { return m_stack.redoText(); }
    int count() const { return m_stack.count(); }
    void clear() { m_stack.clear(); }

    void undo();
    void redo();

Q_SIGNALS:
    // After every record, undo and redo (the menu entries follow).
    void stateChanged();
    // After an undo or a redo: the class has changed under the windows, which read it again.
    void replayed();

private:
    QUndoStack m_stack;
};

} // namespace host
