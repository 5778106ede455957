#include "host/app/MainWindow.h"

#include "addon-base/delfunc.h"
#include "addon-base/tavikfiles.h"
#include "host/app/CellDelegate.h"
#include "host/app/ClassSortProxy.h"
#include "host/app/ClassTab.h"
#include "host/app/MarkTableModel.h"
#include "host/app/PupilTableModel.h"
#include "host/app/ServerConnectDialog.h"
#include "host/app/TemplateSettingsDialog.h"
#include "host/core/AddonCatalog.h"
#include "host/core/AddonHost.h"
#include "host/core/ClassDatabase.h"
#include "host/core/HostApplication.h"
#include "host/editor/ClassEditor.h"
#include "host/editor/EditHistory.h"
#include "host/editor/RecentClasses.h"
#include "platform/core/Error.h"
#include "platform/data/Connection.h"
#include "platform/data/Table.h"
#include "platform/widgets/Accessibility.h"
#include "platform/widgets/FormSize.h"
#include "report-cards/core/tavikzeugnisproc.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QShortcut>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace host {

namespace {

enum Tab { kPupilTab = 0, kMarkTab = 1, kClassTab = 2 };

QTableView* makeGrid(QWidget* parent, const QString& name) {
    auto* view = new QTableView(parent);
    view->setObjectName(name);
    view->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::DoubleClicked);
    view->setSelectionBehavior(QAbstractItemView::SelectItems);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setItemDelegate(new CellDelegate(view));
    view->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    view->horizontalHeader()->setSortIndicatorShown(true);
    // Column widths from the first rows only: a class of 20,000 pupils stays quick to show.
    view->horizontalHeader()->setResizeContentsPrecision(200);
    view->setSortingEnabled(true);
    return view;
}

} // namespace

MainWindow::MainWindow(ClassDatabase& db, AddonHost& addons, HostApplication& app)
    : m_db(db), m_addons(addons), m_app(app), m_editor(std::make_unique<ClassEditor>(db)),
      m_history(new EditHistory(this)), m_status(new QLabel(this)), m_readOnlyNote(new QLabel(this)) {
    setObjectName(QStringLiteral("Hauptfenster"));
    buildTabs();
    statusBar()->addWidget(m_status);
    // The status bar paints its message: a screen reader reads it as the bar's name, which goes
    // when the message does.
    connect(statusBar(), &QStatusBar::messageChanged, this,
            [this](const QString& message) { statusBar()->setAccessibleName(message); });
    m_readOnlyNote->setObjectName(QStringLiteral("Schreibschutz"));
    m_readOnlyNote->setText(QStringLiteral("Schreibgeschützt: die Klasse kann nur gelesen werden."));
    m_readOnlyNote->setStyleSheet(QStringLiteral("color: #a00000; font-weight: bold;"));
    statusBar()->addPermanentWidget(m_readOnlyNote);
    m_readOnlyNote->setVisible(db.readOnly());
    buildMenus();
    m_pupils->setReadOnly(db.readOnly());
    m_marks->setReadOnly(db.readOnly());
    m_classTab->setReadOnly(db.readOnly());
    for (QAction* a : m_editActions)
        a->setEnabled(!db.readOnly());

    const ClassInfo info = db.info();
    const QString cls =
        info.klassenstufe.isEmpty() ? info.kennung : QStringLiteral("Klasse ") + info.klassenstufe;
    setWindowTitle(QStringLiteral("%1%2 – Tavikorellan%3")
                       .arg(cls.isEmpty() ? QString() : cls + QStringLiteral(" – "),
                            db.onServer() ? db.connection().schema() + QStringLiteral(" auf dem Schulserver")
                                          : QFileInfo(db.path()).fileName(),
                            db.readOnly() ? QStringLiteral(" (schreibgeschützt)") : QString()));
    setWindowFilePath(db.path());

    refreshPupils();
    if (!platform::FormSize(objectName()).restore(this)) {
        // The first start: 1000 x 650, but never larger than the screen (a small or highly scaled
        // one), centred with room for the window frame.
        resize(1000, 650);
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect room = screen->availableGeometry().adjusted(0, 2 * fontMetrics().height(), 0, 0);
            QRect wanted(QPoint(), size().boundedTo(room.size() * 0.95));
            wanted.moveCenter(room.center());
            setGeometry(wanted);
        }
    }
    goToTab(kPupilTab);
}

