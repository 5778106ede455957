#include "platform/widgets/FormSize.h"

#include "platform/registry/Registry.h"

#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QWidget>

namespace platform {

QRect clampToScreen(const QRect& wanted, const QRect& screen) {
    QRect r = wanted;
    r.setWidth(std::min(r.width(), screen.width()));
    r.setHeight(std::min(r.height(), screen.height()));
    if (r.right() > screen.right())
        r.moveRight(screen.right());
    if (r.bottom() > screen.bottom())
        r.moveBottom(screen.bottom());
    if (r.left() < screen.left())
        r.moveLeft(screen.left());
    if (r.top() < screen.top())
        r.moveTop(screen.top());
    return r;
}

QRect fitIntoScreen(const QWidget* form, const QRect& wanted) {
    QRect g = wanted;
    // The screen the stored place lies on, else the one the form would open on: a place stored
    // on a larger or a second monitor comes back whole on the screen that is there now.
    QScreen* screen = QGuiApplication::screenAt(g.center());
    if (!screen)
        screen = form->screen() ? form->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        // The frame around the stored client area must fit as well, the title bar above all;
        // before the window manager has framed the window its frame is unknown, and room for a
        // title bar is kept all the same.
        const QRect client = form->geometry();
        const QRect outer = form->frameGeometry();
        QMargins frame(client.left() - outer.left(), client.top() - outer.top(),
                       outer.right() - client.right(), outer.bottom() - client.bottom());
        if (form->isWindow() && frame.isNull())
            frame = QMargins(0, 2 * form->fontMetrics().height(), 0, 0);
        g = clampToScreen(g.marginsAdded(frame), screen->availableGeometry()).marginsRemoved(frame);
    }
    return g;
}

void FormSize::save(const QWidget* form) const {
    auto key = RegistryKey::open(m_key + '\\' + m_name, true);
    const QRect g = form->geometry();
    key->writeInteger(QStringLiteral("Left"), g.left());
    key->writeInteger(QStringLiteral("Top"), g.top());
    key->writeInteger(QStringLiteral("Width"), g.width());
    key->writeInteger(QStringLiteral("Height"), g.height());
}

bool FormSize::restore(QWidget* form) const {
    auto key = RegistryKey::open(m_key + '\\' + m_name, false);
    if (!key || !key->valueExists(QStringLiteral("Width")))
        return false;
    QRect g(key->readInteger(QStringLiteral("Left")), key->readInteger(QStringLiteral("Top")),
            key->readInteger(QStringLiteral("Width")), key->readInteger(QStringLiteral("Height")));
    if (g.width() <= 0 || g.height() <= 0)
        return false;
    g = fitIntoScreen(form, g);
    g.setWidth(std::max(g.width(), form->minimumWidth()));
    g.setHeight(std::max(g.height(), form->minimumHeight()));
    form->setGeometry(g);
    return true;
}

} // namespace platform
