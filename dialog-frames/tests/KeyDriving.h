#pragma once

// Drives windows with the keyboard as a user does: shows a window as the active one and walks
// its focus chain with Tab. Header only, for the window tests of every folder.

#include <QApplication>
#include <QStringList>
#include <QTest>
#include <QWidget>

namespace keydriving {

// Shows `window` and makes it the active window, so that Tab and mnemonics act as for a user.
inline bool showActive(QWidget& window) {
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    return QTest::qWaitForWindowActive(&window);
}

// A name for the widget that has the focus: its object name, with the name of the composite
// field it belongs to when it is an inner part ("Excelfile.edit").
inline QString focusName(const QWidget* w) {
    if (!w)
        return QStringLiteral("<keiner>");
    QString name = w->objectName();
    const QWidget* parent = w->parentWidget();
    if (parent && !parent->isWindow() && !parent->objectName().isEmpty() &&
        (name.isEmpty() || name == QLatin1String("edit") || name == QLatin1String("browse") ||
         name == QLatin1String("calendar") || name.startsWith(QLatin1String("qt_")) ||
         name.startsWith(QLatin1String("item"))))
        name = parent->objectName() + u'.' + (name.isEmpty() ? QStringLiteral("?") : name);
    return name;
}

inline void pressOn(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(target, key, modifiers);
}

// Presses `key` on the widget that has the focus now (or on `window` when none has it).
inline void press(QWidget& window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : &window, key, modifiers);
}

// Puts the focus on `first` and presses Tab until the focus comes back to it (at most `limit`
// times); returns the names of the widgets the focus stood on, `first` included.
inline QStringList tabWalk(QWidget& window, QWidget* first, int limit = 60) {
    first->setFocus(Qt::TabFocusReason);
    QStringList visited{focusName(QApplication::focusWidget())};
    const QWidget* start = QApplication::focusWidget();
    for (int i = 0; i < limit; ++i) {
        press(window, Qt::Key_Tab);
        if (QApplication::focusWidget() == start)
            break;
        visited << focusName(QApplication::focusWidget());
    }
    return visited;
}

} // namespace keydriving
