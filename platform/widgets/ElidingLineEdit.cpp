#include "platform/widgets/ElidingLineEdit.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

namespace platform {

ElidingLineEdit::ElidingLineEdit(QWidget* parent) : QLineEdit(parent) {
    connect(this, &QLineEdit::textChanged, this, [this] { updateToolTip(); });
}

QRect ElidingLineEdit::textArea() const {
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    // The same inner margin QLineEdit leaves on each side of its text.
    return style()
        ->subElementRect(QStyle::SE_LineEditContents, &panel, this)
        .marginsRemoved(textMargins())
        .adjusted(2, 0, -2, 0);
}

bool ElidingLineEdit::isElided() const {
    return fontMetrics().horizontalAdvance(text()) > textArea().width();
}

QString ElidingLineEdit::shownText() const {
    return isElided() ? fontMetrics().elidedText(text(), Qt::ElideMiddle, textArea().width()) : text();
}

void ElidingLineEdit::paintEvent(QPaintEvent* event) {
    if (hasFocus() || !isElided() || echoMode() != QLineEdit::Normal) {
        QLineEdit::paintEvent(event);
        return;
    }
    QPainter painter(this);
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    painter.drawText(textArea(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

void ElidingLineEdit::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    updateToolTip();
}

void ElidingLineEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    update();
}

void ElidingLineEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    update();
}

void ElidingLineEdit::updateToolTip() {
    // Without a tooltip of its own the field shows the hint of the widget around it.
    setToolTip(isElided() ? text() : QString());
}

} // namespace platform
