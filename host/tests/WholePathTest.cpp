// The whole way of a new teacher, on the real windows, by keys and clicks: a new class, the
// pupils from the school office's text file, a mark per pupil and subject, the class data, both
// report dialogs and the PDF. Every key and click the test gives counts for its step; the
// counts are printed at the end, so that a change that costs the teacher inputs shows.
#include "addon-base/TemplateSlots.h"
#include "addon-base/tavikfiles.h"
#include "dialog-frames/tests/KeyDriving.h"
#include "host/app/ClassTab.h"
#include "host/app/MainWindow.h"
#include "host/core/AddonHost.h"
#include "host/core/ClassDatabase.h"
#include "host/core/DemoClass.h"
#include "host/core/HostApplication.h"
#include "host/core/HostCallback.h"
#include "platform/registry/Registry.h"
#include "platform/widgets/AppStyler.h"
#include "platform/widgets/FileNameEdit.h"
#include "platform/wordprocessor/WordApplication.h"
#include "platform/zip/ZipPackage.h"
#include "testsupport/TestSupport.h"
#include "testsupport/gui/ModalExpectations.h"
#include "testsupport/gui/UserActions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <iostream>

namespace {

using testsupport::child;

// The keys and clicks of the walk, per step.
class InputCount {
public:
    void step(const QString& name) { m_steps.push_back({name, 0, 0}); }
    // A key as a user presses it (a combination such as Alt+D is one key press) on the widget
    // that has the focus.
    void key(QWidget& window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        keydriving::press(window, key, modifiers);
        ++m_steps.back().keys;
    }
    void keyOn(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(target, key, modifiers);
        ++m_steps.back().keys;
    }
    // Text typed letter by letter on the widget that has the focus.
    void type(const QString& text) {
        testsupport::typeKeys(QApplication::focusWidget(), text);
        m_steps.back().keys += int(text.size());
    }
    void click(QWidget* widget) {
        testsupport::click(widget);
        ++m_steps.back().clicks;
    }
    void clickBox(QCheckBox* box) {
        testsupport::clickCheckBox(box);
        ++m_steps.back().clicks;
    }
    int clicks() const {
        int n = 0;
        for (const auto& s : m_steps)
            n += s.clicks;
        return n;
    }
    int keys() const {
        int n = 0;
        for (const auto& s : m_steps)
            n += s.keys;
        return n;
    }
    QString table() const {
        QString text = QStringLiteral("Eingaben je Schritt (Klicks, Tasten):\n");
        for (const auto& s : m_steps)
            text += QStringLiteral("  %1: %2 Klicks, %3 Tasten\n")
                        .arg(s.name, -34)
                        .arg(s.clicks, 3)
                        .arg(s.keys, 4);
        text += QStringLiteral("  %1: %2 Klicks, %3 Tasten\n")
                    .arg(QStringLiteral("zusammen"), -34)
                    .arg(clicks(), 3)
                    .arg(keys(), 4);
        return text;
    }

private:
    struct Step {
        QString name;
        int clicks;
        int keys;
    };
    std::vector<Step> m_steps;
};

// The host as tavikhost runs it: one class at a time in the main window; the window's request
// for another class (a new one) closes it and opens that class.
class HostSession {
public:
    HostSession(host::HostApplication& app, const QString& path) : m_app(app) { open(path); }
    ~HostSession() { close(); }

    void open(const QString& path) {
        close();
        db = host::ClassDatabase::open(path, false);
        callback = tavik::InterfaceRef<tavik::Icallback>(
            new host::HostCallback(*db, platform::AppStyler::office2013Gray()));
        addons =
            std::make_unique<host::AddonHost>(QStringLiteral(TAVIK_ADDON_BUILD_DIR), m_app, callback.get());
        window = std::make_unique<host::MainWindow>(*db, *addons, m_app);
        m_app.setMainWindow(window.get());
        QObject::connect(window.get(), &host::MainWindow::openClassRequested, window.get(),
                         [this](const QString& next, bool) { requested = next; });
        keydriving::showActive(*window);
    }
    void close() {
        if (!window)
            return;
        m_app.setMainWindow(nullptr);
        window.reset();
        addons->unloadAll();
        addons.reset();
        callback = {};
        db.reset();
    }

