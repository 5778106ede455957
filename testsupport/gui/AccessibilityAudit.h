#pragma once

#include <QAccessible>
#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

namespace testsupport {

// What a screen reader finds wrong in `window`, walked through Qt's accessibility interfaces as
// an assistive technology sees them (visible objects only), one line per fault:
// - a control that takes the focus and has no name;
// - a field (text, number, choice) without a label relation;
// - a control named by a symbol ("…", "▾", "<") or by its object name where no caption shows
//   ("HIN").
// A widget whose focus goes to a proxy (the compound fields) is judged by the proxy; the cells
// of lists and tables are not walked, their view is.
QStringList accessibilityFaults(QWidget* window);

// The accessibility events of the process while it lives (Qt's update handler, passed on to the
// one installed before), for tests that check what a screen reader is told.
class AccessibleEventLog {
public:
    struct Entry {
        QAccessible::Event type;
        QAccessible::Role role;
        QString name;
        QString objectName;
    };

    AccessibleEventLog();
    ~AccessibleEventLog();
    AccessibleEventLog(const AccessibleEventLog&) = delete;
    AccessibleEventLog& operator=(const AccessibleEventLog&) = delete;

    const QList<Entry>& entries() const { return m_entries; }
    void clear() { m_entries.clear(); }
    // The names of the alerts so far, in order.
    QStringList alerts() const;

private:
    static void handler(QAccessibleEvent* event);
    QList<Entry> m_entries;
    QAccessible::UpdateHandler m_previous = nullptr;
};

} // namespace testsupport