MainWindow::~MainWindow() {
    // The views ask the models for their headings while they are taken down; the models read
    // the class through m_editor, which goes before QWidget's destructor deletes the children.
    delete takeCentralWidget();
}

void MainWindow::buildTabs() {
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    auto* searchRow = new QHBoxLayout;
    m_search = new QLineEdit(central);
    m_search->setObjectName(QStringLiteral("Suche"));
    m_search->setPlaceholderText(QStringLiteral("Name oder Vorname suchen …"));
    m_search->setClearButtonEnabled(true);
    auto* searchLabel = new QLabel(QStringLiteral("&Suche:"), central);
    searchLabel->setBuddy(m_search);
    searchRow->addWidget(searchLabel);
    searchRow->addWidget(m_search, 1);
    layout->addLayout(searchRow);

    m_tabs = new QTabWidget(central);
    m_tabs->setObjectName(QStringLiteral("Reiter"));
    layout->addWidget(m_tabs, 1);
    setCentralWidget(central);
    buildPupilTab();
    buildMarkTab();
    m_classTab = new ClassTab(*m_editor, *m_history, m_tabs);
    m_tabs->addTab(m_classTab, QStringLiteral("Klasse"));
    connectTabs();
}

void MainWindow::buildPupilTab() {
    m_pupils = new PupilTableModel(*m_editor, *m_history, this);
    const int name = m_editor->columnIndex(QStringLiteral("Name"));
    const int first = m_editor->columnIndex(QStringLiteral("Vorname"));
    m_pupilProxy = new ClassSortProxy(PupilTableModel::SortRole, {name, first}, this);
    m_pupilProxy->setSourceModel(m_pupils);
    m_pupilView = makeGrid(m_tabs, QStringLiteral("Schuelerliste"));
    m_pupilView->setModel(m_pupilProxy);
    m_pupilView->setAccessibleName(QStringLiteral("Schülerliste"));
    m_pupilView->installEventFilter(this);
    m_tabs->addTab(m_pupilView, QStringLiteral("Schüler"));
}

void MainWindow::buildMarkTab() {
    m_marks = new MarkTableModel(*m_editor, *m_history, this);
    m_markProxy = new ClassSortProxy(MarkTableModel::SortRole,
                                     {MarkTableModel::kNameColumn, MarkTableModel::kFirstNameColumn}, this);
    m_markProxy->setSourceModel(m_marks);
    auto* markPage = new QWidget(m_tabs);
    auto* markLayout = new QHBoxLayout(markPage);
    m_markView = makeGrid(markPage, QStringLiteral("Notenliste"));
    m_markView->setModel(m_markProxy);
    m_markView->setAccessibleName(QStringLiteral("Notenliste"));
    m_markView->installEventFilter(this);
    markLayout->addWidget(m_markView, 1);
    auto* wordingBox = new QGroupBox(QStringLiteral("Im Zeugnis"), markPage);
    auto* wordingLayout = new QVBoxLayout(wordingBox);
    m_wording = new QLabel(wordingBox);
    m_wording->setObjectName(QStringLiteral("Zeugnistext"));
    m_wording->setMinimumWidth(160);
    m_wording->setWordWrap(true);
    wordingLayout->addWidget(m_wording);
    wordingLayout->addStretch();
    markLayout->addWidget(wordingBox);
    m_tabs->addTab(markPage, QStringLiteral("Noten"));
}

