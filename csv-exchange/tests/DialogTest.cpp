// The two windows of the real add-on, loaded the way the host loads it and driven offscreen.
#include "addon-base/tavikfiles.h"
#include "csv-exchange/core/CsvExporter.h"
#include "csv-exchange/tests/CsvTestData.h"
#include "host/core/AddonModule.h"
#include "host/core/HostApplication.h"
#include "host/core/HostCallback.h"
#include "platform/widgets/FileNameEdit.h"
#include "platform/widgets/FormSize.h"
#include "testsupport/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyleOptionButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Calls `action` once a modal widget named `name` is shown (a deadline fails the test).
void whenModalNamed(const QString& name, std::function<void(QWidget*)> action) {
    auto* timer = new QTimer;
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, clock, name, action] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible() && modal->objectName() == name) {
            timer->stop();
            timer->deleteLater();
            action(modal);
            return;
        }
        if (clock->elapsed() > 10000) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "no modal " << name.toStdString() << " appeared in time";
            if (modal)
                modal->close();
        }
    });
    timer->start();
}

template <class W> W* child(QWidget* form, const char* name) {
    W* w = form->findChild<W*>(QLatin1String(name));
    if (!w)
        ADD_FAILURE() << "no control " << name;
    return w;
}

// A click on the box of a check box, where a user clicks.
void clickCheckBox(QCheckBox* box) {
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, indicator.center());
}

void click(QWidget* button) {
    QTest::mouseClick(button, Qt::LeftButton);
}

// Types `text` into an edit the way a user does: click into it, select what it holds, type.
void typeInto(QWidget* edit, const QString& text) {
    QTest::mouseClick(edit, Qt::LeftButton);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, text);
}

QStringList texts(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// The rows Python's csv module reads from `path` with `delimiter`.
QList<QStringList> readWithPython(const QString& path, const QString& delimiter) {
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import csv, json, sys\n"
                                 "with open(sys.argv[1], encoding='utf-8', newline='') as f:\n"
                                 "    print(json.dumps(list(csv.reader(f, delimiter=sys.argv[2]))))\n"),
                  path, delimiter});
    if (!python.waitForFinished(10000) || python.exitCode() != 0) {
        ADD_FAILURE() << "python failed: " << python.readAllStandardError().toStdString();
        return {};
    }
    QList<QStringList> rows;
    for (const QJsonValue& row : QJsonDocument::fromJson(python.readAllStandardOutput()).array()) {
        QStringList fields;
        for (const QJsonValue& v : row.toArray())
            fields << v.toString();
        rows << fields;
    }
    return rows;
}

class CsvWindows : public ::testing::Test {
protected:
    void SetUp() override {
        csvtest::useGermanLocale();
        tavik::setdocumentsfolderoverride(dir.path());
        QDir().mkpath(tavik::getdocpath());
        db = csvtest::demoClass(dir.file("klasse.sqlite"));
        callback = tavik::InterfaceRef<tavik::Icallback>(
            new host::HostCallback(*db, platform::AppStyler::office2013Gray()));
        app.setHelpHandler([this](int context) { helpAsked << context; });
        addon = std::make_unique<host::AddonModule>(QStringLiteral(TAVIK_ADDON_DIR "/libtavikcsvimex.so"),
                                                    app, callback.get());
    }
    void TearDown() override {
        addon.reset();
        tavik::setdocumentsfolderoverride(QString());
    }

    testsupport::TempDir dir;
    std::unique_ptr<host::ClassDatabase> db;
    host::HostApplication app;
    tavik::InterfaceRef<tavik::Icallback> callback;
    std::unique_ptr<host::AddonModule> addon;
    QList<int> helpAsked;
};

