// The add-on loaded as the host loads it, its dialogs driven offscreen: window 1 writes the demo
// class, openpyxl reads the file back, window 2 imports it again with automatic matching.
#include "excel-exchange/tests/Printers.h"
#include "platform/registry/Registry.h"

#include "addon-base/tavikfiles.h"
#include "platform/core/Error.h"
#include "platform/core/SafeFileWriter.h"
#include "platform/data/Connection.h"
#include "platform/data/Table.h"
#include "platform/spreadsheet/Workbook.h"
#include "platform/widgets/FileNameEdit.h"
#include "platform/widgets/SpinEdit.h"
#include "testsupport/gui/AddonWindowTest.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using testsupport::child;
using testsupport::chooseItem;
using testsupport::click;
using testsupport::clickCheckBox;
using testsupport::clickItem;
using testsupport::typeInto;

// Selects a heading and a field in the two lists and pairs them with the pair button.
void pairByHand(QWidget* dialog, const QString& heading, const QString& field) {
    auto* headings = child<QListWidget>(dialog, "excelliste");
    auto* fields = child<QListWidget>(dialog, "tavikliste");
    const auto h = headings->findItems(heading, Qt::MatchExactly);
    const auto f = fields->findItems(field, Qt::MatchExactly);
    ASSERT_FALSE(h.isEmpty()) << heading.toStdString();
    ASSERT_FALSE(f.isEmpty()) << field.toStdString();
    clickItem(headings, heading);
    clickItem(fields, field);
    auto* hin = child<QToolButton>(dialog, "Hin");
    ASSERT_TRUE(hin->isEnabled());
    click(hin);
}

QString klasseFixture(const char* suffix) {
    return testsupport::sourcePath(QStringLiteral("excel-exchange/tests/data/klasse-libreoffice.") +
                                   QString::fromLatin1(suffix));
}

class ExcelAddon : public testsupport::AddonWindowTest {
protected:
    ExcelAddon() : AddonWindowTest(QStringLiteral("tavikexcelimex")) {}

    // Opens window `n`, runs `drive` on it and closes it with the close button.
    QVariant show(int n, std::function<void(QDialog*)> drive) {
        whenModal(n == 1 ? QStringLiteral("fexcel") : QStringLiteral("Fexcelim"), [&](QWidget* w) {
            auto* dialog = qobject_cast<QDialog*>(w);
            ASSERT_NE(dialog, nullptr);
            drive(dialog);
            click(child<QPushButton>(dialog, "Closebtn"));
            if (dialog->isVisible())
                dialog->reject();
        });
        return showwindow(n, QStringLiteral("egal"));
    }
    // Chooses `path` in the file dialog of the file field `name`.
    void chooseFile(QWidget* dialog, const char* name, const QString& path, Replace replace = Replace::No) {
        AddonWindowTest::chooseFile(child<platform::FileNameEdit>(dialog, name), path, replace);
    }
    // Answers the next message box and returns its text.
    void answerMessage(QString* text) {
        whenModal(QStringLiteral("Meldung"), [text](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            *text = box->text();
            click(box->buttons().first());
        });
    }
    QList<QVariantList> pupils() {
        return db->connection().select(
            QStringLiteral("SELECT Name, Vorname, PLZ, Geburtsdatum, Geschwister, Bemerkung "
                           "FROM Namen ORDER BY Nummer"));
    }
};

// The export of the demo class as openpyxl reads it.
QJsonObject readWithOpenpyxl(const QString& path) {
    const testsupport::HostToolResult python = testsupport::runHostTool(
        QStringLiteral(PYTHON3),
        {testsupport::sourcePath(QStringLiteral("excel-exchange/tests/data/read_with_openpyxl.py")),
         QFileInfo(path).absoluteFilePath()},
        20000);
    EXPECT_TRUE(python.finished);
    EXPECT_EQ(python.exitCode, 0) << python.err.toStdString();
    return QJsonDocument::fromJson(python.out).object();
}