    std::unique_ptr<host::ClassDatabase> db;
    tavik::InterfaceRef<tavik::Icallback> callback;
    std::unique_ptr<host::AddonHost> addons;
    std::unique_ptr<host::MainWindow> window;
    QString requested;

private:
    host::HostApplication& m_app;
};

// A user starts typing once the new window is in front; on a display with a window manager that
// takes a moment.
void waitUntilInFront(QWidget* window) {
    // Offscreen windows are active at once; a window manager may keep one back, and then the
    // keys go where the focus is all the same.
    if (!QTest::qWaitForWindowActive(window, 5000))
        qWarning("%s did not come to the front", qPrintable(window->objectName()));
}

// With TAVIK_SCREENSHOTS set to a folder (a run on a real display, say Xvfb with a window
// manager), the whole screen is saved there at each window of the path, frames included.
void snapshot(const QString& name) {
    const QString folder = qEnvironmentVariable("TAVIK_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    QTest::qWait(300); // the window manager frames and paints the new window
    QDir().mkpath(folder);
    QGuiApplication::primaryScreen()->grabWindow(0).save(
        QDir(folder).filePath(name + QStringLiteral(".png")));
}

// The text of a merged .docx, its runs joined as a reader sees them (Windows: no LibreOffice to
// make the PDF).
[[maybe_unused]] QString documentText(const QString& docx) {
    const platform::zip::ZipPackage package(docx, platform::zip::wordDocument());
    QString xml = QString::fromUtf8(package.read(QStringLiteral("word/document.xml")));
    xml.replace(QStringLiteral("</w:p>"), QStringLiteral("\n"));
    return xml.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
}

[[maybe_unused]] QString pdfText(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(60000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

class WholePath : public ::testing::Test {
protected:
    WholePath() {
        // As tavikhost on a German desktop: German dates and numbers.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        testsupport::clearSettings();
        tavik::setdocumentsfolderoverride(dir.path());
        platform::word::setOpenMergedDocuments(false);
        // The day the report dialogs count from: the first half-year of 2026 / 2027.
        platform::RegIniFile(tavik::kSettingsKey)
            .writeString(QStringLiteral("Einstellungen"), QStringLiteral("Heute"),
                         QStringLiteral("29.01.2027"));
        // The first start of tavikhost: the demo class, the shipped templates in the empty slots.
        host::createDemoClass(dir.file(QStringLiteral("demo.sqlite")));
        tavik::templateslots::presetShippedTemplates();
        QDir().mkpath(tavik::getdocpath());
        // The school office's list, saved where the program keeps the class's files.
        QFile::copy(testsupport::sourcePath(QStringLiteral("host/tests/data/schulbuero-3b.csv")),
                    QDir(tavik::getdocpath()).filePath(QStringLiteral("schulbuero-3b.csv")));
    }
    ~WholePath() override { tavik::setdocumentsfolderoverride(QString()); }

    void TearDown() override { modals.verify(); }

    // Opens an entry of a menu by its letters, as Alt+letter and letter.
    void menu(QWidget& window, Qt::Key menuKey, Qt::Key entryKey, const char* menuName) {
        auto* m = window.findChild<QMenu*>(QString::fromLatin1(menuName));
        ASSERT_NE(m, nullptr) << menuName;
        count.key(window, menuKey, Qt::AltModifier);
        ASSERT_TRUE(testsupport::waitUntil([&] { return m->isVisible(); })) << menuName;
        count.keyOn(m, entryKey);
    }

    testsupport::TempDir dir;
    host::HostApplication app;
    testsupport::ModalExpectations modals;
    InputCount count;
};

TEST_F(WholePath, NewClassImportMarksClassDataReportsAndPdfByKeysAndClicks) {
    QElapsedTimer clock;
    clock.start();
    HostSession session(app, dir.file(QStringLiteral("demo.sqlite")));
    snapshot(QStringLiteral("01-hauptfenster-demoklasse"));

    // 1. A new class, proposed in the folder every exchange and report dialog opens in.
    count.step(QStringLiteral("Neue Klasse"));
    QString proposedFolder;
    modals.expect(QStringLiteral("QFileDialog"), [&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        waitUntilInFront(dialog);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Neue Klasse"));
        proposedFolder = dialog->directory().absolutePath();
        snapshot(QStringLiteral("02-neue-klasse"));
        EXPECT_EQ(keydriving::focusName(QApplication::focusWidget()), QStringLiteral("fileNameEdit"));
        count.type(QStringLiteral("3b"));
        count.key(*dialog, Qt::Key_Return);
    });
    menu(*session.window, Qt::Key_D, Qt::Key_N, "MenuDatei");
    ASSERT_TRUE(testsupport::waitUntil([&] { return !session.requested.isEmpty(); }));
    EXPECT_EQ(proposedFolder, QDir(tavik::getdocpath()).absolutePath());
    const QString classFile = session.requested;
    EXPECT_EQ(QFileInfo(classFile).absoluteFilePath(),
              QDir(tavik::getdocpath()).filePath(QStringLiteral("3b.sqlite")));
    session.open(classFile);
    session.window->goToTab(2); // as tavikhost opens a new class
    keydriving::showActive(*session.window);
    host::MainWindow& window = *session.window;
    snapshot(QStringLiteral("03-neue-klasse-reiter-klasse"));

    // 2. The pupils from the school office's file: chosen in the file dialog, paired at once.
    count.step(QStringLiteral("Text-Import (25 Schüler)"));
    bool pairedAtOnce = false;
    QString pairing;
    modals.expect(QStringLiteral("Asciiimport"), [&](QWidget* form) {
        waitUntilInFront(form);
        auto* file = child<platform::FileNameEdit>(form, "Importdatei");
        modals.expect(QStringLiteral("FileDialog"), [&](QWidget* fd) {
            waitUntilInFront(fd);
            auto* name = child<QLineEdit>(fd, "fileNameEdit");
            name->setFocus();
            snapshot(QStringLiteral("04-textimport-dateiauswahl"));
            count.type(QStringLiteral("schulbuero-3b.csv"));
            count.keyOn(name, Qt::Key_Return);
        });
        count.click(file->browseButton());
        pairedAtOnce = child<QPushButton>(form, "OkBtn")->isEnabled();
        snapshot(QStringLiteral("05-textimport-zugeordnet"));
        auto* list = child<QListWidget>(form, "Felderimport");
        QStringList shown;
        for (int i = 0; i < list->count(); ++i)
            shown << list->item(i)->text();
        pairing = shown.join(u',');
        count.key(*form, Qt::Key_Return);
    });
    menu(window, Qt::Key_A, Qt::Key_T, "MenuAustausch");
    ASSERT_TRUE(testsupport::waitUntil([&] { return window.pupilView()->model()->rowCount() == 25; }));
    EXPECT_TRUE(pairedAtOnce);
    EXPECT_EQ(pairing,
              QStringLiteral("Nachname->Name,Vorname->Vorname,Geburtsdatum->Geburtsdatum,"
                             "Geschlecht->Geschlecht,Straße->Straße,PLZ->PLZ,Ort->Ort,Konfession->Religion"));
    EXPECT_TRUE(window.statusBar()->currentMessage().startsWith(
        QStringLiteral("Import beendet: 25 Schülerinnen und Schüler angefügt")))
        << window.statusBar()->currentMessage().toStdString();
    // The offscreen platform has no window manager that gives the activation back.
    keydriving::showActive(window);

    // 3. A mark per pupil and subject, down each column with Enter.
    count.step(QStringLiteral("Noten (25 × 8)"));
    count.key(window, Qt::Key_Tab, Qt::ControlModifier);
    count.key(window, Qt::Key_Tab, Qt::ControlModifier);
    ASSERT_EQ(window.tabs()->currentIndex(), 1);
    QTableView* marks = window.markView();
    const int rows = marks->model()->rowCount();
    ASSERT_EQ(rows, 25);
    const int firstSubject = marks->currentIndex().column();
    const int subjects = marks->model()->columnCount() - firstSubject;
    ASSERT_EQ(subjects, 8);
    for (int s = 0; s < subjects; ++s) {
        for (int r = 0; r < rows; ++r) {
            count.type(QString::number(1 + (r + s) % 4));
            count.key(window, Qt::Key_Return);
        }
        if (s + 1 == subjects)
            break;
        // To the top of the next column.
        count.key(window, Qt::Key_Right);
        while (marks->currentIndex().row() > 0)
            count.key(window, Qt::Key_PageUp);
        ASSERT_EQ(marks->currentIndex().column(), firstSubject + s + 1);
    }

    snapshot(QStringLiteral("06-noten"));
    // 4. The class data on the Klasse tab, field by field with Tab.
    count.step(QStringLiteral("Klassendaten"));
    count.key(window, Qt::Key_Tab, Qt::ControlModifier);
    ASSERT_EQ(window.tabs()->currentIndex(), 2);
    const QStringList classData{QStringLiteral("3b 2026/27"),
                                QStringLiteral("3b"),
                                QStringLiteral("Dresden"),
                                QStringLiteral("Grundschule am Elbufer"),
                                QStringLiteral("Frau Sabine Krause"),
                                QStringLiteral("Herr Dr. Michael Brandt")};
    for (const QString& value : classData) {
        count.type(value);
        count.key(window, Qt::Key_Tab);
    }
    snapshot(QStringLiteral("07-klassendaten"));
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Klassendaten gespeichert."));
    // The two fields whose names do not say what they are for say it beneath them.
    EXPECT_TRUE(child<QLabel>(window.classTab(), "KennungHinweis")
                    ->text()
                    .contains(QStringLiteral("wird nicht gedruckt")));
    EXPECT_TRUE(child<QLabel>(window.classTab(), "KlassenstufeHinweis")
                    ->text()
                    .contains(QStringLiteral("steht die Klasse im Zeugnis")));
    EXPECT_EQ(session.db->info().klassenstufe, QStringLiteral("3b"));
    EXPECT_EQ(session.db->info().schulleitung, QStringLiteral("Herr Dr. Michael Brandt"));

    // 5. The report data workbook and 6. the reports from the preselected template, as PDF.
    count.step(QStringLiteral("Zeugnis-Steuerdatei"));
    QString klasseShown;
    QString pdf;
    QString pdfLine;
    QString document;
    QString stepTwo;
    modals.expect(QStringLiteral("fexcel"), [&](QWidget* form) {
        waitUntilInFront(form);
        klasseShown = child<QLineEdit>(form, "Kst")->text();
        snapshot(QStringLiteral("08-zeugnis-steuerdatei"));
        child<platform::FileNameEdit>(form, "Excelfile")->lineEdit()->setFocus();
        count.type(QStringLiteral("Zeugnisse 3b"));
        modals.expect(QStringLiteral("Fzeugnisgen"), [&](QWidget* gen) {
            waitUntilInFront(gen);
            count.step(QStringLiteral("Zeugnisvorlage und PDF"));
            stepTwo = child<QComboBox>(gen, "Fzeugnisvorlagen")->currentText();
            count.clickBox(child<QCheckBox>(gen, "FPdf"));
            snapshot(QStringLiteral("09-zeugnisvorlage"));
            modals.expect(QStringLiteral("Zeugnisdokument"), [&](QWidget* where) {
                waitUntilInFront(where);
                pdfLine = child<QLabel>(where, "Pdfpfad")->text();
                pdf = QDir::fromNativeSeparators(pdfLine.section(QStringLiteral(": "), 1));
                document = QDir::fromNativeSeparators(child<QLabel>(where, "Dokumentpfad")->text());
                snapshot(QStringLiteral("10-zeugnisse-erzeugt"));
                // Schliessen is the default button and has the focus.
                count.keyOn(child<QPushButton>(where, "Schliessen"), Qt::Key_Return);
            });
            count.key(*gen, Qt::Key_Return);
        });
        count.key(*form, Qt::Key_Return);
        if (form->isVisible())
            count.key(*form, Qt::Key_Escape);
    });
    menu(window, Qt::Key_A, Qt::Key_Z, "MenuAustausch");
    modals.verify();
    const qint64 elapsed = clock.elapsed();

    EXPECT_EQ(klasseShown, QStringLiteral("3b"));
    EXPECT_EQ(stepTwo, QStringLiteral("3. Klasse 1. HJ"));
#ifdef Q_OS_WIN
    // LibreOffice runs on the Linux machine only: under Wine the window says why there is no
    // PDF, and the merged document holds what the PDF would.
    EXPECT_TRUE(pdfLine.startsWith(QStringLiteral("LibreOffice ist nicht installiert")))
        << pdfLine.toStdString();
    ASSERT_TRUE(QFileInfo(document).isFile()) << document.toStdString();
    EXPECT_EQ(QFileInfo(document).absolutePath(), QDir(tavik::getdocpath()).absolutePath());
    const QString text = documentText(document);
#else
    ASSERT_TRUE(QFileInfo(pdf).isFile()) << pdf.toStdString();
    EXPECT_EQ(QFileInfo(pdf).absolutePath(), QDir(tavik::getdocpath()).absolutePath());

    // The PDF holds a report for every pupil of the file, with the class as typed.
    const QString text = pdfText(pdf);
#endif
    QStringList missing;
    int pupils = 0;
    QFile csv(testsupport::sourcePath(QStringLiteral("host/tests/data/schulbuero-3b.csv")));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QStringList lines =
        QString::fromLatin1(csv.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    for (int i = 1; i < lines.size(); ++i) {
        const QStringList f = lines[i].split(u';');
        ++pupils;
        const QString shown = f[1] + u' ' + f[0];
        if (!text.contains(shown))
            missing << shown;
    }
    EXPECT_EQ(pupils, 25);
    EXPECT_TRUE(missing.isEmpty()) << missing.join(u',').toStdString();
    EXPECT_GE(text.count(QStringLiteral("3b")), 25) << "the class as printed";

    const QString report =
        count.table() + QStringLiteral("Dauer des Wegs: %1 s\n").arg(elapsed / 1000.0, 0, 'f', 1);
    std::cout << report.toStdString();
    RecordProperty("clicks", count.clicks());
    RecordProperty("keys", count.keys());
}

} // namespace
