#include "help-viewer/LXHilfewrapper.h"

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
    if (!FHilfe)
        FHilfe = new TLXHelp(ownerWidget());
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