TEST_F(CsvWindows, ExportWindowWritesAFilePythonReadsBackToTheSameValues) {
    const QString target = dir.file("klasse.csv");
    bool shown = false;
    testsupport::whenModalShown([&](QWidget* form) {
        shown = true;
        EXPECT_EQ(form->objectName(), QStringLiteral("frmexport"));
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Tavikorellan - Export im Ascii / Ansi Format"));
        auto* edname = child<platform::FileNameEdit>(form, "edname");
        EXPECT_EQ(QDir::fromNativeSeparators(edname->fileName()), tavik::getdocpath() + "/Tavikorelan.csv");
        EXPECT_EQ(child<QLabel>(form, "Label1")->text(), QStringLiteral("Dateiname der Exportdatei:"));
        EXPECT_TRUE(child<QRadioButton>(form, "rb1")->isChecked());
        EXPECT_EQ(child<QSpinBox>(form, "seANSI")->value(), 59);
        EXPECT_TRUE(child<QCheckBox>(form, "cbFieldnamesFirst")->isChecked());
        EXPECT_FALSE(child<QCheckBox>(form, "cbHochkommas")->isChecked());
        EXPECT_EQ(child<QCheckBox>(form, "cbHochkommas")->toolTip(),
                  QStringLiteral(
                      "Klicken Sie hier, wenn die Daten\r\nvon Hochkommata eingeschlossen werden sollen."));
        edname->setFileName(target);
        auto* trenner = child<QLineEdit>(form, "edTrenner");
        trenner->setText(QStringLiteral(","));
        EXPECT_EQ(child<QSpinBox>(form, "seANSI")->value(), 44);
        child<QCheckBox>(form, "cbHochkommas")->setChecked(true);
        // ANSI cannot hold Ł and Ş: the export asks, and the answer is UTF-8.
        whenModalNamed(QStringLiteral("Meldung"), [](QWidget* box) {
            EXPECT_TRUE(static_cast<QMessageBox*>(box)->text().contains(QStringLiteral("UTF-8")));
            child<QPushButton>(box, "btnUtf8")->click();
        });
        child<QPushButton>(form, "OkBtn")->click();
    });
    EXPECT_FALSE(addon->showwindow(1, QVariant()).isValid());
    ASSERT_TRUE(shown);

    const QList<QStringList> read = readWithPython(target, QStringLiteral(","));
    ASSERT_EQ(read.size(), 26);
    QStringList header = db->pupils().fieldNames();
    header << QString(); // every line ends with the separator
    EXPECT_EQ(read[0], header);
    auto& table = db->pupils();
    table.first();
    for (int r = 1; r < read.size(); ++r, table.next()) {
        QStringList values;
        for (int i = 0; i < table.fieldCount(); ++i)
            values << table.fields(i).asString();
        values << QString();
        EXPECT_EQ(read[r], values) << r;
    }
    EXPECT_TRUE(read[5].contains(QStringLiteral("Łukasz")));
    QWidget probe;
    EXPECT_TRUE(platform::FormSize(QStringLiteral("frmexport")).restore(&probe)); // geometry kept
}

TEST_F(CsvWindows, ExportWindowCancelWritesNothingAndAFailureNamesTheReason) {
    const QString existing = dir.file("alt.csv");
    csvtest::writeBytes(existing, "alt");
    testsupport::whenModalShown([&](QWidget* form) {
        child<platform::FileNameEdit>(form, "edname")->setFileName(existing);
        auto* se = child<QSpinBox>(form, "seANSI");
        se->setValue(9);
        EXPECT_TRUE(child<QLineEdit>(form, "edTrenner")->text().isEmpty());
        child<QPushButton>(form, "Cancelbtn")->click();
    });
    addon->showwindow(1, QVariant());
    EXPECT_EQ(csvtest::readBytes(existing), QByteArray("alt"));

    QString message;
    testsupport::whenModalShown([&](QWidget* form) {
        child<platform::FileNameEdit>(form, "edname")->setFileName(dir.file("fehlt/x.csv"));
        child<QCheckBox>(form, "cbUTF8")->setChecked(true);
        whenModalNamed(QStringLiteral("Meldung"), [&](QWidget* box) {
            message = static_cast<QMessageBox*>(box)->text();
            static_cast<QMessageBox*>(box)->accept();
        });
        child<QPushButton>(form, "OkBtn")->click();
    });
    addon->showwindow(1, QVariant());
    EXPECT_TRUE(message.startsWith(QStringLiteral("Exportfehler"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("nicht gefunden"))) << message.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.file("fehlt")));
}

