#pragma once

#include <QMainWindow>
#include <memory>

class QLabel;
class QLineEdit;
class QTabWidget;
class QTableView;

namespace host {

class AddonHost;
class ClassDatabase;
class ClassEditor;
class ClassSortProxy;
class ClassTab;
class EditHistory;
class HostApplication;
class MarkTableModel;
class PupilTableModel;

// The class list: three tabs on the open class ("Schüler", "Noten", "Klasse"), each change
// stored at once and undoable; a menu entry for every add-on window, the report-template
// settings and help.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // Help topic numbers of the host's own pages.
    static constexpr int kHelpContents = 1;
    static constexpr int kHelpMainWindow = 2;
    static constexpr int kHelpTopics = 3;
    // The parts of the main window's page on its tabs Schüler, Noten and Klasse.
    static constexpr int kHelpPupils = 6;
    static constexpr int kHelpMarks = 7;
    static constexpr int kHelpClass = 8;
    // The help context F1 asks for on tab `tab` (0 Schüler, 1 Noten, 2 Klasse).
    static int helpContextOfTab(int tab);

    MainWindow(ClassDatabase& db, AddonHost& addons, HostApplication& app);
    ~MainWindow() override;

    // Reads the class again (after an add-on or another program changed it).
    void refreshPupils();
    // Opens an add-on window; whatever error comes out of it is shown, the host goes on.
    void openAddonWindow(const QString& addon, int window);

    QTableView* pupilView() const { return m_pupilView; }
    QTableView* markView() const { return m_markView; }
    QTabWidget* tabs() const { return m_tabs; }
    ClassTab* classTab() const { return m_classTab; }
    EditHistory& history() const { return *m_history; }
    QLabel* gradeWording() const { return m_wording; }

    // The user actions of the menus, callable by tests without the file dialogs.
    void addPupil();
    // Deletes the current pupil after a question that names the pupil.
    void deleteCurrentPupil();
    void undo();
    void redo();
    // Shows a tab (0 "Schüler", 1 "Noten", 2 "Klasse") with the focus on its first field.
    void goToTab(int tab);
    // Makes a new class file at `path` (refused when the file exists) and asks to open it.
    bool createClass(const QString& path);

Q_SIGNALS:
    void helpRequested(int context);
    void updateRequested();
    // Another class is to be opened (the program closes this window and opens that class);
    // `isNew` when it was just created: the "Klasse" tab comes first then.
    void openClassRequested(const QString& path, bool isNew);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildTabs();
    // The steps of buildTabs(): the pupils' tab, the marks' tab with the wording beside it, the
    // signals between the search, the models and the window, the keys that change the tab.
    void buildPupilTab();
    void buildMarkTab();
    void connectTabs();
    void buildMenus();
    // The steps of buildMenus(): one menu each.
    void buildFileMenu();
    void buildEditMenu();
    void buildExchangeMenu();
    void buildSettingsMenu();
    void buildHelpMenu();
    void editTemplates();
    void chooseClassToOpen();
    void connectToServer();
    void chooseNewClass();
    void rebuildRecentMenu();
    void showMessage(const QString& text);
    void showRefusal(const QString& text);
    void updateCounts();
    void updateWording();
    void reloadMarks();

    ClassDatabase& m_db;
    AddonHost& m_addons;
    HostApplication& m_app;
    std::unique_ptr<ClassEditor> m_editor;
    EditHistory* m_history;
    // Made while the window is built; the event filter sees events of the first views before
    // the later ones exist, so every pointer starts empty.
    PupilTableModel* m_pupils = nullptr;
    MarkTableModel* m_marks = nullptr;
    ClassSortProxy* m_pupilProxy = nullptr;
    ClassSortProxy* m_markProxy = nullptr;
    QTabWidget* m_tabs = nullptr;
    QTableView* m_pupilView = nullptr;
    QTableView* m_markView = nullptr;
    ClassTab* m_classTab = nullptr;
    QLineEdit* m_search = nullptr;
    QLabel* m_wording = nullptr;
    QLabel* m_status;
    QLabel* m_readOnlyNote;
    QMenu* m_fileMenu = nullptr;
    QAction* m_recentStart = nullptr;
    QAction* m_undo = nullptr;
    QAction* m_redo = nullptr;
    QList<QAction*> m_editActions;
};

} // namespace host
