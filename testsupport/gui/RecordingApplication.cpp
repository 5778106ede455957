/*
 * Records first and forwards second, so a help request or error is already in its list while the
 * next object is still handling it. Without a next object those two calls end at the list, pending
 * events are processed directly and the title is a fixed text.
 */
#include "testsupport/gui/RecordingApplication.h"

#include <QCoreApplication>

namespace testsupport {

QWidget* RecordingApplication::dialogOwner() {
    return m_next ? m_next->dialogOwner() : nullptr;
}

void RecordingApplication::helpContext(int context) {
    helpRequests << context;
    if (m_next)
        m_next->helpContext(context);
}

void RecordingApplication::handleException(const std::exception& error) {
    errors << QString::fromUtf8(error.what());
    if (m_next)
        m_next->handleException(error);
}

void RecordingApplication::processMessages() {
    if (m_next)
        m_next->processMessages();
    else
        QCoreApplication::processEvents();
}

QString RecordingApplication::title() const {
    return m_next ? m_next->title() : QStringLiteral("Testhost");
}

} // namespace testsupport