TEST_F(CsvWindows, ImportWindowImportsTheExportAgainWithAutomaticMatching) {
    const QString file = dir.file("klasse.csv");
    tavikcsv::ExportOptions out;
    out.charset = tavikcsv::ExportCharset::Utf8;
    tavikcsv::exportDataSet(db->pupils(), file, out);
    const QList<QStringList> before = csvtest::rows(db->pupils());

    testsupport::whenModalShown([&](QWidget* form) {
        EXPECT_EQ(form->objectName(), QStringLiteral("Asciiimport"));
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Tavikorellan - Import ASCII Datei"));
        auto* ok = child<QPushButton>(form, "OkBtn");
        auto* zurueck = child<QToolButton>(form, "Zurueck");
        auto* links = child<QListWidget>(form, "Felderimport");
        auto* rechts = child<QListWidget>(form, "FelderTabelle");
        EXPECT_FALSE(ok->isEnabled());
        EXPECT_FALSE(zurueck->isEnabled());
        EXPECT_EQ(rechts->count(), 14); // every field but "Nummer"
        EXPECT_TRUE(rechts->findItems(QStringLiteral("Nummer"), Qt::MatchExactly).isEmpty());
        EXPECT_EQ(rechts->item(0)->text(), QStringLiteral("Bemerkung"));

        child<platform::FileNameEdit>(form, "Importdatei")
            ->setFileName('"' + file + '"'); // quotes are trimmed
        EXPECT_EQ(links->count(), 15);
        EXPECT_EQ(links->item(1)->text(), QStringLiteral("Name"));
        child<QToolButton>(form, "Uebereinstimmung")->click();
        EXPECT_EQ(links->item(0)->text(), QStringLiteral("Nummer"));
        EXPECT_EQ(links->item(1)->text(), QStringLiteral("Name->Name"));
        EXPECT_EQ(rechts->count(), 0);
        EXPECT_TRUE(ok->isEnabled());
        EXPECT_TRUE(zurueck->isEnabled());

        child<QPushButton>(form, "Helpbtn")->click();
        EXPECT_EQ(helpAsked, QList<int>{5});
        ok->click();
    });
    addon->showwindow(2, QVariant());
    EXPECT_EQ(db->pupils().recordCount(), 50);
    EXPECT_EQ(csvtest::rows(db->pupils(), 26), before);
}

