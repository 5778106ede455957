#include "testsupport/gui/AccessibilityAudit.h"

#include <QAbstractButton>
#include <QAccessibleInterface>
#include <QToolButton>
#include <QWidget>

namespace testsupport {

namespace {

bool isField(QAccessible::Role role) {
    return role == QAccessible::EditableText || role == QAccessible::SpinBox || role == QAccessible::ComboBox;
}

bool isItemView(QAccessible::Role role) {
    return role == QAccessible::Table || role == QAccessible::List || role == QAccessible::Tree;
}

bool hasLetterOrDigit(const QString& text) {
    for (const QChar c : text)
        if (c.isLetterOrNumber())
            return true;
    return false;
}

// A button that shows no caption of its own (a picture), whose name is only its object name.
bool namedByObjectName(const QWidget* widget, const QString& name) {
    const auto* button = qobject_cast<const QAbstractButton*>(widget);
    if (!button || name != button->objectName())
        return false;
    const auto* tool = qobject_cast<const QToolButton*>(button);
    return button->text().isEmpty() || (tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly);
}

QString describe(QAccessibleInterface* iface, const QWidget* widget) {
    const QString object =
        widget ? QStringLiteral("%1 „%2“").arg(QString::fromLatin1(widget->metaObject()->className()),
                                               widget->objectName())
               : QStringLiteral("(ohne Objekt)");
    return QStringLiteral("%1, Rolle %2, Name „%3“")
        .arg(object)
        .arg(int(iface->role()))
        .arg(iface->text(QAccessible::Name));
}

void walk(QAccessibleInterface* iface, QStringList& faults, int depth) {
    if (!iface || !iface->isValid() || depth > 64)
        return;
    const QAccessible::State state = iface->state();
    if (state.invisible)
        return;
    auto* widget = qobject_cast<QWidget*>(iface->object());
    const QAccessible::Role role = iface->role();
    const QString name = iface->text(QAccessible::Name).trimmed();
    const bool focusable = state.focusable && !(widget && widget->focusProxy());
    if ((focusable || isItemView(role)) && name.isEmpty())
        faults << QStringLiteral("ohne Namen: ") + describe(iface, widget);
    if (!name.isEmpty() && !hasLetterOrDigit(name))
        faults << QStringLiteral("mit einem Zeichen benannt: ") + describe(iface, widget);
    if (namedByObjectName(widget, name))
        faults << QStringLiteral("mit dem Objektnamen benannt: ") + describe(iface, widget);
    if (focusable && isField(role) && iface->relations(QAccessible::Label).isEmpty())
        faults << QStringLiteral("ohne Beschriftung (Label-Beziehung): ") + describe(iface, widget);
    if (isItemView(role))
        return;
    for (int i = 0; i < iface->childCount(); ++i)
        walk(iface->child(i), faults, depth + 1);
}

AccessibleEventLog* g_log = nullptr;

} // namespace

QStringList accessibilityFaults(QWidget* window) {
    QStringList faults;
    walk(QAccessible::queryAccessibleInterface(window), faults, 0);
    return faults;
}

AccessibleEventLog::AccessibleEventLog() {
    g_log = this;
    m_previous = QAccessible::installUpdateHandler(&AccessibleEventLog::handler);
}

AccessibleEventLog::~AccessibleEventLog() {
    QAccessible::installUpdateHandler(m_previous);
    g_log = nullptr;
}

void AccessibleEventLog::handler(QAccessibleEvent* event) {
    if (g_log) {
        Entry entry{event->type(), QAccessible::NoRole, {}, {}};
        if (QAccessibleInterface* iface = event->accessibleInterface()) {
            entry.role = iface->role();
            entry.name = iface->text(QAccessible::Name);
        }
        if (event->object())
            entry.objectName = event->object()->objectName();
        g_log->m_entries << entry;
        if (g_log->m_previous)
            g_log->m_previous(event);
    }
}

QStringList AccessibleEventLog::alerts() const {
    QStringList names;
    for (const Entry& e : m_entries)
        if (e.type == QAccessible::Alert)
            names << e.name;
    return names;
}

} // namespace testsupport