TEST_F(ExcelAddon, BothWindowsQueryTheCallbackInContractOrderAndReturnAnEmptyText) {
    const QStringList order{"Info0", "Info1",        "Info2",    "Info3", "Info4",
                            "Info5", "stringlisten", "database", "table", "appstyler"};
    for (int n : {1, 2}) {
        callback->calls.clear();
        const QVariant result = show(n, [n](QDialog* d) {
            EXPECT_EQ(d->windowTitle(), n == 1 ? QStringLiteral("Tavikorellan - Excel Export")
                                               : QStringLiteral("Tavikorellan - Excel Import"));
        });
        EXPECT_EQ(callback->calls, order) << n;
        EXPECT_EQ(result.typeId(), QMetaType::QString);
        EXPECT_TRUE(result.toString().isEmpty());
    }
    callback->calls.clear();
    for (int n : {0, 3, -1}) {
        const QVariant result = showwindow(n, {});
        EXPECT_TRUE(result.toString().isEmpty());
        EXPECT_EQ(run(n, {}).toString(), QString());
    }
    EXPECT_TRUE(callback->calls.isEmpty());
}

TEST_F(ExcelAddon, WithoutTheTranslationListNeitherDialogOpens) {
    tavik::setdefpathoverride(dir.path());
    for (int n : {1, 2}) {
        // A dialog that came up after all would stay open with nothing to answer it: the test
        // fails with its name and the dialog is closed.
        EXPECT_THROW(showwindow(n, {}), platform::Error) << n;
    }
}

