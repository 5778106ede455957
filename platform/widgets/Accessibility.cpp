#include "platform/widgets/Accessibility.h"

#include "platform/widgets/DateEdit.h"
#include "platform/widgets/FileNameEdit.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

namespace platform {

namespace {

const char* const kLabelLink = "platform.accessibleLabel";

// Holds the label of a line edit that no QLabel names; a child of the edit, gone with it.
class LabelLink : public QObject {
public:
    LabelLink(QLineEdit* field, QWidget* labelWidget) : QObject(field), label(labelWidget) {
        setObjectName(QLatin1String(kLabelLink));
    }
    QPointer<QWidget> label;
};

// The compound field (FileNameEdit, DateEdit) whose typing box `edit` is, or null.
QWidget* compoundOf(const QLineEdit* edit) {
    QWidget* parent = edit->parentWidget();
    if (!parent || parent->focusProxy() != edit)
        return nullptr;
    if (qobject_cast<FileNameEdit*>(parent) || qobject_cast<DateEdit*>(parent))
        return parent;
    return nullptr;
}

// The labels that name `edit`: those whose buddy is its compound field, or the one set with
// setAccessibleLabel().
QList<QWidget*> labelsOf(const QLineEdit* edit) {
    QList<QWidget*> labels;
    if (auto* link = edit->findChild<LabelLink*>(QLatin1String(kLabelLink), Qt::FindDirectChildrenOnly))
        if (link->label)
            labels << link->label.data();
    if (QWidget* field = compoundOf(edit))
        if (QWidget* around = field->parentWidget())
            for (QLabel* label : around->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
                if (label->buddy() == field)
                    labels << label;
    return labels;
}

QString labelText(const QWidget* label) {
    if (const auto* l = qobject_cast<const QLabel*>(label))
        return withoutMnemonic(l->text());
    if (const auto* b = qobject_cast<const QAbstractButton*>(label))
        return withoutMnemonic(b->text());
    return label->accessibleName();
}

// A line edit as Qt's own interface shows it (editable text with its text interfaces), with the
// name and the label relation taken from the label of the field it belongs to.
class LabelledLineEdit : public QAccessibleWidget,
                         public QAccessibleTextInterface,
                         public QAccessibleEditableTextInterface {
public:
    explicit LabelledLineEdit(QLineEdit* edit) : QAccessibleWidget(edit, QAccessible::EditableText) {}

    QLineEdit* edit() const { return static_cast<QLineEdit*>(widget()); }

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (t == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = !edit()->isReadOnly();
        s.readOnly = edit()->isReadOnly();
        s.selectableText = true;
        s.passwordEdit = edit()->echoMode() != QLineEdit::Normal;
        return s;
    }

    QString text(QAccessible::Text t) const override {
        switch (t) {
        case QAccessible::Name: {
            if (!edit()->accessibleName().isEmpty())
                return edit()->accessibleName();
            if (QWidget* field = compoundOf(edit()); field && !field->accessibleName().isEmpty())
                return field->accessibleName();
            const QList<QWidget*> labels = labelsOf(edit());
            return labels.isEmpty() ? QString() : labelText(labels.constFirst());
        }
        case QAccessible::Value:
            return edit()->echoMode() == QLineEdit::Normal ? edit()->text() : edit()->displayText();
        case QAccessible::Description: {
            if (!edit()->accessibleDescription().isEmpty())
                return edit()->accessibleDescription();
            QWidget* field = compoundOf(edit());
            const QString hint = edit()->toolTip().isEmpty() && field ? field->toolTip() : edit()->toolTip();
            return hint.simplified();
        }
        default:
            return QAccessibleWidget::text(t);
        }
    }

    void setText(QAccessible::Text t, const QString& text) override {
        if (t != QAccessible::Value) {
            QAccessibleWidget::setText(t, text);
            return;
        }
        edit()->setText(text);
    }

    QList<QPair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override {
        auto rels = QAccessibleWidget::relations(match);
        if (match & QAccessible::Label)
            for (QWidget* label : labelsOf(edit()))
                if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(label))
                    rels.append({iface, QAccessible::Label});
        return rels;
    }

    // Text interface, on the line edit's public operations.
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        if (selectionIndex != 0 || !edit()->hasSelectedText())
            return;
        *startOffset = edit()->selectionStart();
        *endOffset = edit()->selectionEnd();
    }
    int selectionCount() const override { return edit()->hasSelectedText() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int selectionIndex) override {
        if (selectionIndex == 0)
            edit()->deselect();
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override {
        if (selectionIndex == 0)
            edit()->setSelection(startOffset, endOffset - startOffset);
    }
    int cursorPosition() const override { return edit()->cursorPosition(); }
    void setCursorPosition(int position) override { edit()->setCursorPosition(position); }
    QString text(int startOffset, int endOffset) const override {
        if (startOffset > endOffset)
            return {};
        return shown().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(shown().size()); }
    QRect characterRect(int offset) const override {
        const QString t = shown();
        if (offset < 0 || offset >= t.size())
            return {};
        const QFontMetrics fm = edit()->fontMetrics();
        const QRect area = edit()->contentsRect();
        const int x = area.left() + edit()->textMargins().left() + fm.horizontalAdvance(t.left(offset));
        const QRect local(x, area.top() + (area.height() - fm.height()) / 2,
                          fm.horizontalAdvance(t.at(offset)), fm.height());
        return QRect(edit()->mapToGlobal(local.topLeft()), local.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint local = edit()->mapFromGlobal(point);
        const QString t = shown();
        const QFontMetrics fm = edit()->fontMetrics();
        const int x0 = edit()->contentsRect().left() + edit()->textMargins().left();
        for (int i = 0; i < t.size(); ++i)
            if (local.x() < x0 + fm.horizontalAdvance(t.left(i + 1)))
                return i;
        return int(t.size());
    }
    void scrollToSubstring(int startIndex, int) override { edit()->setCursorPosition(startIndex); }
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = offset;
        return {};
    }

    // Editable text interface.
    void deleteText(int startOffset, int endOffset) override { replaceText(startOffset, endOffset, {}); }
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    void replaceText(int startOffset, int endOffset, const QString& text) override {
        if (edit()->isReadOnly())
            return;
        QString t = edit()->text();
        t.replace(startOffset, endOffset - startOffset, text);
        edit()->setText(t);
    }

private:
    QString shown() const { return edit()->displayText(); }
};

const char* const kAnnouncement = "Ansage";

// The alert a window shows to a screen reader: an empty one-pixel widget whose name is the text.
// AT-SPI passes no alert events on; an alert that becomes visible Orca speaks.
class AnnouncementRegion : public QAccessibleWidget {
public:
    explicit AnnouncementRegion(QWidget* w) : QAccessibleWidget(w, QAccessible::AlertMessage) {}
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name ? widget()->accessibleName() : QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* fieldFactory(const QString&, QObject* object) {
    if (object->objectName() == QLatin1String(kAnnouncement) && object->isWidgetType() && object->parent() &&
        static_cast<QWidget*>(object)->parentWidget()->isWindow())
        return new AnnouncementRegion(static_cast<QWidget*>(object));
    auto* edit = qobject_cast<QLineEdit*>(object);
    if (!edit)
        return nullptr;
    if (!compoundOf(edit) &&
        !edit->findChild<LabelLink*>(QLatin1String(kLabelLink), Qt::FindDirectChildrenOnly))
        return nullptr;
    return new LabelledLineEdit(edit);
}

} // namespace

QString withoutMnemonic(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == u'&') {
            if (i + 1 < text.size() && text[i + 1] == u'&')
                out += u'&', ++i;
            continue;
        }
        out += text[i];
    }
    return out.trimmed();
}

