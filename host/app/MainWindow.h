#pragma once

#include <QMainWindow>
#include <memory>

class QStandardItemModel;
class QTableView;
class QLabel;

namespace host {

class AddonHost;
class ClassDatabase;
class HostApplication;

// The class list: the pupils of the open class, a menu entry for every add-on window, the
// report-template settings and help.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // Help topic numbers of the host's own pages.
    static constexpr int kHelpContents = 1;
    static constexpr int kHelpMainWindow = 2;
    static constexpr int kHelpTopics = 3;

    MainWindow(ClassDatabase& db, AddonHost& addons, HostApplication& app);
    ~MainWindow() override;

    // Fills the table again from the pupil table.
    void refreshPupils();
    // Opens an add-on window; whatever error comes out of it is shown, the host goes on.
    void openAddonWindow(const QString& addon, int window);
    QTableView* pupilView() const { return m_view; }

Q_SIGNALS:
    void helpRequested(int context);
    void updateRequested();

private:
    void buildMenus();
    void editTemplates();

    ClassDatabase& m_db;
    AddonHost& m_addons;
    HostApplication& m_app;
    QStandardItemModel* m_model;
    QTableView* m_view;
    QLabel* m_status;
};

} // namespace host