TEST_F(ExcelAddon, ExportReadByOpenpyxlThenImportedBackWithAutomaticMatching) {
    const QString file = dir.file("Klasse 3a.xlsx");
    // Window 1: choose the file, start, watch the status line.
    show(1, [&](QDialog* d) {
        auto* start = child<QPushButton>(d, "Startbtn");
        auto* status = child<QLabel>(d, "exlbl");
        EXPECT_EQ(status->text(), QStringLiteral("Bitte wählen Sie einen Dateiname aus"));
        EXPECT_FALSE(start->isEnabled());
        auto* edit = child<platform::FileNameEdit>(d, "Excelfile");
        EXPECT_EQ(edit->qtFilter(), QStringLiteral("Excel (*.xlsx)"));
        EXPECT_EQ(edit->defaultExt(), QStringLiteral("xlsx"));
        EXPECT_EQ(edit->initialDir(), tavik::getdocpath());
        chooseFile(d, "Excelfile", dir.file("Klasse 3a"));
        EXPECT_EQ(edit->fileName(), QDir::toNativeSeparators(file)) << "the default extension is added";
        ASSERT_TRUE(start->isEnabled());
        click(start);
        EXPECT_EQ(status->text(), QStringLiteral("Excel - Export beendet"));
        EXPECT_TRUE(start->isEnabled());
    });
    EXPECT_TRUE(application.errors.isEmpty()) << application.errors.join('\n').toStdString();

    // Another reader sees the same headings and values.
    const QJsonObject read = readWithOpenpyxl(file);
    EXPECT_EQ(read["sheets"].toArray(), QJsonArray{"Tabelle1"});
    const QJsonArray rows = read["rows"].toArray();
    ASSERT_EQ(rows.size(), 26);
    platform::data::Table& names = db->pupils();
    const QJsonArray headings = rows.at(0).toArray();
    EXPECT_EQ(headings.at(1).toArray().at(1).toString(), QStringLiteral("Nachname"));
    EXPECT_EQ(headings.at(5).toArray().at(1).toString(), QStringLiteral("Straße"));
    names.first();
    for (int r = 1; r <= 25; ++r, names.next()) {
        const QJsonArray row = rows.at(r).toArray();
        for (int c = 0; c < names.fieldCount(); ++c) {
            const platform::data::Field& field = names.fields(c);
            const QJsonArray cell = row.at(c).toArray();
            const QString kind = cell.at(0).toString();
            if (field.isNull()) {
                EXPECT_TRUE(row.at(c).isNull()) << r << "," << c;
            } else if (kind == QLatin1String("n")) {
                EXPECT_DOUBLE_EQ(cell.at(1).toDouble(), field.asFloat()) << r << "," << c;
            } else if (kind == QLatin1String("d")) {
                EXPECT_EQ(cell.at(1).toString(), field.asDateTime().toString(Qt::ISODate)) << r << "," << c;
                EXPECT_EQ(cell.at(2).toString(), QStringLiteral("DD.MM.YYYY"));
            } else if (kind == QLatin1String("b")) {
                EXPECT_EQ(cell.at(1).toBool(), field.asBoolean()) << r << "," << c;
            } else {
                EXPECT_EQ(kind, QStringLiteral("s")) << r << "," << c;
                EXPECT_EQ(cell.at(1).toString(), field.asString()) << r << "," << c;
            }
        }
    }
    // Each cell has its field's type: the postal code with its leading zero is text, the number of
    // siblings a number, the birthday a date, "Fahrschüler" a boolean.
    const QJsonArray first = rows.at(1).toArray();
    EXPECT_EQ(first.at(6).toArray(), (QJsonArray{"s", "01067"}));
    EXPECT_EQ(first.at(13).toArray().at(0).toString(), QStringLiteral("n"));
    EXPECT_EQ(first.at(4).toArray(), (QJsonArray{"d", "2016-03-15T00:00:00", "DD.MM.YYYY"}));
    EXPECT_EQ(first.at(10).toArray(), (QJsonArray{"b", false}));

    // Window 2: the same file back into the class with automatic matching.
    const int before = names.recordCount();
    show(2, [&](QDialog* d) {
        EXPECT_EQ(child<QLabel>(d, "mlabel")->text(),
                  QStringLiteral("Bitte wählen Sie die Excel - Datei mit den Schülerdaten aus."));
        auto* fields = child<QListWidget>(d, "tavikliste");
        EXPECT_EQ(fields->count(), 14) << "every field but Nummer";
        EXPECT_EQ(child<platform::FileNameEdit>(d, "ExcelFile")->qtFilter(),
                  QStringLiteral("Excel - Dateien (*.xlsx *.xlsm *.xls *.ods)"));
        chooseFile(d, "ExcelFile", file);
        auto* sheets = child<QComboBox>(d, "TBBox");
        ASSERT_EQ(sheets->count(), 1);
        EXPECT_EQ(sheets->currentIndex(), 0)
            << "the sheet a spreadsheet program shows first is chosen and read";
        EXPECT_EQ(child<platform::SpinEdit>(d, "AZeile")->value(), 1);
        EXPECT_EQ(child<platform::SpinEdit>(d, "ESpalte")->value(), 15);
        EXPECT_EQ(child<platform::SpinEdit>(d, "EZeile")->value(), 26);
        auto* headingsList = child<QListWidget>(d, "excelliste");
        EXPECT_EQ(headingsList->item(0)->text(), QStringLiteral("Feld1"));
        auto* auto_ = child<QToolButton>(d, "Uebereinstimmung");
        EXPECT_FALSE(auto_->isEnabled());
        clickCheckBox(child<QCheckBox>(d, "Ueb1z"));
        EXPECT_EQ(headingsList->item(1)->text(), QStringLiteral("Nachname"));
        ASSERT_TRUE(auto_->isEnabled());
        click(auto_);
        EXPECT_EQ(headingsList->item(1)->text(), QStringLiteral("Nachname->Name"));
        // The field as a teacher reads it; the stored name stays "Strasse".
        EXPECT_EQ(headingsList->item(5)->text(), QStringLiteral("Straße->Straße"));
        EXPECT_EQ(headingsList->item(0)->text(), QStringLiteral("Nummer")) << "Nummer is never paired";
        EXPECT_EQ(fields->count(), 0);
        auto* start = child<QPushButton>(d, "Startbtn");
        ASSERT_TRUE(start->isEnabled());
        EXPECT_EQ(child<QLabel>(d, "mlabel")->text(),
                  QStringLiteral("Mit Start werden die Datensätze an die Schülerdatei angefügt."));
        click(start);
        EXPECT_EQ(child<QLabel>(d, "mlabel")->text(),
                  QStringLiteral("Excel - Import beendet: 25 Datensätze angefügt."));
    });
    EXPECT_TRUE(application.errors.isEmpty()) << application.errors.join('\n').toStdString();
    EXPECT_EQ(names.recordCount(), before + 25);
    const auto all = pupils();
    ASSERT_EQ(all.size(), 50);
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(all.at(25 + i), all.at(i)) << i;
        // The geometry is kept under "Fexcelim".
#ifdef Q_OS_WIN
    QSettings settings(QStringLiteral("HKEY_CURRENT_USER\\Software\\") + platform::registryRoot() +
                           QStringLiteral("\\ZADozu\\Tavikorellan"),
                       QSettings::NativeFormat);
#else
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, "ZADozu", "Tavikorellan");
#endif
    EXPECT_TRUE(settings.allKeys().join(',').contains(QStringLiteral("Fexcelim")))
        << settings.allKeys().join(',').toStdString();
}