static void installFactory() {
    static const bool installed = [] {
        QAccessible::installFactory(&fieldFactory);
        return true;
    }();
    (void)installed;
}

void useLabelledInterface(QLineEdit* box) {
    installFactory();
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(box);
    if (iface && !dynamic_cast<LabelledLineEdit*>(iface))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
}

void setAccessibleLabel(QLineEdit* field, QWidget* label) {
    new LabelLink(field, label);
    useLabelledInterface(field);
}

void nameBuddiesFromLabels(QWidget* window) {
    for (QLabel* label : window->findChildren<QLabel*>()) {
        QWidget* buddy = label->buddy();
        if (!buddy || !buddy->accessibleName().isEmpty())
            continue;
        const QString name = withoutMnemonic(label->text());
        if (!name.isEmpty())
            buddy->setAccessibleName(name);
    }
}

void announce(QWidget* where, const QString& text) {
    if (!where)
        return;
    // A label's name is its text; a status bar paints its message and needs it as its name.
    if (!qobject_cast<QLabel*>(where)) {
        where->setAccessibleName(text);
        QAccessibleEvent changed(where, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&changed);
    }
    // Windows screen readers speak the alert event (NVDA, JAWS).
    QAccessibleEvent alert(where, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
    // Orca speaks an alert that is shown: the window's announcement region shows the text anew.
    QWidget* window = where->window();
    auto* region = window->findChild<QWidget*>(QLatin1String(kAnnouncement), Qt::FindDirectChildrenOnly);
    if (!region) {
        installFactory();
        region = new QWidget(window);
        region->setObjectName(QLatin1String(kAnnouncement));
        region->setFocusPolicy(Qt::NoFocus);
        region->setAttribute(Qt::WA_TransparentForMouseEvents);
        region->setGeometry(0, 0, 1, 1);
    }
    region->hide();
    region->setAccessibleName(text);
    region->show();
}

} // namespace platform
