#pragma once

#include "testsupport/gui/CallSite.h"
#include <QObject>
#include <QString>
#include <QWidget>
#include <stdexcept>

class QAbstractItemView;
class QCheckBox;
class QComboBox;
class QListWidget;
class QRadioButton;

namespace testsupport {

// Thrown after a failed look-up, so that a test stops where a control is missing instead of
// using a null pointer; the failure itself is already recorded.
class MissingChild : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Records a failure at `where` that names the control and its parent, then throws MissingChild.
[[noreturn]] void failMissingChild(const QObject* parent, const QString& name, const char* type,
                                   const testsupport::CallSite& where);

// The child of `parent` (at any depth) named `name`, of type W; a missing one fails the test
// with its name, at the line that looked for it.
template <class W = QWidget>
W* child(const QObject* parent, const QString& name,
         testsupport::CallSite where = testsupport::CallSite::current()) {
    W* found = parent ? parent->findChild<W*>(name) : nullptr;
    if (!found)
        failMissingChild(parent, name, W::staticMetaObject.className(), where);
    return found;
}

template <class W = QWidget>
W* child(const QObject* parent, const char* name,
         testsupport::CallSite where = testsupport::CallSite::current()) {
    return child<W>(parent, QString::fromUtf8(name), where);
}

// A left click in the middle of a widget, where a user clicks a button.
void click(QWidget* widget);

// A click on the box of a check box or the circle of a radio button (not on the widget's middle,
// which may lie beyond its caption), where a user clicks it.
void clickCheckBox(QCheckBox* box);
void clickRadioButton(QRadioButton* button);

// Chooses the item with the text `text` in a combo box as a user does: opens its list, goes to
// the item and presses Enter (the box reports it as activated, also when it was chosen before).
void chooseItem(QComboBox* box, const QString& text);

// A click on the item with the text `text` in a list, where a user clicks it.
void clickItem(QListWidget* list, const QString& text);
void clickItem(QListWidget* list, int row);

// Types `text` key by key into `widget`, as a keyboard does (letters beyond ASCII too, which
// QTest::keyClicks refuses).
void typeKeys(QWidget* widget, const QString& text);

// Replaces what a field holds by typing: a click into it, Ctrl+A, Delete, then `text` key by key.
void typeInto(QWidget* field, const QString& text);

} // namespace testsupport
