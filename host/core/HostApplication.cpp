/*
 * Passes help requests to a handler, dropping them while none is set, errors to a box and event
 * processing to Qt.
 */
#include "host/core/HostApplication.h"

#include <QCoreApplication>

namespace host {

void HostApplication::helpContext(int context) {
    if (m_help)
        m_help(context);
}

void HostApplication::handleException(const std::exception& error) {
    platform::showErrorBox(m_mainWindow, error);
}

void HostApplication::processMessages() {
    QCoreApplication::processEvents();
}

} // namespace host