TEST_F(ExcelAddon, ImportDialogPairsByHandUndoesAndAppendsOnEachStart) {
    const QString file =
        testsupport::sourcePath(QStringLiteral("excel-exchange/tests/data/schueler-openpyxl.xlsx"));
    const int before = db->pupils().recordCount();
    show(2, [&](QDialog* d) {
        auto* headings = child<QListWidget>(d, "excelliste");
        auto* fields = child<QListWidget>(d, "tavikliste");
        auto* hin = child<QToolButton>(d, "Hin");
        auto* zurueck = child<QToolButton>(d, "Zurueck");
        auto* start = child<QPushButton>(d, "Startbtn");
        EXPECT_FALSE(hin->isEnabled());
        EXPECT_FALSE(zurueck->isEnabled());
        EXPECT_FALSE(start->isEnabled());
        chooseFile(d, "ExcelFile", file);
        auto* sheets = child<QComboBox>(d, "TBBox");
        ASSERT_EQ(sheets->count(), 2) << "the chart sheet is left out, the sheet after it is listed";
        const int index = sheets->findText(QStringLiteral("Schüler Liste"));
        ASSERT_EQ(index, 1);
        chooseItem(sheets, QStringLiteral("Schüler Liste"));
        EXPECT_EQ(child<platform::SpinEdit>(d, "AZeile")->value(), 3);
        EXPECT_EQ(child<platform::SpinEdit>(d, "ASpalte")->value(), 2);
        EXPECT_EQ(child<platform::SpinEdit>(d, "EZeile")->value(), 6);
        EXPECT_EQ(child<platform::SpinEdit>(d, "ESpalte")->value(), 6);
        EXPECT_EQ(headings->count(), 5);
        EXPECT_EQ(headings->item(4)->text(), QStringLiteral("Feld5"));

        // Records in columns: one name per row of the area, and the check box says so.
        auto* datisp = child<QCheckBox>(d, "Datisp");
        clickCheckBox(datisp);
        EXPECT_EQ(child<QCheckBox>(d, "Ueb1z")->text(), QStringLiteral("Überschrift in 1. Spalte"));
        EXPECT_EQ(headings->count(), 4);
        clickCheckBox(datisp);
        EXPECT_EQ(child<QCheckBox>(d, "Ueb1z")->text(), QStringLiteral("Überschrift in 1. Zeile"));
        clickCheckBox(child<QCheckBox>(d, "Ueb1z"));
        EXPECT_EQ(headings->item(0)->text(), QStringLiteral("Nachname"));

        // By hand: Nachname -> Name, then Vorname -> Vorname.
        clickItem(headings, 0);
        clickItem(fields, QStringLiteral("Name"));
        ASSERT_TRUE(hin->isEnabled());
        click(hin);
        EXPECT_FALSE(hin->isEnabled());
        EXPECT_EQ(headings->item(0)->text(), QStringLiteral("Nachname->Name"));
        EXPECT_TRUE(start->isEnabled());
        clickItem(headings, 1);
        clickItem(fields, QStringLiteral("Vorname"));
        click(hin);
        // Undo the first: the heading goes back, the field to the end of the list.
        clickItem(headings, 0);
        ASSERT_TRUE(zurueck->isEnabled());
        click(zurueck);
        EXPECT_EQ(headings->item(0)->text(), QStringLiteral("Nachname"));
        EXPECT_EQ(fields->item(fields->count() - 1)->text(), QStringLiteral("Name"));
        clickItem(headings, 0);
        clickItem(fields, fields->count() - 1);
        click(hin);

        click(start);
        click(start); // a second start appends the same rows again
        EXPECT_EQ(db->pupils().recordCount(), before + 6);
        // Reading the headings again undoes every pairing.
        clickCheckBox(child<QCheckBox>(d, "Ueb1z"));
        EXPECT_EQ(fields->count(), 14);
        EXPECT_FALSE(start->isEnabled());
    });
    const auto all = pupils();
    ASSERT_EQ(all.size(), before + 6);
    EXPECT_EQ(all.at(before).at(0).toString(), QStringLiteral("Meier"));
    EXPECT_EQ(all.at(before + 1).at(1).toString(), QStringLiteral("Łukasz"));
    EXPECT_TRUE(all.at(before).at(2).isNull()) << "unpaired columns are not written";
    EXPECT_EQ(all.at(before + 3).at(0).toString(), QStringLiteral("Meier"));
}