void MainWindow::connectTabs() {
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_pupilProxy->setSearchText(text);
        m_markProxy->setSearchText(text);
        updateCounts();
    });
    connect(m_pupils, &PupilTableModel::refused, this, &MainWindow::showRefusal);
    connect(m_marks, &MarkTableModel::refused, this, &MainWindow::showRefusal);
    connect(m_pupils, &PupilTableModel::namesChanged, this, [this] {
        m_db.pupils().refresh();
        reloadMarks();
        updateCounts();
    });
    connect(m_classTab, &ClassTab::message, this, &MainWindow::showMessage);
    connect(m_classTab, &ClassTab::subjectsChanged, this, &MainWindow::reloadMarks);
    connect(m_markView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &MainWindow::updateWording);
    connect(m_marks, &QAbstractItemModel::dataChanged, this, &MainWindow::updateWording);
    connect(m_history, &EditHistory::replayed, this, &MainWindow::refreshPupils);

    auto* next = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), this);
    connect(next, &QShortcut::activated, this,
            [this] { goToTab((m_tabs->currentIndex() + 1) % m_tabs->count()); });
    auto* previous = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), this);
    connect(previous, &QShortcut::activated, this,
            [this] { goToTab((m_tabs->currentIndex() + m_tabs->count() - 1) % m_tabs->count()); });
}

void MainWindow::connectToServer() {
    ServerConnectDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    handOverServerPassword(dialog.uri(), dialog.password());
    Q_EMIT openClassRequested(dialog.uri(), dialog.createNew());
}

void MainWindow::buildMenus() {
    buildFileMenu();
    buildEditMenu();
    buildExchangeMenu();
    buildSettingsMenu();
    buildHelpMenu();
}

void MainWindow::buildFileMenu() {
    m_fileMenu = menuBar()->addMenu(QStringLiteral("&Datei"));
    m_fileMenu->setObjectName(QStringLiteral("MenuDatei"));
    QAction* create =
        m_fileMenu->addAction(QStringLiteral("&Neue Klasse …"), this, &MainWindow::chooseNewClass);
    create->setObjectName(QStringLiteral("NeueKlasse"));
    create->setShortcut(QKeySequence::New);
    QAction* open = m_fileMenu->addAction(QStringLiteral("Ö&ffnen …"), this, &MainWindow::chooseClassToOpen);
    open->setObjectName(QStringLiteral("Oeffnen"));
    open->setShortcut(QKeySequence::Open);
    m_fileMenu->addAction(QStringLiteral("Mit &Schulserver verbinden…"), this, &MainWindow::connectToServer)
        ->setObjectName(QStringLiteral("Schulserver"));
    m_recentStart = m_fileMenu->addSeparator();
    rebuildRecentMenu();
    QAction* refresh =
        m_fileMenu->addAction(QStringLiteral("&Aktualisieren"), this, &MainWindow::refreshPupils);
    refresh->setShortcut(QKeySequence::Refresh);
    m_fileMenu->addSeparator();
    m_fileMenu->addAction(QStringLiteral("&Beenden"), this, &QWidget::close);
}

void MainWindow::buildEditMenu() {
    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Bearbeiten"));
    edit->setObjectName(QStringLiteral("MenuBearbeiten"));
    m_undo = edit->addAction(QStringLiteral("&Rückgängig"), this, &MainWindow::undo);
    m_undo->setObjectName(QStringLiteral("Rueckgaengig"));
    m_undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    m_redo = edit->addAction(QStringLiteral("&Wiederholen"), this, &MainWindow::redo);
    m_redo->setObjectName(QStringLiteral("Wiederholen"));
    m_redo->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    edit->addSeparator();
    QAction* add = edit->addAction(QStringLiteral("Schüler &hinzufügen"), this, &MainWindow::addPupil);
    add->setObjectName(QStringLiteral("SchuelerHinzufuegen"));
    add->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Insert));
    QAction* remove =
        edit->addAction(QStringLiteral("Schüler &löschen …"), this, &MainWindow::deleteCurrentPupil);
    remove->setObjectName(QStringLiteral("SchuelerLoeschen"));
    remove->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    m_editActions = {add, remove};
    const auto follow = [this] {
        const bool writable = !m_db.readOnly();
        m_undo->setEnabled(writable && m_history->canUndo());
        m_redo->setEnabled(writable && m_history->canRedo());
        m_undo->setText(m_history->canUndo() ? QStringLiteral("&Rückgängig: %1").arg(m_history->undoText())
                                             : QStringLiteral("&Rückgängig"));
        m_redo->setText(m_history->canRedo() ? QStringLiteral("&Wiederholen: %1").arg(m_history->redoText())
                                             : QStringLiteral("&Wiederholen"));
    };
    connect(m_history, &EditHistory::stateChanged, this, follow);
    follow();
}

