// The two windows of the real add-on, loaded the way the host loads it and driven offscreen.
#include "addon-base/tavikfiles.h"
#include "csv-exchange/core/CsvExporter.h"
#include "csv-exchange/tests/CsvTestData.h"
#include "platform/widgets/FileNameEdit.h"
#include "platform/widgets/FormSize.h"
#include "testsupport/gui/AddonWindowTest.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using testsupport::child;
using testsupport::click;
using testsupport::clickCheckBox;
using testsupport::clickItem;
using testsupport::typeInto;

QStringList texts(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// The rows Python's csv module reads from `path` with `delimiter`.
QList<QStringList> readWithPython(const QString& path, const QString& delimiter) {
    const testsupport::HostToolResult python = testsupport::runHostTool(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import csv, json, sys\n"
                        "with open(sys.argv[1], encoding='utf-8', newline='') as f:\n"
                        "    print(json.dumps(list(csv.reader(f, delimiter=sys.argv[2]))))\n"),
         QFileInfo(path).absoluteFilePath(), delimiter},
        10000);
    if (!python.finished || python.exitCode != 0) {
        ADD_FAILURE() << "python failed: " << python.err.toStdString();
        return {};
    }
    QList<QStringList> rows;
    for (const QJsonValue& row : QJsonDocument::fromJson(python.out).array()) {
        QStringList fields;
        for (const QJsonValue& v : row.toArray())
            fields << v.toString();
        rows << fields;
    }
    return rows;
}

class CsvWindows : public testsupport::AddonWindowTest {
protected:
    CsvWindows() : AddonWindowTest(QStringLiteral("tavikcsvimex")) {}
};

TEST_F(CsvWindows, ExportWindowWritesAFilePythonReadsBackToTheSameValues) {
    const QString target = dir.file("klasse.csv");
    whenModal(QStringLiteral("frmexport"), [&](QWidget* form) {
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Tavikorellan - Export im Ascii / Ansi Format"));
        auto* edname = child<platform::FileNameEdit>(form, "edname");
        EXPECT_EQ(QDir::fromNativeSeparators(edname->fileName()),
                  QDir::fromNativeSeparators(tavik::getdocpath()) + "/Tavikorelan.csv");
        EXPECT_EQ(child<QLabel>(form, "Label1")->text(), QStringLiteral("Dateiname der Exportdatei:"));
        EXPECT_TRUE(child<QRadioButton>(form, "rb1")->isChecked());
        EXPECT_EQ(child<QSpinBox>(form, "seANSI")->value(), 59);
        EXPECT_TRUE(child<QCheckBox>(form, "cbFieldnamesFirst")->isChecked());
        EXPECT_FALSE(child<QCheckBox>(form, "cbHochkommas")->isChecked());
        EXPECT_EQ(child<QCheckBox>(form, "cbHochkommas")->toolTip(),
                  QStringLiteral(
                      "Klicken Sie hier, wenn die Daten\r\nvon Hochkommata eingeschlossen werden sollen."));
        chooseFile(edname, target);
        auto* trenner = child<QLineEdit>(form, "edTrenner");
        typeInto(trenner, QStringLiteral(","));
        EXPECT_EQ(child<QSpinBox>(form, "seANSI")->value(), 44);
        clickCheckBox(child<QCheckBox>(form, "cbHochkommas"));
        // ANSI cannot hold Ł and Ş: the export asks, and the answer is UTF-8.
        whenModal(QStringLiteral("Meldung"), [](QWidget* box) {
            EXPECT_TRUE(static_cast<QMessageBox*>(box)->text().contains(QStringLiteral("UTF-8")));
            click(child<QPushButton>(box, "btnUtf8"));
        });
        click(child<QPushButton>(form, "OkBtn"));
    });
    EXPECT_FALSE(showwindow(1).isValid());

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
    whenModal(QStringLiteral("frmexport"), [&](QWidget* form) {
        chooseFile(child<platform::FileNameEdit>(form, "edname"), existing, Replace::Confirm);
        auto* se = child<QSpinBox>(form, "seANSI");
        typeInto(se, QStringLiteral("9"));
        EXPECT_TRUE(child<QLineEdit>(form, "edTrenner")->text().isEmpty());
        click(child<QPushButton>(form, "Cancelbtn"));
    });
    showwindow(1);
    EXPECT_EQ(csvtest::readBytes(existing), QByteArray("alt"));

    QString message;
    whenModal(QStringLiteral("frmexport"), [&](QWidget* form) {
        typeInto(child<platform::FileNameEdit>(form, "edname")->lineEdit(), dir.file("fehlt/x.csv"));
        clickCheckBox(child<QCheckBox>(form, "cbUTF8"));
        whenModal(QStringLiteral("Meldung"), [&](QWidget* box) {
            message = static_cast<QMessageBox*>(box)->text();
            static_cast<QMessageBox*>(box)->accept();
        });
        click(child<QPushButton>(form, "OkBtn"));
    });
    showwindow(1);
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

    whenModal(QStringLiteral("Asciiimport"), [&](QWidget* form) {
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

        typeInto(child<platform::FileNameEdit>(form, "Importdatei")->lineEdit(),
                 '"' + file + '"'); // quotes are trimmed
        EXPECT_EQ(links->count(), 15);
        // Headings that name fields are paired as soon as the file is chosen.
        EXPECT_EQ(links->item(1)->text(), QStringLiteral("Name->Name"));
        EXPECT_EQ(links->item(5)->text(), QStringLiteral("Strasse->Straße"));
        EXPECT_TRUE(ok->isEnabled());
        click(child<QToolButton>(form, "Uebereinstimmung"));
        EXPECT_EQ(links->item(0)->text(), QStringLiteral("Nummer"));
        EXPECT_EQ(links->item(1)->text(), QStringLiteral("Name->Name"));
        EXPECT_EQ(rechts->count(), 0);
        EXPECT_TRUE(ok->isEnabled());
        EXPECT_TRUE(zurueck->isEnabled());

        click(child<QPushButton>(form, "Helpbtn"));
        EXPECT_EQ(application.helpRequests, QList<int>{5});
        click(ok);
    });
    showwindow(2);
    EXPECT_EQ(db->pupils().recordCount(), 50);
    EXPECT_EQ(csvtest::rows(db->pupils(), 26), before);
}

