#include "platform/widgets/Application.h"

#include "platform/core/Error.h"

#include <QApplication>
#include <QMessageBox>

namespace platform {

namespace {

class DefaultApplication final : public Application {
public:
    QWidget* dialogOwner() override { return nullptr; }
    void helpContext(int) override {}
    void handleException(const std::exception& error) override { showErrorBox(nullptr, error); }
    void processMessages() override { QCoreApplication::processEvents(); }
    QString title() const override { return QCoreApplication::applicationName(); }
};

} // namespace

Application& defaultApplication() {
    static DefaultApplication app;
    return app;
}

void showErrorBox(QWidget* parent, const std::exception& error) {
    QMessageBox box(parent);
    box.setObjectName(QStringLiteral("Fehlermeldung"));
    box.setIcon(QMessageBox::Critical);
    box.setWindowTitle(QStringLiteral("Fehler"));
    // The box says in German what went wrong; the developer's detail (often English, with
    // internal names) goes to the log on standard error, not into a "details" part of the box.
    if (const auto* e = dynamic_cast<const Error*>(&error)) {
        box.setText(e->message());
        if (!e->detail().isEmpty())
            qWarning("%s (%s)", qUtf8Printable(e->message()), qUtf8Printable(e->detail()));
    } else {
        box.setText(QStringLiteral("Es ist ein unerwarteter Fehler aufgetreten."));
        qWarning("%s", error.what());
    }
    box.exec();
}

} // namespace platform
