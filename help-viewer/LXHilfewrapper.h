#pragma once

#include "help-viewer/HelpExport.h"

#include "help-viewer/lxhilfetype.h"

#include <QObject>
#include <QPointer>
#include <QString>

class TLXHelp;
class QWidget;

// The component through which a program opens its help: set the help folder (and the index
// file and caption), then ask for a page by file name (showurl) or by topic number
// (showindex). The help window is made on the first request and lives until the wrapper is
// destroyed; closing it only hides it. Values set between requests reach the window at the
// next request.
//
//     auto* help = new TLxhelpwrapper(mainWindow);   // owned by the main window
//     help->setindexfile("Hilfeindex.txt");
//     help->setcaption("Tavikorellan - Hilfe");
//     help->sethelppath(folder);
//     help->showindex(5);                              // or help->showurl("inhalt.html")
class TAVIK_HELP_EXPORT TLxhelpwrapper : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString indexfile READ indexfile WRITE setindexfile)
    Q_PROPERTY(QString Caption READ caption WRITE setcaption)

public:
    // With a widget among its owners the help window becomes a tool window of that widget's
    // top-level window, so it stays above the program's windows.
    explicit TLxhelpwrapper(QObject* owner = nullptr);
    ~TLxhelpwrapper() override;

    QString indexfile() const { return findexfile; }
    void setindexfile(const QString& text) { findexfile = text; }
    QString caption() const { return fcaption; }
    void setcaption(const QString& text) { fcaption = text; }
    void sethelppath(const QString& text) { fhelppath = text; }
    // Opens the page of that file name in the help folder and shows the window.
    void setshowurl(const QString& text);
    // Opens the page of a topic number; without an entry the window is made but not shown.
    void setshowindex(int aindex);

    // The write-only properties under their own names.
    void helppath(const QString& text) { sethelppath(text); }
    void showurl(const QString& text) { setshowurl(text); }
    void showindex(int aindex) { setshowindex(aindex); }

    // The page name last asked for through showurl, how help was last asked for, and the
    // help window (null until the first request).
    QString url() const { return furl; }
    TLXhilfestatus hilfestatus() const { return FHilfestatus; }
    TLXHelp* hilfe() const { return FHilfe; }

    // The component page and package description a form designer shows.
    static QString palettePage() { return QStringLiteral("ZA-Dozu"); }
    static QString packageDescription() { return QStringLiteral("Hilfe für ZA-Dozu Projekte"); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void shouldstarthelp();
    void moveHelpTo(QWidget* window);
    QWidget* ownerWidget() const;

    QString furl;
    QString findexfile;
    QString fhelppath;
    TLXhilfestatus FHilfestatus = TLXhilfestatus::Url;
    // Guarded: if the owner's window is destroyed first, Qt deletes the help window with it.
    QPointer<TLXHelp> FHilfe;
    QString fcaption;
    // The modal dialog the help window belongs to while that dialog runs.
    QPointer<QWidget> m_modalOwner;
};