TEST_F(CsvWindows, ImportWindowPairingByHandSeparatorsAndReReading) {
    const QString file = dir.file("drei.csv");
    csvtest::writeBytes(file, "Kind;Ort;Vorname;\r\nNeu;Leipzig;Anna;\r\n");
    whenModal(QStringLiteral("Asciiimport"), [&](QWidget* form) {
        auto* ok = child<QPushButton>(form, "OkBtn");
        auto* links = child<QListWidget>(form, "Felderimport");
        auto* rechts = child<QListWidget>(form, "FelderTabelle");
        auto* feldchar = child<QLineEdit>(form, "Feldchar");
        auto* seansi = child<QSpinBox>(form, "SEAnsi");
        chooseFile(child<platform::FileNameEdit>(form, "Importdatei"), file);
        ASSERT_EQ(links->count(), 3);
        // Ort and Vorname are paired at once, "Kind" names no field.
        EXPECT_EQ(links->item(0)->text(), QStringLiteral("Kind"));
        EXPECT_EQ(links->item(1)->text(), QStringLiteral("Ort->Ort"));
        EXPECT_EQ(rechts->count(), 12);
        EXPECT_TRUE(ok->isEnabled());

        // By hand: Kind -> Name; the right list shows fields as a teacher reads them.
        EXPECT_EQ(rechts->findItems(QStringLiteral("Strasse"), Qt::MatchExactly).size(), 0);
        EXPECT_EQ(rechts->findItems(QStringLiteral("Straße"), Qt::MatchExactly).size(), 1);
        EXPECT_EQ(rechts->findItems(QStringLiteral("Fahrschüler"), Qt::MatchExactly).size(), 1);
        clickItem(links, 0);
        clickItem(rechts, QStringLiteral("Name"));
        click(child<QToolButton>(form, "HIN"));
        EXPECT_EQ(links->item(0)->text(), QStringLiteral("Kind->Name"));
        click(child<QToolButton>(form, "Uebereinstimmung"));
        EXPECT_EQ(links->item(1)->text(), QStringLiteral("Ort->Ort"));
        // Undo Ort: it returns in alphabetical order.
        clickItem(links, 1);
        click(child<QToolButton>(form, "Zurueck"));
        EXPECT_EQ(links->item(1)->text(), QStringLiteral("Ort"));
        const int ort = rechts->row(rechts->findItems(QStringLiteral("Ort"), Qt::MatchExactly).first());
        EXPECT_LT(rechts->item(ort - 1)->text().compare(QStringLiteral("Ort"), Qt::CaseInsensitive), 0);
        EXPECT_GT(rechts->item(ort + 1)->text().compare(QStringLiteral("Ort"), Qt::CaseInsensitive), 0);

        // Reading the header again returns the fields paired by hand and pairs the headings
        // that name fields anew.
        clickCheckBox(child<QCheckBox>(form, "Zeichensatz"));
        EXPECT_EQ(links->item(0)->text(), QStringLiteral("Kind"));
        EXPECT_EQ(links->item(1)->text(), QStringLiteral("Ort->Ort"));
        EXPECT_EQ(rechts->count(), 12);
        // A pairing made by hand with a field shown otherwise keeps the stored name.
        clickItem(links, 0);
        clickItem(rechts, QStringLiteral("Straße"));
        click(child<QToolButton>(form, "HIN"));
        EXPECT_EQ(links->item(0)->text(), QStringLiteral("Kind->Straße"));
        clickItem(links, 0);
        click(child<QToolButton>(form, "Zurueck"));
        EXPECT_EQ(rechts->findItems(QStringLiteral("Straße"), Qt::MatchExactly).size(), 1);
        for (int row : {2, 1}) {
            clickItem(links, row);
            click(child<QToolButton>(form, "Zurueck"));
        }
        EXPECT_EQ(rechts->count(), 14);
        EXPECT_FALSE(ok->isEnabled());

        // A control character other than the tab becomes a blank; an empty separator is refused.
        typeInto(seansi, QStringLiteral("7"));
        EXPECT_EQ(feldchar->text(), QStringLiteral(" "));
        EXPECT_EQ(seansi->value(), 32);
        typeInto(feldchar, QString());
        EXPECT_EQ(links->count(), 0);
        EXPECT_TRUE(child<QLabel>(form, "lblMeldung")->text().contains(QStringLiteral("Feldtrennzeichen")));
        click(child<QToolButton>(form, "Uebereinstimmung"));
        EXPECT_FALSE(ok->isEnabled());
        typeInto(feldchar, QStringLiteral(";"));
        EXPECT_EQ(seansi->value(), 59);
        EXPECT_EQ(links->count(), 3);
        EXPECT_TRUE(child<QLabel>(form, "lblMeldung")->text().isEmpty());

        // Without field names: Feld1 .. Feld4, the first line becomes data.
        clickCheckBox(child<QCheckBox>(form, "Feldnamen"));
        EXPECT_EQ(links->count(), 4);
        EXPECT_EQ(links->item(3)->text(), QStringLiteral("Feld4"));
        click(child<QPushButton>(form, "Cancelbtn"));
    });
    showwindow(2);
    EXPECT_EQ(db->pupils().recordCount(), 25); // cancelled: nothing imported
    EXPECT_TRUE(showwindow(3).isNull());
}

