#pragma once

#include "platform/widgets/Application.h"

#include <QList>
#include <QStringList>

namespace testsupport {

// An application object for tests: notes the help contexts asked for and the errors handed to
// it, then passes each on to `next` (the host's own object, so that error boxes appear as in the
// program) where one is given.
class RecordingApplication : public platform::Application {
public:
    explicit RecordingApplication(platform::Application* next = nullptr) : m_next(next) {}

    QWidget* dialogOwner() override;
    void helpContext(int context) override;
    void handleException(const std::exception& error) override;
    void processMessages() override;
    QString title() const override;

    QList<int> helpRequests;
    QStringList errors; // what() of each error, in order

private:
    platform::Application* m_next;
};

} // namespace testsupport
