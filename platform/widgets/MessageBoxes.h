#pragma once

#include <QMessageBox>
#include <QString>

namespace platform {

// The short message boxes of the dialogs. Each box has the objectName "Meldung" so tests can
// find and answer it.
void showMessage(QWidget* parent, const QString& text);
void showError(QWidget* parent, const QString& caption, const QString& text);
void showWarning(QWidget* parent, const QString& caption, const QString& text);
// A yes/no question; true for yes.
bool askYesNo(QWidget* parent, const QString& caption, const QString& text);

} // namespace platform