TEST_F(CsvWindows, ImportWindowPairingByHandSeparatorsAndReReading) {
    const QString file = dir.file("drei.csv");
    csvtest::writeBytes(file, "Nachname;Ort;Vorname;\r\nNeu;Leipzig;Anna;\r\n");
    testsupport::whenModalShown([&](QWidget* form) {
        auto* ok = child<QPushButton>(form, "OkBtn");
        auto* links = child<QListWidget>(form, "Felderimport");
        auto* rechts = child<QListWidget>(form, "FelderTabelle");
        auto* feldchar = child<QLineEdit>(form, "Feldchar");
        auto* seansi = child<QSpinBox>(form, "SEAnsi");
        child<platform::FileNameEdit>(form, "Importdatei")->setFileName(file);
        ASSERT_EQ(links->count(), 3);

        // By hand: Nachname -> Name.
        links->setCurrentRow(0);
        rechts->setCurrentItem(rechts->findItems(QStringLiteral("Name"), Qt::MatchExactly).first());
        child<QToolButton>(form, "HIN")->click();
        EXPECT_EQ(links->item(0)->text(), QStringLiteral("Nachname->Name"));
        child<QToolButton>(form, "Uebereinstimmung")->click();
        EXPECT_EQ(links->item(1)->text(), QStringLiteral("Ort->Ort"));
        // Undo Ort: it returns in alphabetical order.
        links->setCurrentRow(1);
        child<QToolButton>(form, "Zurueck")->click();
        EXPECT_EQ(links->item(1)->text(), QStringLiteral("Ort"));
        const int ort = rechts->row(rechts->findItems(QStringLiteral("Ort"), Qt::MatchExactly).first());
        EXPECT_LT(rechts->item(ort - 1)->text().compare(QStringLiteral("Ort"), Qt::CaseInsensitive), 0);
        EXPECT_GT(rechts->item(ort + 1)->text().compare(QStringLiteral("Ort"), Qt::CaseInsensitive), 0);

        // Reading the header again returns the paired fields; OK is off again.
        child<QCheckBox>(form, "Zeichensatz")->click();
        EXPECT_EQ(links->item(0)->text(), QStringLiteral("Nachname"));
        EXPECT_EQ(rechts->count(), 14);
        EXPECT_FALSE(ok->isEnabled());

        // A control character other than the tab becomes a blank; an empty separator is refused.
        seansi->setValue(7);
        EXPECT_EQ(feldchar->text(), QStringLiteral(" "));
        EXPECT_EQ(seansi->value(), 32);
        feldchar->clear();
        EXPECT_EQ(links->count(), 0);
        EXPECT_TRUE(child<QLabel>(form, "lblMeldung")->text().contains(QStringLiteral("Feldtrennzeichen")));
        child<QToolButton>(form, "Uebereinstimmung")->click();
        EXPECT_FALSE(ok->isEnabled());
        feldchar->setText(QStringLiteral(";"));
        EXPECT_EQ(seansi->value(), 59);
        EXPECT_EQ(links->count(), 3);
        EXPECT_TRUE(child<QLabel>(form, "lblMeldung")->text().isEmpty());

        // Without field names: Feld1 .. Feld4, the first line becomes data.
        child<QCheckBox>(form, "Feldnamen")->click();
        EXPECT_EQ(links->count(), 4);
        EXPECT_EQ(links->item(3)->text(), QStringLiteral("Feld4"));
        child<QPushButton>(form, "Cancelbtn")->click();
    });
    addon->showwindow(2, QVariant());
    EXPECT_EQ(db->pupils().recordCount(), 25); // cancelled: nothing imported
    EXPECT_TRUE(addon->showwindow(3, QVariant()).isNull());
}

TEST_F(CsvWindows, ImportWindowShowsTheFailingLineAndStaysOpenForTheCorrectedFile) {
    const QString file = dir.file("neu.csv");
    const QByteArray bad = csvtest::readBytes(
        testsupport::sourcePath(QStringLiteral("csv-exchange/tests/data/fehler-mitte.csv")));
    csvtest::writeBytes(file, bad);
    QString boxText;
    bool stayedOpen = false;
    QString shownBeside;
    testsupport::whenModalShown([&](QWidget* form) {
        auto* ok = child<QPushButton>(form, "OkBtn");
        typeInto(child<platform::FileNameEdit>(form, "Importdatei")->lineEdit(),
                 QDir::toNativeSeparators(file));
        click(child<QToolButton>(form, "Uebereinstimmung"));
        ASSERT_TRUE(ok->isEnabled());

        whenModalNamed(QStringLiteral("Fehlermeldung"), [&](QWidget* box) {
            boxText = static_cast<QMessageBox*>(box)->text();
            click(static_cast<QMessageBox*>(box)->buttons().first());
        });
        click(ok);
        stayedOpen = form->isVisible();
        shownBeside = child<QLabel>(form, "lblMeldung")->text();
        EXPECT_EQ(db->pupils().recordCount(), 25); // nothing of the file went in

        // The user corrects the date and presses OK again; the pairing is still there.
        csvtest::writeBytes(file, QByteArray(bad).replace("31.02.2015", "28.02.2015"));
        click(ok);
    });
    addon->showwindow(2, QVariant());
    EXPECT_EQ(boxText, QStringLiteral("Zeile 7, Feld „Geburtsdatum“: „31.02.2015“ ist kein Datum."));
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(shownBeside, boxText);
    const QList<QStringList> added = csvtest::rows(db->pupils(), 26);
    ASSERT_EQ(added.size(), 7); // each pupil once
    EXPECT_EQ(added[0][0], QStringLiteral("Adler"));
    EXPECT_EQ(added[5][3], QStringLiteral("28.02.2015"));
}

