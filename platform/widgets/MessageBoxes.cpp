#include "platform/widgets/MessageBoxes.h"

#include <QAbstractButton>
#include <QCoreApplication>

namespace platform {

namespace {

int runBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption, const QString& text,
           QMessageBox::StandardButtons buttons) {
    QMessageBox box(icon, caption, text, buttons, parent);
    box.setObjectName(QStringLiteral("Meldung"));
    // German captions whatever translation Qt has loaded.
    if (QAbstractButton* yes = box.button(QMessageBox::Yes))
        yes->setText(QStringLiteral("&Ja"));
    if (QAbstractButton* no = box.button(QMessageBox::No))
        no->setText(QStringLiteral("&Nein"));
    return box.exec();
}

} // namespace

void showMessage(QWidget* parent, const QString& text) {
    runBox(parent, QMessageBox::Information, QCoreApplication::applicationName(), text, QMessageBox::Ok);
}

void showError(QWidget* parent, const QString& caption, const QString& text) {
    runBox(parent, QMessageBox::Critical, caption, text, QMessageBox::Ok);
}

void showWarning(QWidget* parent, const QString& caption, const QString& text) {
    runBox(parent, QMessageBox::Warning, caption, text, QMessageBox::Ok);
}

bool askYesNo(QWidget* parent, const QString& caption, const QString& text) {
    return runBox(parent, QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

} // namespace platform
