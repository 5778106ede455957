#pragma once

#include <QColor>
#include <QString>

class QWidget;

namespace platform {

// The host's visual style: colours and a style sheet that dialogs take on. Stands in for the
// application styler of the component set the dialogs were designed with.
class AppStyler {
public:
    AppStyler() = default;
    AppStyler(const QString& name, const QColor& panel, const QColor& accent, const QColor& text);

    const QString& name() const { return m_name; }
    QColor panelColor() const { return m_panel; }
    QColor accentColor() const { return m_accent; }
    QColor textColor() const { return m_text; }
    // The style sheet applied to a dialog and its children.
    QString styleSheet() const;
    // The background of a focused button.
    static QColor focusBackground() { return QColor(0xE4, 0xEC, 0xF7); }

    // The designed look of the dialogs ("Office 2013 gray").
    static const AppStyler& office2013Gray();

private:
    QString m_name = QStringLiteral("Office 2013 Gray");
    QColor m_panel = QColor(0xF3, 0xF3, 0xF3);
    QColor m_accent = QColor(0x44, 0x72, 0xC4);
    QColor m_text = Qt::black;
};

// Applies a style to one dialog: the form styler of each dialog.
class FormStyler {
public:
    void setAppStyle(const AppStyler* style) { m_style = style; }
    const AppStyler* appStyle() const { return m_style; }
    void apply(QWidget* form) const;

private:
    const AppStyler* m_style = &AppStyler::office2013Gray();
};

} // namespace platform
