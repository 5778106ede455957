#include "help-viewer/lxhilfemain.h"

#include "help-viewer/HelpBrowserAccessible.h"
#include "help-viewer/core/HelpIndex.h"
#include "help-viewer/core/HelpLayout.h"
#include "platform/registry/Registry.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QScreen>
#include <QShortcut>
#include <QTextBrowser>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <limits>

namespace {

const QString kSection = QStringLiteral("LXHilfe");
constexpr int kPanelHeight = 68;
constexpr int kButtonSize = 49;
constexpr int kButtonTop = 6;

Qt::WindowFlags windowFlagsFor(QWidget* owner) {
    Qt::WindowFlags flags = Qt::Tool;
    if (!owner)
        flags |= Qt::WindowStaysOnTopHint;
    return flags;
}

// The panel owns the button, but no layout manages it: its x stays 0 until Panel1Resize places it
// in the row.
QToolButton* makeButton(QWidget* panel, const QString& name, const QString& icon, const QString& tip) {
    auto* button = new QToolButton(panel);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setFixedSize(kButtonSize, kButtonSize);
    button->setIcon(QIcon(icon));
    button->setIconSize(QSize(kButtonSize - 9, kButtonSize - 9));
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->move(0, kButtonTop);
    return button;
}

// Looks at the primary screen only, which is enough for the rough clamp while loading;
// placeOnFirstShow does the fit to the right screen. The fixed size stands in when there is no
// screen.
QSize screenSize() {
    if (QScreen* screen = QGuiApplication::primaryScreen())
        return screen->geometry().size();
    return {1024, 768};
}

} // namespace

TLXHelp::TLXHelp(QWidget* owner) : QWidget(owner ? owner->window() : nullptr, windowFlagsFor(owner)) {
    lxhilfe::installHelpInterfaces();
    setObjectName(QStringLiteral("LXHelp"));
    setWindowTitle(QStringLiteral("LXHelp"));
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    setFont(font);
    resize(designSize());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Helpbrowser = new QTextBrowser(this);
    Helpbrowser->setObjectName(QStringLiteral("Helpbrowser"));
    Helpbrowser->setOpenLinks(true);
    // Web addresses in a page go to the desktop's browser; local pages stay in this window.
    Helpbrowser->setOpenExternalLinks(true);
    layout->addWidget(Helpbrowser, 1);
    // The page is a document with its links to a screen reader.
    lxhilfe::useHelpDocumentInterface(Helpbrowser);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(kPanelHeight);
    layout->addWidget(Panel1);
    // The focused button stands out (the flat buttons show no frame of their own).
    Panel1->setStyleSheet(QStringLiteral(
        "QToolButton:focus { border: 2px solid #1b3a6b; border-radius: 3px; background-color: #e4ecf7; }"));

    Gehe_Zurueck = makeButton(Panel1, QStringLiteral("Gehe_Zurueck"), QStringLiteral(":/lxhilfe/zurueck.svg"),
                              QStringLiteral("Zurück"));
    Homebtn = makeButton(Panel1, QStringLiteral("Homebtn"), QStringLiteral(":/lxhilfe/start.svg"),
                         QStringLiteral("Zur Startseite"));
    Gehe_vor = makeButton(Panel1, QStringLiteral("Gehe_vor"), QStringLiteral(":/lxhilfe/vor.svg"),
                          QStringLiteral("Vor"));
    Closebutton = makeButton(Panel1, QStringLiteral("Closebutton"),
                             QStringLiteral(":/lxhilfe/schliessen.svg"), QStringLiteral("Hilfe schließen"));

    connect(Gehe_Zurueck, &QToolButton::clicked, this, &TLXHelp::Gehe_ZurueckClick);
    connect(Homebtn, &QToolButton::clicked, this, &TLXHelp::HomebtnClick);
    connect(Gehe_vor, &QToolButton::clicked, this, &TLXHelp::Gehe_vorClick);
    connect(Closebutton, &QToolButton::clicked, this, &TLXHelp::ClosebuttonClick);
    // F1 in the help window: how the help window itself is used, when the help folder has that page.
    auto* ownHelp = new QShortcut(QKeySequence::HelpContents, this);
    connect(ownHelp, &QShortcut::activated, this, [this] {
        const QString page = lxhilfe::withTrailingSeparator(fpfad) + QStringLiteral("hilfefenster.html");
        if (!fpfad.isEmpty() && QFileInfo(page).isFile())
            loadbrowser(page);
    });
    Panel1->installEventFilter(this);
    // Escape closes the window wherever its focus is, also on a link of the page or a button
    // that would keep the key for itself.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &TLXHelp::ClosebuttonClick);

    loadwindowposition();
    Panel1Resize();
}