void MainWindow::buildExchangeMenu() {
    QMenu* exchange = menuBar()->addMenu(QStringLiteral("&Austausch"));
    exchange->setObjectName(QStringLiteral("MenuAustausch"));
    for (const AddonWindow& w : addonWindows()) {
        const bool installed = m_addons.isInstalled(w.addon);
        QAction* action =
            exchange->addAction(installed ? w.caption : w.caption + QStringLiteral(" (nicht installiert)"));
        action->setObjectName(w.addon + '_' + QString::number(w.window));
        action->setEnabled(installed);
        const QString addon = w.addon;
        const int window = w.window;
        connect(action, &QAction::triggered, this, [this, addon, window] { openAddonWindow(addon, window); });
    }
}

void MainWindow::buildSettingsMenu() {
    QMenu* settings = menuBar()->addMenu(QStringLiteral("&Einstellungen"));
    settings->setObjectName(QStringLiteral("MenuEinstellungen"));
    settings->addAction(QStringLiteral("&Zeugnisvorlagen ..."), this, &MainWindow::editTemplates);
    QAction* update = settings->addAction(QStringLiteral("Nach &Updates suchen ..."));
    update->setObjectName(QStringLiteral("Update"));
    connect(update, &QAction::triggered, this, &MainWindow::updateRequested);
}

void MainWindow::buildHelpMenu() {
    QMenu* help = menuBar()->addMenu(QStringLiteral("&Hilfe"));
    help->setObjectName(QStringLiteral("MenuHilfe"));
    QAction* contents = help->addAction(QStringLiteral("&Inhalt"));
    contents->setObjectName(QStringLiteral("HilfeInhalt"));
    connect(contents, &QAction::triggered, this, [this] { Q_EMIT helpRequested(kHelpContents); });
    QAction* topics = help->addAction(QStringLiteral("&Themen"));
    topics->setObjectName(QStringLiteral("HilfeThemen"));
    connect(topics, &QAction::triggered, this, [this] { Q_EMIT helpRequested(kHelpTopics); });
    QAction* window = help->addAction(QStringLiteral("Das &Hauptfenster"));
    window->setObjectName(QStringLiteral("HilfeHauptfenster"));
    connect(window, &QAction::triggered, this, [this] { Q_EMIT helpRequested(kHelpMainWindow); });
    // F1 opens the help on the tab in front; only inside this window's fields, so that F1 in the
    // help window (a tool window of this one) stays the help window's own.
    auto* f1 = new QShortcut(QKeySequence::HelpContents, centralWidget());
    f1->setContext(Qt::WidgetWithChildrenShortcut);
    f1->setObjectName(QStringLiteral("HilfeReiter"));
    connect(f1, &QShortcut::activated, this,
            [this] { Q_EMIT helpRequested(helpContextOfTab(m_tabs->currentIndex())); });
}

int MainWindow::helpContextOfTab(int tab) {
    switch (tab) {
    case 0:
        return kHelpPupils;
    case 1:
        return kHelpMarks;
    case 2:
        return kHelpClass;
    default:
        return kHelpMainWindow;
    }
}

void MainWindow::rebuildRecentMenu() {
    for (QAction* a : m_fileMenu->actions())
        if (a->property("recent").toBool())
            m_fileMenu->removeAction(a), a->deleteLater();
    const QString current = m_db.onServer() ? m_db.path() : QFileInfo(m_db.path()).absoluteFilePath();
    QList<QAction*> entries;
    int n = 0;
    for (const QString& path : recentclasses::list()) {
        if (path == current)
            continue;
        auto* a = new QAction(QStringLiteral("&%1 %2").arg(++n).arg(QFileInfo(path).fileName()), m_fileMenu);
        a->setProperty("recent", true);
        a->setToolTip(QDir::toNativeSeparators(path));
        a->setStatusTip(QDir::toNativeSeparators(path));
        connect(a, &QAction::triggered, this, [this, path] { Q_EMIT openClassRequested(path, false); });
        entries << a;
    }
    if (entries.isEmpty())
        return;
    auto* separator = new QAction(m_fileMenu);
    separator->setSeparator(true);
    separator->setProperty("recent", true);
    entries << separator;
    const QList<QAction*> all = m_fileMenu->actions();
    const int at = int(all.indexOf(m_recentStart));
    QAction* before = at + 1 < all.size() ? all[at + 1] : nullptr;
    m_fileMenu->insertActions(before, entries);
}