TEST_F(CsvWindows, ImportWindowReadsUnicodeTextWithTabsChosenInTheFileDialog) {
    const QString folder = dir.file("Tabellen");
    QDir().mkpath(folder);
    QFile::copy(testsupport::sourcePath(QStringLiteral("csv-exchange/tests/data/unicode-text.txt")),
                folder + "/klasse.txt");
    QFile::copy(testsupport::sourcePath(QStringLiteral("csv-exchange/tests/data/tabulator.txt")),
                folder + "/liste.tab");
    csvtest::writeBytes(folder + "/alt.csv", "Name;Vorname\n");
    csvtest::writeBytes(folder + "/notiz.md", "# keine Schüler\n");
    QStringList listed;
    testsupport::whenModalShown([&](QWidget* form) {
        auto* importdatei = child<platform::FileNameEdit>(form, "Importdatei");
        auto* links = child<QListWidget>(form, "Felderimport");
        auto* seansi = child<QSpinBox>(form, "SEAnsi");
        auto* feldchar = child<QLineEdit>(form, "Feldchar");
        auto* tabulator = child<QCheckBox>(form, "Tabulator");
        importdatei->setInitialDir(folder);

        whenModalNamed(QStringLiteral("FileDialog"), [&](QWidget* dialog) {
            // The files the filter shows once the folder is read.
            auto* view = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
            ASSERT_TRUE(view);
            testsupport::waitUntil([&] { return view->model()->rowCount(view->rootIndex()) >= 3; });
            for (int r = 0; r < view->model()->rowCount(view->rootIndex()); ++r)
                listed << view->model()->index(r, 0, view->rootIndex()).data().toString();
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_TRUE(name);
            QTest::keyClicks(name, QStringLiteral("klasse.txt"));
            QTest::keyClick(name, Qt::Key_Return);
        });
        click(importdatei->browseButton());
        EXPECT_EQ(QDir::fromNativeSeparators(importdatei->fileName()), folder + "/klasse.txt");
        EXPECT_EQ(links->count(), 1); // with ";" the whole line is one column

        // The code 9 is the tab.
        typeInto(seansi, QStringLiteral("9"));
        EXPECT_TRUE(tabulator->isChecked());
        EXPECT_FALSE(feldchar->isEnabled());
        EXPECT_EQ(texts(links), (QStringList{"Name", "Vorname", "Geburtsdatum", "Ort", "Bemerkung"}));
        // Unticked, the character in the edit counts again; ticked, the tab.
        clickCheckBox(tabulator);
        EXPECT_EQ(seansi->value(), 59);
        EXPECT_EQ(links->count(), 1);
        clickCheckBox(tabulator);
        EXPECT_EQ(seansi->value(), 9);
        EXPECT_EQ(links->count(), 5);

        click(child<QToolButton>(form, "Uebereinstimmung"));
        click(child<QPushButton>(form, "OkBtn"));
    });
    addon->showwindow(2, QVariant());
    listed.sort();
    EXPECT_EQ(listed, (QStringList{"alt.csv", "klasse.txt", "liste.tab"}));
    const QList<QStringList> added = csvtest::rows(db->pupils(), 26);
    ASSERT_EQ(added.size(), 3);
    EXPECT_EQ(added[0][0], QStringLiteral("Müller"));
    EXPECT_EQ(added[1][0], QStringLiteral("Łukasz"));
    EXPECT_EQ(added[2][1], QStringLiteral("Ayşe"));
    EXPECT_EQ(added[2][13], QStringLiteral("sagt \"hallo\""));
}

} // namespace
