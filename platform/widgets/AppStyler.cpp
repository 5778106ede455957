#include "platform/widgets/AppStyler.h"

#include "platform/widgets/AccessibleStyle.h"

#include <QWidget>

namespace platform {

AppStyler::AppStyler(const QString& name, const QColor& panel, const QColor& accent, const QColor& text)
    : m_name(name), m_panel(panel), m_accent(accent), m_text(text) {}

QString AppStyler::styleSheet() const {
    return QStringLiteral(
               "QDialog { background-color: %1; color: %3; }"
               "QWidget#OperationPanel { background-color: white; }"
               "QPushButton { border: 1px solid %2; padding: 4px 10px; background-color: white; }"
               "QPushButton:hover { background-color: %2; color: white; }"
               "QPushButton:disabled { color: gray; border-color: lightgray; }"
               // The focused button stands out from its neighbours: a thicker dark
               // frame (the padding keeps its size) on a light blue.
               "QPushButton:focus { border: 2px solid %4; padding: 3px 9px; background-color: %5; }"
               "QPushButton:focus:hover { color: %3; }"
               "QToolButton:focus { border: 2px solid %4; border-radius: 2px; background-color: %5; }")
        .arg(m_panel.name(), m_accent.name(), m_text.name(), AccessibleStyle::focusColor().name(),
             focusBackground().name());
}

const AppStyler& AppStyler::office2013Gray() {
    static const AppStyler style;
    return style;
}

void FormStyler::apply(QWidget* form) const {
    if (form && m_style)
        form->setStyleSheet(m_style->styleSheet());
}

} // namespace platform