void MainWindow::refreshPupils() {
    // Reading 20,000 pupils again takes about 0.3 s (bench/host): a busy cursor says so, a
    // progress bar would only flash.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct RestoreCursor {
        ~RestoreCursor() { QApplication::restoreOverrideCursor(); }
    } restoreCursor;
    m_db.pupils().refresh();
    m_db.reload();
    m_pupils->reload();
    m_pupilView->resizeColumnsToContents();
    reloadMarks();
    m_classTab->reload();
    updateCounts();
}

void MainWindow::reloadMarks() {
    m_marks->reload(m_pupils->pupils());
    m_markView->resizeColumnsToContents();
    updateWording();
}

void MainWindow::updateCounts() {
    const int all = m_pupils->rowCount();
    const int shown = m_pupilProxy->rowCount();
    const QString pupils =
        all == 1 ? QStringLiteral("Schülerin oder Schüler") : QStringLiteral("Schülerinnen und Schüler");
    m_status->setText(shown == all ? QStringLiteral("%1 %2").arg(all).arg(pupils)
                                   : QStringLiteral("%1 von %2 %3").arg(shown).arg(all).arg(pupils));
}

void MainWindow::updateWording() {
    const QModelIndex current = m_markProxy->mapToSource(m_markView->currentIndex());
    const QVariant mark = m_marks->markAt(current);
    if (!current.isValid() || current.column() < MarkTableModel::kFirstSubjectColumn) {
        m_wording->clear();
        return;
    }
    const QString subject = m_marks->subjects().value(current.column() - MarkTableModel::kFirstSubjectColumn);
    m_wording->setText(mark.isValid() ? QStringLiteral("%1: %2").arg(
                                            subject, tavikzeugnis::changefloattozeugnistext(mark.toDouble()))
                                      : QStringLiteral("%1: keine Note").arg(subject));
}

void MainWindow::showMessage(const QString& text) {
    statusBar()->showMessage(text, 10000);
    // A screen reader speaks it wherever the focus is.
    platform::announce(statusBar(), text);
}

void MainWindow::showRefusal(const QString& text) {
    statusBar()->showMessage(text, 15000);
    platform::announce(statusBar(), text);
}