TEST_F(CsvWindows, ImportWindowShowsTheFailingLineAndStaysOpenForTheCorrectedFile) {
    const QString file = dir.file("neu.csv");
    const QByteArray bad = csvtest::readBytes(
        testsupport::sourcePath(QStringLiteral("csv-exchange/tests/data/fehler-mitte.csv")));
    csvtest::writeBytes(file, bad);
    QString boxText;
    bool stayedOpen = false;
    QString shownBeside;
    whenModal(QStringLiteral("Asciiimport"), [&](QWidget* form) {
        auto* ok = child<QPushButton>(form, "OkBtn");
        typeInto(child<platform::FileNameEdit>(form, "Importdatei")->lineEdit(),
                 QDir::toNativeSeparators(file));
        click(child<QToolButton>(form, "Uebereinstimmung"));
        ASSERT_TRUE(ok->isEnabled());

        whenModal(QStringLiteral("Fehlermeldung"), [&](QWidget* box) {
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
    showwindow(2);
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
    whenModal(QStringLiteral("Asciiimport"), [&](QWidget* form) {
        auto* importdatei = child<platform::FileNameEdit>(form, "Importdatei");
        auto* links = child<QListWidget>(form, "Felderimport");
        auto* seansi = child<QSpinBox>(form, "SEAnsi");
        auto* feldchar = child<QLineEdit>(form, "Feldchar");
        auto* tabulator = child<QCheckBox>(form, "Tabulator");
        importdatei->setInitialDir(folder);

        whenModal(QStringLiteral("FileDialog"), [&](QWidget* dialog) {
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
        EXPECT_EQ(texts(links), (QStringList{"Name->Name", "Vorname->Vorname", "Geburtsdatum->Geburtsdatum",
                                             "Ort->Ort", "Bemerkung->Bemerkung"}));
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
    showwindow(2);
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
