#pragma once

#include <QString>

class QWidget;

namespace host {

// The question tavikhost asks before an export replaces a write-protected file: "Ja" replaces
// it (the new file stays write-protected), "Nein" leaves it as it is.
bool askReplaceReadOnlyTarget(const QString& path, QWidget* fallbackOwner);

// Installs that question as the process-wide policy of platform::SafeFileWriter. The box
// belongs to the active modal dialog (the export dialog), else to the active window, else to
// `fallbackOwner`. A writer on a worker thread waits while the GUI thread asks, so the GUI
// thread must keep handling events while such a worker writes.
void installReadOnlyTargetQuestion(QWidget* fallbackOwner);

} // namespace host
