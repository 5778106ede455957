#pragma once

#include <QRect>
#include <QString>

class QWidget;

namespace platform {

// Keeps a dialog's place and size in the registry: key "Software\ZADozu\Tavikorellan\Forms",
// one subkey per dialog name with Left, Top, Width and Height.
class FormSize {
public:
    static QString defaultKey() { return QStringLiteral("Software\\ZADozu\\Tavikorellan\\Forms"); }

    explicit FormSize(QString name, QString key = defaultKey())
        : m_name(std::move(name)), m_key(std::move(key)) {}

    void save(const QWidget* form) const;
    // Restores the stored geometry, moved and shrunk into the available area of the screen it lies
    // on (or of the form's screen when none holds it); returns false when nothing is stored.
    bool restore(QWidget* form) const;

private:
    QString m_name;
    QString m_key;
};

// The client area `wanted` of the window `form`, moved and shrunk so that it lies with the
// window's frame inside the available area of the screen that holds its middle (or the form's
// screen when none does).
QRect fitIntoScreen(const QWidget* form, const QRect& wanted);

// Moves and shrinks `wanted` so that it lies inside `screen`.
QRect clampToScreen(const QRect& wanted, const QRect& screen);

} // namespace platform