TLXHelp::~TLXHelp() {
    // A destructor must not throw: a settings store that cannot be written loses only the
    // window's place.
    try {
        storewindowposition();
    } catch (...) {
    }
}

// The name comes from the executable, so each program keeps its own geometry: ".../bin/tavik"
// gives "Software\ZADozu\tavik".
QString TLXHelp::geometryKeyPath() {
    QString program = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    if (program.isEmpty())
        program = QCoreApplication::applicationName();
    return QStringLiteral("Software\\ZADozu\\") + program;
}

void TLXHelp::setcompleteindexfile() {
    const QFileInfo folder(fpfad);
    if (!fpfad.isEmpty() && folder.isDir()) {
        fcompleteindexfile = lxhilfe::withTrailingSeparator(fpfad) + lxhilfe::fileNamePart(findexfile);
        if (!QFileInfo(fcompleteindexfile).isFile())
            fcompleteindexfile.clear();
    } else if (!findexfile.isEmpty() && QFileInfo(findexfile).isFile()) {
        fcompleteindexfile = QDir::toNativeSeparators(findexfile);
    }
}

// setpath only stores the folder, so it has to be called before this method for the folder to take
// part in the search. When the path comes out empty, Findexliste and findexlistefile both keep the
// earlier index and still belong together.
void TLXHelp::setzeurlindexfile(const QString& aindexfile) {
    findexfile = aindexfile;
    setcompleteindexfile();
    if (!fcompleteindexfile.isEmpty() && QFileInfo(fcompleteindexfile).isFile()) {
        // A file that is no text file (binary, oversized) gives no lines: no topic is found.
        Findexliste = lxhilfe::readIndexLines(fcompleteindexfile);
        findexlistefile = fcompleteindexfile;
    }
}

// Unlike executeindex, this shows the window even when the page does not exist; loadbrowser then
// leaves the browser's content as it was.
void TLXHelp::executeurl(const QString& aurl) {
    fcompleteurl = lxhilfe::withTrailingSeparator(fpfad) + lxhilfe::fileNamePart(aurl);
    loadbrowser(fcompleteurl);
    show();
    raise();
    // The keys (Escape, scrolling) go to the help the user just asked for.
    activateWindow();
}

void TLXHelp::executeindex(int aindex) {
    const QString page = lxhilfe::topicPagePath(findexlistefile, Findexliste, aindex);
    // Returning before show() keeps a hidden window hidden and leaves an open one on its current
    // page.
    if (page.isEmpty())
        return;
    loadbrowser(page);
    show();
    raise();
    // The keys (Escape, scrolling) go to the help the user just asked for.
    activateWindow();
}

void TLXHelp::loadbrowser(const QString& pagePath) {
    // An index entry may name a place on its page ("hauptfenster.html#klasse").
    const QString file = lxhilfe::pageFile(pagePath);
    if (QFileInfo(file).isFile()) {
        fstarturl = file;
        applyFolderStyleSheet(QFileInfo(file).absolutePath());
        QUrl url = QUrl::fromLocalFile(file);
        const QString anchor = lxhilfe::pageAnchor(pagePath);
        if (!anchor.isEmpty())
            url.setFragment(anchor);
        Helpbrowser->setSource(url);
        if (!anchor.isEmpty())
            Helpbrowser->scrollToAnchor(anchor);
        return;
    }
    Homebtn->setEnabled(false);
    Gehe_vor->setEnabled(false);
    Gehe_Zurueck->setEnabled(false);
}

void TLXHelp::applyFolderStyleSheet(const QString& folder) {
    // The browser ignores linked style sheets; the help folder's "hilfe.css" becomes the default
    // style of every page shown (read with a bound, like the index file).
    QFile css(QDir(folder).filePath(QStringLiteral("hilfe.css")));
    QString sheet;
    // For a missing file size() is 0 and open() fails, so the sheet stays empty and replaces the
    // style of a folder used before.
    if (css.size() <= 64 * 1024 && css.open(QIODevice::ReadOnly))
        sheet = QString::fromUtf8(css.readAll());
    Helpbrowser->document()->setDefaultStyleSheet(sheet);
}

void TLXHelp::Gehe_ZurueckClick() {
    Helpbrowser->backward();
}

void TLXHelp::Gehe_vorClick() {
    Helpbrowser->forward();
}

void TLXHelp::HomebtnClick() {
    if (!fstarturl.isEmpty())
        Helpbrowser->setSource(QUrl::fromLocalFile(fstarturl));
}

