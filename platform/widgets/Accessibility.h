#pragma once

#include <QString>

class QLineEdit;
class QWidget;

namespace platform {

// What a screen reader learns about the fields of the dialogs beyond Qt's own defaults.
//
// The file-name and date fields are a box to type into and a button inside a container that the
// label names as its buddy; Qt gives the label only to the container. The box gets the label's
// text as its name and a label relation to it here, as it does for a line edit that a label
// names directly. A line edit whose label is another control (the radio button before the
// separator field) gets the same through setAccessibleLabel().

// Makes `label` (a radio button, a check box, a label) the label of `field` for a screen reader:
// the field takes the label's text as its name (unless it has an accessible name of its own) and
// reports the label relation.
void setAccessibleLabel(QLineEdit* field, QWidget* label);

// The text of a label as a name: the mnemonic's "&" removed ("&Name der Importdatei" gives
// "Name der Importdatei", "&&" stays one "&").
QString withoutMnemonic(const QString& text);

// Gives every buddy of a label in `window` that has no accessible name of its own the label's
// text as its name. Qt reads a buddy's name from its label only for line edits; lists, tables,
// spin boxes and the compound fields need it set.
void nameBuddiesFromLabels(QWidget* window);

// Tells a screen reader a result the window shows in `where` (a status label, a status bar): an
// alert with the text, which Orca and NVDA speak wherever the focus is. `where` should already
// show the text; its accessible name is set to it, so the alert carries it.
void announce(QWidget* where, const QString& text);

// Gives `box`, the typing box of a compound field or a field with setAccessibleLabel(), the
// interface that reads its label. Qt makes a widget's interface when it is first asked for
// (already while a field is set up), so one made before is replaced.
void useLabelledInterface(QLineEdit* box);

} // namespace platform