TEST_F(ExcelAddon, AFailedRowIsReportedAndBadWorkbooksLeaveTheDialogUsable) {
    // A workbook whose third row has text in the siblings column.
    const QString file = dir.file("fehler.xlsx");
    {
        const testsupport::HostToolResult python = testsupport::runHostTool(
            QStringLiteral(PYTHON3),
            {"-c",
             "import openpyxl,sys\nwb=openpyxl.Workbook()\nws=wb.active\nws.title='Klasse'\n"
             "for r in [('Vorname','Anzahl Geschwister'),('Anna',1),('Berta','zwei'),('Carla',3)]: "
             "ws.append(r)\n"
             "wb.save(sys.argv[1])\n",
             QFileInfo(file).absoluteFilePath()},
            20000);
        ASSERT_TRUE(python.finished);
        ASSERT_EQ(python.exitCode, 0) << python.err.toStdString();
    }
    const int before = db->pupils().recordCount();
    QString message;
    show(2, [&](QDialog* d) {
        auto* status = child<QLabel>(d, "mlabel");
        auto* sheets = child<QComboBox>(d, "TBBox");
        // Files that are no workbook: a clear message on the status line, no sheet, no crash.
        for (const char* bad :
             {"bad-not-a-zip.xlsx", "bad-html.xls", "bad-encrypted.xlsx", "bad-no-worksheets.xlsx"}) {
            chooseFile(d, "ExcelFile",
                       testsupport::sourcePath(QStringLiteral("platform/spreadsheet/tests/data/") +
                                               QString::fromLatin1(bad)));
            EXPECT_EQ(sheets->count(), 0) << bad;
            // The reader's message, then what to do next.
            EXPECT_FALSE(status->text().startsWith(QStringLiteral("Bitte"))) << bad;
            EXPECT_TRUE(status->text().endsWith(
                QStringLiteral("\nBitte wählen Sie die Excel - Datei mit den Schülerdaten aus.")))
                << bad;
            EXPECT_FALSE(child<QPushButton>(d, "Startbtn")->isEnabled()) << bad;
        }
        chooseFile(d, "ExcelFile", file);
        ASSERT_EQ(sheets->count(), 1);
        chooseItem(sheets, sheets->itemText(0));
        clickCheckBox(child<QCheckBox>(d, "Ueb1z"));
        click(child<QToolButton>(d, "Uebereinstimmung"));
        EXPECT_EQ(child<QListWidget>(d, "excelliste")->item(1)->text(),
                  QStringLiteral("Anzahl Geschwister->Geschwister"));
        answerMessage(&message);
        click(child<QPushButton>(d, "Startbtn"));
        EXPECT_EQ(
            status->text(),
            QStringLiteral("Excel - Import beendet: 1 Datensatz angefügt, dann in Zeile 3 angehalten."));
        EXPECT_TRUE(child<QPushButton>(d, "Closebtn")->isEnabled());
    });
    EXPECT_TRUE(message.contains(QStringLiteral("Zeile 3"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("Geschwister"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("zwei"))) << message.toStdString();
    EXPECT_EQ(db->pupils().recordCount(), before + 1) << "Anna stays, Berta is dropped, Carla is not reached";
    EXPECT_TRUE(application.errors.isEmpty()) << application.errors.join('\n').toStdString();
}

TEST_F(ExcelAddon, AFailedExportKeepsTheOlderFileAndTheDialogUsable) {
    const QString file = dir.file("alt.xlsx");
    platform::writeFileSafely(file, "alte Datei");
    db->connection().execute(QStringLiteral("UPDATE Namen SET Bemerkung = ? WHERE Nummer = 3"),
                             {QString(40000, u'x')});
    QString error;
    show(1, [&](QDialog* d) {
        whenModal(QStringLiteral("Fehlermeldung"), [&](QWidget* box) {
            error = static_cast<QMessageBox*>(box)->text();
            click(static_cast<QMessageBox*>(box)->buttons().first());
        });
        chooseFile(d, "Excelfile", file, Replace::Confirm);
        click(child<QPushButton>(d, "Startbtn"));
        EXPECT_EQ(child<QLabel>(d, "exlbl")->text(), QStringLiteral("Excel - Export fehlerhaft"));
        EXPECT_TRUE(child<QPushButton>(d, "Closebtn")->isEnabled());
    });
    EXPECT_EQ(application.errors.size(), 1) << "a failure while writing goes to the application's handler";
    EXPECT_FALSE(error.isEmpty()) << "and the host shows it in its error box";
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("alte Datei"));
}

TEST_F(ExcelAddon, ATableNamenThatCannotBeOpenedEndsOnTheStatusLineOnly) {
    db->connection().execute(QStringLiteral("ALTER TABLE Namen RENAME TO Umbenannt"));
    show(1, [&](QDialog* d) {
        chooseFile(d, "Excelfile", dir.file("neu.xlsx"));
        click(child<QPushButton>(d, "Startbtn"));
        EXPECT_EQ(child<QLabel>(d, "exlbl")->text(), QStringLiteral("Excel - Export fehlerhaft"));
        EXPECT_TRUE(child<QPushButton>(d, "Startbtn")->isEnabled());
    });
    EXPECT_TRUE(application.errors.isEmpty()) << "no message box for a failed preparation";
    EXPECT_FALSE(QFile::exists(dir.file("neu.xlsx")));
}

TEST_F(ExcelAddon, TheExportWritesTheNameTheFieldShowsTypedPastedOrChosen) {
    // A bare name goes into the documents folder, where the file dialog opens.
    ASSERT_TRUE(QDir().mkpath(tavik::getdocpath()));
    const QDir documents(tavik::getdocpath());
    show(1, [&](QDialog* d) {
        auto* start = child<QPushButton>(d, "Startbtn");
        auto* status = child<QLabel>(d, "exlbl");
        auto* edit = child<platform::FileNameEdit>(d, "Excelfile");
        QLineEdit* line = edit->lineEdit();
        EXPECT_FALSE(start->isEnabled());

        // Typed: a name without an extension gets ".xlsx" appended, whatever dots it holds.
        QTest::keyClicks(line, QStringLiteral("Liste 24.09.2024"));
        ASSERT_TRUE(start->isEnabled()) << "a typed name enables the start button";
        click(start);
        EXPECT_EQ(status->text(), QStringLiteral("Excel - Export beendet"));
        EXPECT_EQ(edit->fileName(), QDir::toNativeSeparators(documents.filePath("Liste 24.09.2024.xlsx")));

        // Typed over with another spreadsheet extension: it is replaced.
        typeInto(line, QStringLiteral("Klasse.xls"));
        click(start);
        EXPECT_EQ(edit->fileName(), QDir::toNativeSeparators(documents.filePath("Klasse.xlsx")));

        // Pasted: a full name with the extension of another program.
        QGuiApplication::clipboard()->setText(dir.file("Eingefügt.ods"));
        line->selectAll();
        QTest::keyClick(line, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(edit->fileName(), dir.file("Eingefügt.ods"));
        ASSERT_TRUE(start->isEnabled());
        click(start);
        EXPECT_EQ(edit->fileName(), QDir::toNativeSeparators(dir.file("Eingefügt.xlsx")));

        // Emptied: nothing to write.
        typeInto(line, QString());
        EXPECT_FALSE(start->isEnabled());

        // Chosen in the file dialog: the field shows the name that is written.
        chooseFile(d, "Excelfile", dir.file("Gewählt.csv"));
        EXPECT_EQ(edit->fileName(), QDir::toNativeSeparators(dir.file("Gewählt.xlsx")));
        ASSERT_TRUE(start->isEnabled());
        cancelFileDialog(child<platform::FileNameEdit>(d, "Excelfile"));
        EXPECT_EQ(edit->fileName(), QDir::toNativeSeparators(dir.file("Gewählt.xlsx")))
            << "cancelling the file dialog keeps the name";
        click(start);
        EXPECT_EQ(status->text(), QStringLiteral("Excel - Export beendet"));
    });
    EXPECT_TRUE(application.errors.isEmpty()) << application.errors.join('\n').toStdString();
    for (const QString& written :
         {documents.filePath("Liste 24.09.2024.xlsx"), documents.filePath("Klasse.xlsx"),
          dir.file("Eingefügt.xlsx"), dir.file("Gewählt.xlsx")}) {
        SCOPED_TRACE(written.toStdString());
        ASSERT_TRUE(QFileInfo(written).isFile());
        EXPECT_EQ(platform::sheet::Workbook::open(written).worksheet(1).usedRange().lastRow, 26);
    }
    for (const QString& never : {documents.filePath("Liste 24.09.2024"), documents.filePath("Klasse.xls"),
                                 dir.file("Eingefügt.ods"), dir.file("Gewählt.csv")})
        EXPECT_FALSE(QFileInfo::exists(never)) << never.toStdString();
}

TEST_F(ExcelAddon, TheImportDialogSaysWhatToDoNextAndStartsOnlyWithAPairing) {
    const int before = db->pupils().recordCount();
    show(2, [&](QDialog* d) {
        auto* status = child<QLabel>(d, "mlabel");
        auto* start = child<QPushButton>(d, "Startbtn");
        auto* sheets = child<QComboBox>(d, "TBBox");
        auto* headings = child<QListWidget>(d, "excelliste");
        auto* fields = child<QListWidget>(d, "tavikliste");
        auto* startRow = child<platform::SpinEdit>(d, "AZeile");
        auto* endRow = child<platform::SpinEdit>(d, "EZeile");
        const QString pairNext =
            QStringLiteral("Bitte ordnen Sie den Feldern der Importtabelle Felder der Schülerdatei zu.");
        const QString startNext =
            QStringLiteral("Mit Start werden die Datensätze an die Schülerdatei angefügt.");
        EXPECT_FALSE(start->isEnabled());

        chooseFile(d, "ExcelFile", klasseFixture("xlsx"));
        EXPECT_EQ(sheets->count(), 2);
        EXPECT_FALSE(start->isEnabled()) << "an opened workbook is nothing to start yet";
        EXPECT_EQ(status->text(), pairNext);
        const int data = sheets->findData(QStringLiteral("Klasse 3b"));
        ASSERT_GE(data, 0);
        chooseItem(sheets, sheets->itemText(data));
        EXPECT_EQ(startRow->value(), 2);
        EXPECT_EQ(child<platform::SpinEdit>(d, "ASpalte")->value(), 2);
        EXPECT_EQ(endRow->value(), 6);
        EXPECT_EQ(child<platform::SpinEdit>(d, "ESpalte")->value(), 8);
        clickCheckBox(child<QCheckBox>(d, "Ueb1z"));
        pairByHand(d, QStringLiteral("Nachname"), QStringLiteral("Name"));
        EXPECT_TRUE(start->isEnabled());
        EXPECT_EQ(status->text(), startNext);
        pairByHand(d, QStringLiteral("Vorname"), QStringLiteral("Vorname"));
        pairByHand(d, QStringLiteral("Geburtsdatum"), QStringLiteral("Geburtsdatum"));

        // Cancelling the file dialog changes nothing.
        QStringList shown;
        for (int i = 0; i < headings->count(); ++i)
            shown << headings->item(i)->text();
        cancelFileDialog(child<platform::FileNameEdit>(d, "ExcelFile"));
        EXPECT_EQ(sheets->currentData().toString(), QStringLiteral("Klasse 3b"));
        EXPECT_EQ(startRow->value(), 2);
        EXPECT_EQ(headings->count(), shown.size());
        EXPECT_EQ(headings->item(0)->text(), QStringLiteral("Nachname->Name"));
        EXPECT_TRUE(start->isEnabled());
        EXPECT_EQ(status->text(), startNext);

        // Another start row: its cells are the headings now, and every pairing is undone.
        typeInto(startRow, QStringLiteral("3"));
        EXPECT_EQ(headings->item(0)->text(), QStringLiteral("Meier"));
        EXPECT_EQ(fields->count(), 14);
        EXPECT_FALSE(start->isEnabled());
        EXPECT_EQ(status->text(), pairNext);
        typeInto(startRow, QStringLiteral("2"));
        EXPECT_EQ(headings->item(0)->text(), QStringLiteral("Nachname"));
        pairByHand(d, QStringLiteral("Nachname"), QStringLiteral("Name"));
        pairByHand(d, QStringLiteral("Vorname"), QStringLiteral("Vorname"));
        pairByHand(d, QStringLiteral("Geburtsdatum"), QStringLiteral("Geburtsdatum"));

        // The end row takes in the blank line after the table; the pairings stay.
        typeInto(endRow, QStringLiteral("7"));
        EXPECT_EQ(headings->item(0)->text(), QStringLiteral("Nachname->Name"));
        ASSERT_TRUE(start->isEnabled());
        click(start);
        EXPECT_EQ(
            status->text(),
            QStringLiteral("Excel - Import beendet: 3 Datensätze angefügt, 2 leere Zeilen ausgelassen."));
        EXPECT_TRUE(start->isEnabled()) << "the pairings stay for another run";
    });
    EXPECT_TRUE(application.errors.isEmpty()) << application.errors.join('\n').toStdString();
    const auto all = pupils();
    ASSERT_EQ(all.size(), before + 3);
    EXPECT_EQ(all.at(before).mid(0, 2), (QVariantList{"Meier", "Jana"}));
    EXPECT_EQ(all.at(before + 1).at(3).toString(), QStringLiteral("2015-09-09"));
    EXPECT_EQ(all.at(before + 2).mid(0, 2), (QVariantList{"Lange", "Zoë"}));
}

TEST_F(ExcelAddon, ANameTypedIntoTheFileFieldOpensItsWorkbook) {
    show(2, [&](QDialog* d) {
        auto* status = child<QLabel>(d, "mlabel");
        auto* sheets = child<QComboBox>(d, "TBBox");
        auto* line = child<platform::FileNameEdit>(d, "ExcelFile")->lineEdit();
        typeInto(line, dir.file("gibt-es-nicht.xlsx"));
        QTest::keyClick(line, Qt::Key_Return);
        EXPECT_TRUE(
            status->text().startsWith(QStringLiteral("Die Datei \"%1\" wurde nicht gefunden.")
                                          .arg(QDir::toNativeSeparators(dir.file("gibt-es-nicht.xlsx")))))
            << status->text().toStdString();
        EXPECT_EQ(sheets->count(), 0);

        typeInto(line, klasseFixture("xlsx"));
        QTest::keyClick(line, Qt::Key_Return);
        EXPECT_EQ(sheets->count(), 2);
        const int data = sheets->findData(QStringLiteral("Klasse 3b"));
        ASSERT_GE(data, 0);
        chooseItem(sheets, sheets->itemText(data));
        clickCheckBox(child<QCheckBox>(d, "Ueb1z"));
        pairByHand(d, QStringLiteral("Nachname"), QStringLiteral("Name"));
        // Leaving the field again does not open the same workbook anew: the pairing stays.
        QTest::keyClick(line, Qt::Key_Return);
        EXPECT_EQ(sheets->currentData().toString(), QStringLiteral("Klasse 3b"));
        EXPECT_EQ(child<QListWidget>(d, "excelliste")->item(0)->text(), QStringLiteral("Nachname->Name"));
    });
    EXPECT_TRUE(application.errors.isEmpty()) << application.errors.join('\n').toStdString();
}

TEST_F(ExcelAddon, AHiddenSheetIsMarkedAndNeverChosenFirst) {
    ASSERT_TRUE(platform::sheet::Workbook::open(klasseFixture("xlsx")).sheetAt(0).isHidden());
    show(2, [&](QDialog* d) {
        auto* sheets = child<QComboBox>(d, "TBBox");
        chooseFile(d, "ExcelFile", klasseFixture("xlsx"));
        ASSERT_EQ(sheets->count(), 2);
        EXPECT_EQ(sheets->itemText(0), QStringLiteral("Vorlage (ausgeblendet)"));
        EXPECT_EQ(sheets->itemText(1), QStringLiteral("Klasse 3b"));
        EXPECT_EQ(sheets->currentIndex(), 1);
        EXPECT_EQ(child<platform::SpinEdit>(d, "AZeile")->value(), 2);
        EXPECT_EQ(child<platform::SpinEdit>(d, "ESpalte")->value(), 8);
        // The hidden sheet stays choosable under its own name.
        chooseItem(sheets, sheets->itemText(0));
        EXPECT_EQ(child<platform::SpinEdit>(d, "EZeile")->value(), 1);
        EXPECT_EQ(child<QListWidget>(d, "excelliste")->count(), 1);
    });
    EXPECT_TRUE(application.errors.isEmpty()) << application.errors.join('\n').toStdString();
}

TEST_F(ExcelAddon, ErrorCellsAreNamedOnTheStatusLineAfterTheTransfer) {
    ASSERT_FALSE(platform::sheet::Workbook::open(klasseFixture("xlsx")).worksheet(2).errorCells().empty());
    show(2, [&](QDialog* d) {
        auto* sheets = child<QComboBox>(d, "TBBox");
        chooseFile(d, "ExcelFile", klasseFixture("xlsx"));
        const int data = sheets->findData(QStringLiteral("Klasse 3b"));
        chooseItem(sheets, sheets->itemText(data));
        clickCheckBox(child<QCheckBox>(d, "Ueb1z"));
        click(child<QToolButton>(d, "Uebereinstimmung"));
        click(child<QPushButton>(d, "Startbtn"));
        const QString status = child<QLabel>(d, "mlabel")->text();
        EXPECT_TRUE(status.startsWith(QStringLiteral("Excel - Import beendet: 3 Datensätze angefügt, 1 leere "
                                                     "Zeile ausgelassen. Zellen mit Fehlerwerten "
                                                     "wurden leer übernommen: G5 (#DIV/0!), H6 (#")))
            << status.toStdString();
    });
    EXPECT_TRUE(application.errors.isEmpty()) << application.errors.join('\n').toStdString();
}

} // namespace
