#pragma once

#include "testsupport/gui/CallSite.h"
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

namespace testsupport {

// The name a test knows a dialog by: its object name, or its window title where it has none
// (the message boxes of QMessageBox's static functions and of QFileDialog).
QString dialogName(const QWidget* dialog);

// The modal dialogs a test expects, each answered by a test action once it is shown.
//
// A dialog is answered when it is the active modal widget and carries the name of an unanswered
// expectation (the first registered wins when several wait for one name). The action runs in an
// event of its own, so a dialog opened from within it is answered by the next expectation.
// verify() fails, at the line that registered it, every expectation whose dialog never appeared;
// a modal dialog that nothing answers and no action is busy with fails the test with its name and
// text and is closed, so a test never hangs on it; so is a dialog left open by an action after a
// failure.
class ModalExpectations {
public:
    ModalExpectations();
    ~ModalExpectations();
    ModalExpectations(const ModalExpectations&) = delete;
    ModalExpectations& operator=(const ModalExpectations&) = delete;

    void expect(const QString& name, std::function<void(QWidget*)> action,
                testsupport::CallSite where = testsupport::CallSite::current());
    // Fails for each dialog still awaited and forgets every expectation.
    void verify();

private:
    struct Expectation {
        QString name;
        std::function<void(QWidget*)> action;
        testsupport::CallSite where;
        bool claimed = false;
    };

    void poll();
    void answer(const std::shared_ptr<Expectation>& expectation, QPointer<QWidget> dialog);
    void closeUnanswered(QWidget* dialog);
    static void close(QWidget* dialog);

    QTimer m_poll;
    std::vector<std::shared_ptr<Expectation>> m_waiting;
    std::vector<QWidget*> m_inHand; // dialogs whose action is running
    QPointer<QWidget> m_unanswered; // the modal dialog nothing has answered since m_since
    qint64 m_since = 0;
};

} // namespace testsupport
