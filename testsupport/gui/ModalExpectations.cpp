#include "testsupport/gui/ModalExpectations.h"

#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QMessageBox>
#include <algorithm>
#include <gtest/gtest.h>

namespace testsupport {

namespace {

// How long a modal dialog may stay open with nothing to answer it before the test gives up on
// it; a guard against a hanging test, not a measure of speed.
constexpr qint64 kUnansweredMs = 10000;

std::string text(const QString& s) {
    return s.toStdString();
}

} // namespace

QString dialogName(const QWidget* dialog) {
    return dialog->objectName().isEmpty() ? dialog->windowTitle() : dialog->objectName();
}

ModalExpectations::ModalExpectations() {
    m_poll.setInterval(20);
    QObject::connect(&m_poll, &QTimer::timeout, [this] { poll(); });
    m_poll.start();
}

ModalExpectations::~ModalExpectations() {
    verify();
}

void ModalExpectations::expect(const QString& name, std::function<void(QWidget*)> action,
                               testsupport::CallSite where) {
    m_waiting.push_back(std::make_shared<Expectation>(Expectation{name, std::move(action), where}));
}

void ModalExpectations::verify() {
    for (const auto& e : m_waiting)
        if (!e->claimed)
            ADD_FAILURE_AT(e->where.file_name(), int(e->where.line()))
                << "the dialog \"" << text(e->name) << "\" never appeared";
    m_waiting.clear();
}

void ModalExpectations::poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible() || std::count(m_inHand.begin(), m_inHand.end(), modal)) {
        m_unanswered = nullptr;
        return;
    }
    const QString name = dialogName(modal);
    for (const auto& e : m_waiting) {
        if (!e->claimed && e->name == name) {
            e->claimed = true;
            m_inHand.push_back(modal);
            m_unanswered = nullptr;
            // In an event of its own: a dialog the action opens is polled for while it runs.
            QTimer::singleShot(0, &m_poll,
                               [this, e, dialog = QPointer<QWidget>(modal)] { answer(e, dialog); });
            return;
        }
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (m_unanswered != modal) {
        m_unanswered = modal;
        m_since = now;
    } else if (now - m_since > kUnansweredMs) {
        closeUnanswered(modal);
    }
}

void ModalExpectations::answer(const std::shared_ptr<Expectation>& expectation, QPointer<QWidget> dialog) {
    QWidget* const raw = dialog.data();
    if (dialog && dialog->isVisible()) {
        try {
            expectation->action(dialog);
        } catch (const std::exception& e) {
            ADD_FAILURE_AT(expectation->where.file_name(), int(expectation->where.line()))
                << "answering \"" << text(expectation->name) << "\": " << e.what();
        }
        // An action stopped by a failure leaves its dialog open: close it so the test goes on.
        if (dialog && dialog->isVisible() && ::testing::Test::HasFailure())
            close(dialog);
    } else {
        expectation->claimed = false; // gone before its turn: wait for it again
    }
    m_inHand.erase(std::remove(m_inHand.begin(), m_inHand.end(), raw), m_inHand.end());
}

void ModalExpectations::closeUnanswered(QWidget* dialog) {
    std::string shown;
    if (auto* box = qobject_cast<QMessageBox*>(dialog))
        shown = ": " + text(box->text());
    ADD_FAILURE() << "the dialog \"" << text(dialogName(dialog)) << "\" is open and nothing answers it"
                  << shown;
    m_unanswered = nullptr;
    close(dialog);
}

void ModalExpectations::close(QWidget* dialog) {
    if (auto* d = qobject_cast<QDialog*>(dialog))
        d->done(QDialog::Rejected);
    else
        dialog->close();
}

} // namespace testsupport
