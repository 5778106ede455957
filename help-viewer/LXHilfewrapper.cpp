#include "help-viewer/LXHilfewrapper.h"

#include <QApplication>
#include <QEvent>

#include "help-viewer/lxhilfemain.h"

#include <QWidget>

TLxhelpwrapper::TLxhelpwrapper(QObject* owner) : QObject(owner) {
    setObjectName(QStringLiteral("Lxhelpwrapper"));
}

TLxhelpwrapper::~TLxhelpwrapper() {
    // Deleting the window stores its geometry.
    delete FHilfe.data();
}

QWidget* TLxhelpwrapper::ownerWidget() const {
    for (QObject* o = parent(); o; o = o->parent())
        if (o->isWidgetType())
            return static_cast<QWidget*>(o);
    return nullptr;
}

void TLxhelpwrapper::shouldstarthelp() {
    // Help asked for from a running modal dialog (its help button) belongs to that dialog while
    // it runs: as a window of the program's main window it would be blocked by the dialog, and
    // the user could neither scroll nor follow a link.
    QWidget* modal = QApplication::activeModalWidget();
    QWidget* owner = modal ? modal : ownerWidget();
    if (!FHilfe) {
        FHilfe = new TLXHelp(owner);
    } else if (owner && FHilfe->parentWidget() != owner->window()) {
        moveHelpTo(owner->window());
    }
    if (modal && modal != m_modalOwner) {
        if (m_modalOwner)
            m_modalOwner->removeEventFilter(this);
        m_modalOwner = modal;
        modal->installEventFilter(this);
    }
}

void TLxhelpwrapper::moveHelpTo(QWidget* window) {
    const bool visible = FHilfe->isVisible();
    const QRect place = FHilfe->geometry();
    FHilfe->setParent(window, FHilfe->windowFlags());
    FHilfe->setGeometry(place);
    if (visible)
        FHilfe->show();
}

bool TLxhelpwrapper::eventFilter(QObject* watched, QEvent* event) {
    // When the dialog closes, the help window goes back to the program's window and stays open.
    if (watched == m_modalOwner && (event->type() == QEvent::Hide || event->type() == QEvent::Destroy)) {
        m_modalOwner->removeEventFilter(this);
        m_modalOwner = nullptr;
        if (FHilfe) {
            QWidget* home = ownerWidget();
            moveHelpTo(home ? home->window() : nullptr);
        }
    }
    return QObject::eventFilter(watched, event);
}

void TLxhelpwrapper::setshowurl(const QString& text) {
    furl = text;
    shouldstarthelp();
    FHilfe->setpath(fhelppath);
    FHilfe->setWindowTitle(fcaption);
    FHilfe->executeurl(text);
    FHilfestatus = TLXhilfestatus::Url;
    FHilfe->sethelpstate(TLXhilfestatus::Url);
}

void TLxhelpwrapper::setshowindex(int aindex) {
    shouldstarthelp();
    FHilfe->setpath(fhelppath);
    FHilfe->setzeurlindexfile(findexfile);
    FHilfe->setWindowTitle(fcaption);
    FHilfe->executeindex(aindex);
    FHilfestatus = TLXhilfestatus::Index;
    FHilfe->sethelpstate(TLXhilfestatus::Index);
}
