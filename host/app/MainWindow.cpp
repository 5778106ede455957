#include "host/app/MainWindow.h"

#include "host/app/TemplateSettingsDialog.h"
#include "host/core/AddonCatalog.h"
#include "host/core/AddonHost.h"
#include "host/core/ClassDatabase.h"
#include "host/core/HostApplication.h"
#include "platform/data/Table.h"

#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTableView>

namespace host {

MainWindow::MainWindow(ClassDatabase& db, AddonHost& addons, HostApplication& app)
    : m_db(db), m_addons(addons), m_app(app), m_model(new QStandardItemModel(this)),
      m_view(new QTableView(this)), m_status(new QLabel(this)) {
    setObjectName(QStringLiteral("Hauptfenster"));
    const ClassInfo info = db.info();
    setWindowTitle(QStringLiteral("Tavikorellan - Klasse %1").arg(info.klassenstufe));
    m_view->setObjectName(QStringLiteral("Schuelerliste"));
    m_view->setModel(m_model);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->horizontalHeader()->setStretchLastSection(true);
    setCentralWidget(m_view);
    statusBar()->addWidget(m_status);
    buildMenus();
    refreshPupils();
    resize(900, 600);
}

MainWindow::~MainWindow() = default;

void MainWindow::buildMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&Datei"));
    file->setObjectName(QStringLiteral("MenuDatei"));
    file->addAction(QStringLiteral("&Aktualisieren"), this, &MainWindow::refreshPupils);
    file->addSeparator();
    file->addAction(QStringLiteral("&Beenden"), this, &QWidget::close);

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

    QMenu* settings = menuBar()->addMenu(QStringLiteral("&Einstellungen"));
    settings->setObjectName(QStringLiteral("MenuEinstellungen"));
    settings->addAction(QStringLiteral("&Zeugnisvorlagen ..."), this, &MainWindow::editTemplates);
    QAction* update = settings->addAction(QStringLiteral("Nach &Updates suchen ..."));
    update->setObjectName(QStringLiteral("Update"));
    connect(update, &QAction::triggered, this, &MainWindow::updateRequested);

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
}

void MainWindow::refreshPupils() {
    platform::data::Table& pupils = m_db.pupils();
    m_model->clear();
    m_model->setHorizontalHeaderLabels(pupils.fieldNames());
    int row = 0;
    for (pupils.first(); !pupils.eof(); pupils.next()) {
        for (int c = 0; c < pupils.fieldCount(); ++c)
            m_model->setItem(row, c, new QStandardItem(pupils.fields(c).asString()));
        ++row;
    }
    pupils.first();
    m_status->setText(QStringLiteral("%1 Schülerinnen und Schüler").arg(row));
}

void MainWindow::openAddonWindow(const QString& addon, int window) {
    try {
        // The report window's caption begins with the program's name.
        m_addons.showwindow(addon, window, m_app.title());
    } catch (const std::exception& e) {
        m_app.handleException(e);
    }
    refreshPupils();
}

void MainWindow::editTemplates() {
    TemplateSettingsDialog dialog(this);
    dialog.exec();
}

} // namespace host