void MainWindow::goToTab(int tab) {
    m_tabs->setCurrentIndex(tab);
    if (tab == kClassTab) {
        m_classTab->firstField()->setFocus();
        return;
    }
    QTableView* view = tab == kPupilTab ? m_pupilView : m_markView;
    const int column = tab == kPupilTab ? std::max(0, m_editor->columnIndex(QStringLiteral("Name")))
                                        : MarkTableModel::kFirstSubjectColumn;
    view->setFocus();
    const QModelIndex first = view->model()->index(0, column);
    if (first.isValid())
        view->setCurrentIndex(first);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == m_pupilView || watched == m_markView) && event->type() == QEvent::KeyPress &&
        leavesGrid(static_cast<QTableView*>(watched), static_cast<QKeyEvent*>(event))) {
        const auto* key = static_cast<QKeyEvent*>(event);
        focusNextPrevChild(key->key() == Qt::Key_Tab && key->modifiers() == Qt::NoModifier);
        return true;
    }
    // Entf in the marks clears the mark of the current cell (while a cell is edited, the keys go
    // to its editor instead).
    if (watched == m_markView && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete &&
        static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
        const QModelIndex current = m_markView->currentIndex();
        if (current.isValid() && (current.flags() & Qt::ItemIsEditable))
            m_markProxy->setData(current, QString(), Qt::EditRole);
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::addPupil() {
    if (m_db.readOnly())
        return;
    try {
        m_search->clear();
        const int row = m_pupils->addPupil();
        goToTab(kPupilTab);
        const QModelIndex at = m_pupilProxy->mapFromSource(
            m_pupils->index(row, std::max(0, m_editor->columnIndex(QStringLiteral("Name")))));
        m_pupilView->setCurrentIndex(at);
        m_pupilView->scrollTo(at);
        updateCounts();
    } catch (const platform::Error& e) {
        showRefusal(e.message());
        QMessageBox::warning(this, QStringLiteral("Schüler hinzufügen"), e.message());
    }
}

void MainWindow::deleteCurrentPupil() {
    if (m_db.readOnly())
        return;
    QTableView* view = m_tabs->currentIndex() == kMarkTab ? m_markView : m_pupilView;
    const QModelIndex current = view->currentIndex();
    if (!current.isValid())
        return;
    const int row = view == m_pupilView ? m_pupilProxy->mapToSource(current).row()
                                        : m_markProxy->mapToSource(current).row();
    const QString name = m_pupils->displayName(row);
    if (QMessageBox::question(this, QStringLiteral("Schüler löschen"),
                              QStringLiteral("%1 mit allen Noten aus der Klasse löschen?").arg(name)) !=
        QMessageBox::Yes)
        return;
    try {
        m_pupils->deletePupil(row);
        updateCounts();
        showMessage(QStringLiteral("%1 wurde gelöscht (Rückgängig mit Strg+Z).").arg(name));
    } catch (const platform::Error& e) {
        showRefusal(e.message());
        QMessageBox::warning(this, QStringLiteral("Schüler löschen"), e.message());
    }
}

void MainWindow::undo() {
    try {
        m_history->undo();
    } catch (const platform::Error& e) {
        showRefusal(e.message());
    }
}

void MainWindow::redo() {
    try {
        m_history->redo();
    } catch (const platform::Error& e) {
        showRefusal(e.message());
    }
}

bool MainWindow::createClass(const QString& path) {
    if (QFileInfo::exists(path)) {
        QMessageBox::warning(this, QStringLiteral("Neue Klasse"),
                             QStringLiteral("Die Datei „%1“ gibt es schon. Bitte einen neuen Namen wählen; "
                                            "eine vorhandene Klasse öffnet „Öffnen …“.")
                                 .arg(QDir::toNativeSeparators(path)));
        return false;
    }
    try {
        ClassDatabase::open(path, true);
    } catch (const platform::Error& e) {
        QMessageBox::warning(this, QStringLiteral("Neue Klasse"), e.message());
        return false;
    }
    Q_EMIT openClassRequested(path, true);
    return true;
}

void MainWindow::chooseNewClass() {
    // The class file goes where every exchange and report dialog opens: one folder for the class
    // and its files.
    const QString folder = tavik::getdocpath();
    tavik::createdirectory(folder);
    QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Neue Klasse"), folder,
                                                QStringLiteral("Klassendateien (*.sqlite)"), nullptr,
                                                QFileDialog::DontConfirmOverwrite);
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".sqlite");
    createClass(path);
}

void MainWindow::chooseClassToOpen() {
    const QString path = QFileDialog::getOpenFileName(
        this, QStringLiteral("Klasse öffnen"), QFileInfo(m_db.path()).absolutePath(),
        QStringLiteral("Klassendateien (*.sqlite *.db);;Alle Dateien (*)"));
    if (!path.isEmpty())
        Q_EMIT openClassRequested(path, false);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    platform::FormSize(objectName()).save(this);
    QMainWindow::closeEvent(event);
}

void MainWindow::openAddonWindow(const QString& addon, int window) {
    QString report;
    try {
        // The report window's caption begins with the program's name.
        const QVariant result = m_addons.showwindow(addon, window, m_app.title());
        // An import says what it appended; the window has closed, so the status bar tells it.
        if (result.typeId() == QMetaType::QString)
            report = result.toString();
    } catch (const std::exception& e) {
        m_app.handleException(e);
    }
    refreshPupils();
    if (!report.isEmpty())
        showMessage(report);
}

void MainWindow::editTemplates() {
    TemplateSettingsDialog dialog(this);
    dialog.exec();
}

} // namespace host
