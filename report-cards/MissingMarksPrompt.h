#pragma once

#include <QStringList>

class QWidget;

namespace tavikzeugnis {

// Names the pupils without marks before the reports are made ("Für diese Schüler gibt es keine
// Noten: …") and asks whether to go on: true for "Weiter", false for "Abbrechen". Nothing is
// asked for an empty list.
bool askToContinueWithoutMarks(QWidget* parent, const QStringList& pupils);

} // namespace tavikzeugnis