void TLXHelp::ClosebuttonClick() {
    // Without the WA_DeleteOnClose attribute, close() only hides the window, so its page and
    // history are still there at the next request.
    close();
}

bool TLXHelp::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Panel1 && event->type() == QEvent::Resize)
        Panel1Resize();
    // The event is passed on rather than consumed, so the panel still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void TLXHelp::showEvent(QShowEvent* event) {
    // Placement happens once per window object; a window closed and shown again stays where the
    // user left it.
    if (!m_placed) {
        m_placed = true;
        placeOnFirstShow();
    }
    QWidget::showEvent(event);
}

void TLXHelp::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr; owner && owner->isVisible()) {
        owner->activateWindow();
        QApplication::setActiveWindow(owner);
    }
}

void TLXHelp::keyPressEvent(QKeyEvent* event) {
    // Escape together with a modifier key is not treated as a close request and goes to the base
    // class.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }

    QWidget::keyPressEvent(event);
}

void TLXHelp::placeOnFirstShow() {
    const QWidget* owner = parentWidget() ? parentWidget()->window() : QApplication::activeWindow();
    // Without a parent the active window may be this one; it is then ignored, so the window is
    // centred on the screen instead of on itself.
    if (owner == this)
        owner = nullptr;
    const lxhilfe::WindowPlacement current{pos(), size()};
    // The screen the window lies on: where its stored place is, else where the asking window is.
    QScreen* screen = m_storedPlace ? QGuiApplication::screenAt(QRect(pos(), size()).center()) : nullptr;
    if (!screen && owner)
        screen = owner->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Before the window manager has framed the window its frame is unknown: room for a title bar
    // is kept all the same.
    QSize frameExtra = frameGeometry().size() - size();
    if (frameExtra.isEmpty())
        frameExtra = QSize(0, 2 * fontMetrics().height());
    // Passing null when no place was stored also drops the size loaded earlier, so the window
    // opens at usefulHelpSize instead.
    const QRect placed =
        lxhilfe::placeOnScreen(m_storedPlace ? &current : nullptr, owner ? owner->frameGeometry() : QRect(),
                               screen->availableGeometry(), lxhilfe::usefulHelpSize(), frameExtra);
    resize(placed.size());
    move(placed.topLeft());
}

void TLXHelp::Panel1Resize() {
    const std::array<QToolButton*, 4> buttons{Gehe_Zurueck, Homebtn, Gehe_vor, Closebutton};
    std::array<int, 4> widths{};
    for (int i = 0; i < 4; ++i)
        widths[i] = buttons[i]->width();
    const std::array<int, 4> lefts = lxhilfe::buttonLefts(frameGeometry().width(), widths);
    for (int i = 0; i < 4; ++i)
        buttons[i]->move(lefts[i], kButtonTop);
}

void TLXHelp::loadwindowposition() {
    const platform::RegIniFile ini(geometryKeyPath());
    lxhilfe::WindowPlacement stored;
    stored.size = QSize(ini.readInteger(kSection, QStringLiteral("Width"), width()),
                        ini.readInteger(kSection, QStringLiteral("Height"), height()));
    // Without a stored place the window manager places the window on first show.
    constexpr int kUnset = std::numeric_limits<int>::min();
    const int xpos = ini.readInteger(kSection, QStringLiteral("Xpos"), kUnset);
    const int ypos = ini.readInteger(kSection, QStringLiteral("Ypos"), kUnset);
    // One stored coordinate is enough to count as a place; the missing one takes the window's
    // current value. The marker is the smallest int because 0 and negative coordinates are valid
    // places.
    const bool placedBefore = xpos != kUnset || ypos != kUnset;
    m_storedPlace = placedBefore;
    stored.position = QPoint(xpos == kUnset ? x() : xpos, ypos == kUnset ? y() : ypos);
    const lxhilfe::WindowPlacement placed = lxhilfe::clampToScreen(stored, designSize(), screenSize());
    resize(placed.size);
    if (placedBefore)
        move(placed.position);
}

// Stores the client size and the frame's top left corner, the same pair that resize() and move()
// take when the values are loaded again.
void TLXHelp::storewindowposition() {
    platform::RegIniFile ini(geometryKeyPath());
    ini.writeInteger(kSection, QStringLiteral("Width"), width());
    ini.writeInteger(kSection, QStringLiteral("Height"), height());
    ini.writeInteger(kSection, QStringLiteral("Ypos"), y());
    ini.writeInteger(kSection, QStringLiteral("Xpos"), x());
}
