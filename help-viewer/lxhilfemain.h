#pragma once

#include "help-viewer/HelpExport.h"

#include "help-viewer/lxhilfetype.h"

#include <QString>
#include <QStringList>
#include <QWidget>

class QTextBrowser;
class QToolButton;

// The help window: one local HTML page at a time, with back, home, forward and close buttons
// below it. A page is opened by its file name in the help folder (executeurl) or by a topic
// number that the index file maps to a page (executeindex).
//
// Staying on top: the window is a tool window (Qt::Tool). With an owner it is a child window
// of the owner's top-level window, so every window manager keeps it above the host's windows
// without putting it above the rest of the desktop. Without an owner it also asks to stay on
// top of all windows (Qt::WindowStaysOnTopHint), the only way to keep it in front then.
//
// Its size and place are kept per program under "Software\ZADozu\<program>\LXHilfe", read
// when the window is made and written when it is destroyed. When it is first shown, a stored
// place is fitted into the screen it lies on; without one the window opens at a size that holds
// a page (800 x 600, at most the screen) centred on the window that asked for help. Escape
// closes it like its close button.
class TAVIK_HELP_EXPORT TLXHelp : public QWidget {
    Q_OBJECT

public:
    explicit TLXHelp(QWidget* owner = nullptr);
    ~TLXHelp() override;

    void setpath(const QString& apath) { fpfad = apath; }
    QString getpath() const { return fpfad; }
    // Selects the index file and loads it when it is found.
    void setzeurlindexfile(const QString& aindexfile);
    // Finds the full path of the index file: in the help folder, else as given.
    void setcompleteindexfile();
    // Shows the page of that file name from the help folder; a folder part is ignored.
    void executeurl(const QString& aurl);
    // Shows the page of a topic number; does nothing (and shows nothing) without an entry.
    void executeindex(int aindex);
    // Loads a page; a page that does not exist disables the navigation buttons for good.
    void loadbrowser(const QString& pagePath);
    void applyFolderStyleSheet(const QString& folder);
    void sethelpstate(TLXhilfestatus aindex) { fhilfeindex = aindex; }

    TLXhilfestatus hilfeindex() const { return fhilfeindex; }
    const QStringList& indexliste() const { return Findexliste; }
    QString completeurl() const { return fcompleteurl; }
    QString completeindexfile() const { return fcompleteindexfile; }
    QString indexfile() const { return findexfile; }
    QString starturl() const { return fstarturl; }
    QTextBrowser* browser() const { return Helpbrowser; }

    // The registry key of the stored geometry of this program's help window.
    static QString geometryKeyPath();
    // The design size of the window's client area.
    static QSize designSize() { return {777, 215}; }

private slots:
    void Gehe_ZurueckClick();
    void HomebtnClick();
    void Gehe_vorClick();
    void ClosebuttonClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // The keys go back to the window that asked for help.
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Panel1Resize();
    void loadwindowposition();
    void storewindowposition();
    // Fits the window into the screen it is shown on (see the class comment).
    void placeOnFirstShow();

    QTextBrowser* Helpbrowser = nullptr;
    QWidget* Panel1 = nullptr;
    QToolButton* Gehe_Zurueck = nullptr;
    QToolButton* Homebtn = nullptr;
    QToolButton* Gehe_vor = nullptr;
    QToolButton* Closebutton = nullptr;

    TLXhilfestatus fhilfeindex = TLXhilfestatus::Url;
    QStringList Findexliste;
    // The file the lines of Findexliste came from: topics resolve against its folder, even
    // after a later index file was not found and fcompleteindexfile moved on.
    QString findexlistefile;
    QString fpfad;
    QString fcompleteurl;
    QString fcompleteindexfile;
    QString findexfile;
    QString fstarturl;
    bool m_storedPlace = false;
    bool m_placed = false;
};
