// The add-on's dialogs on a class on the PostgreSQL test server, loaded and driven as the host
// does: the export dialog writes the cells the class file gives, the import dialog takes back a
// transfer whose row fails and appends a good one.
#include "excel-exchange/tests/Printers.h"

#include "excel-exchange/core/ExcelExport.h"
#include "excel-exchange/core/TranslationList.h"
#include "host/core/DemoClass.h"
#include "platform/data/Connection.h"
#include "platform/data/Table.h"
#include "platform/spreadsheet/CellAddress.h"
#include "platform/spreadsheet/Workbook.h"
#include "platform/widgets/FileNameEdit.h"
#include "testsupport/PostgresTestServer.h"
#include "testsupport/gui/AddonWindowTest.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using testsupport::child;
using testsupport::click;
using testsupport::clickCheckBox;
namespace sheet = platform::sheet;

class ExcelAddonOnServer : public testsupport::AddonWindowTest {
protected:
    ExcelAddonOnServer() : AddonWindowTest(QStringLiteral("tavikexcelimex")) {}

    void SetUp() override {
        AddonWindowTest::SetUp();
        // The demo class on the server takes the place of the class file.
        schema = std::make_unique<testsupport::PostgresSchema>(QStringLiteral("Klasse 4ü \"b\""));
        host::createDemoClass(schema->uri());
        callback.reset();
        db = host::ClassDatabase::open(schema->uri(), false);
        ASSERT_TRUE(db->onServer());
        callback =
            tavik::InterfaceRef<testsupport::RecordingCallback>(new testsupport::RecordingCallback(*db));
    }

    // Opens window `n`, runs `drive` on it and closes it with the close button.
    void show(int n, std::function<void(QDialog*)> drive) {
        whenModal(n == 1 ? QStringLiteral("fexcel") : QStringLiteral("Fexcelim"), [&](QWidget* w) {
            auto* dialog = qobject_cast<QDialog*>(w);
            ASSERT_NE(dialog, nullptr);
            drive(dialog);
            click(child<QPushButton>(dialog, "Closebtn"));
            if (dialog->isVisible())
                dialog->reject();
        });
        showwindow(n, QStringLiteral("egal"));
    }
    void chooseFile(QWidget* dialog, const char* name, const QString& path) {
        AddonWindowTest::chooseFile(child<platform::FileNameEdit>(dialog, name), path);
    }
    // Reads the workbook's headings, pairs them automatically and starts the transfer.
    void importAutomatically(QDialog* d, const QString& file) {
        chooseFile(d, "ExcelFile", file);
        auto* headingsFirst = child<QCheckBox>(d, "Ueb1z");
        if (!headingsFirst->isChecked())
            clickCheckBox(headingsFirst);
        click(child<QToolButton>(d, "Uebereinstimmung"));
        click(child<QPushButton>(d, "Startbtn"));
    }

    std::unique_ptr<testsupport::PostgresSchema> schema;
};

QList<QVariantList> cells(const QString& path) {
    const sheet::Workbook book = sheet::Workbook::open(path);
    const sheet::Worksheet& ws = book.worksheet(1);
    QList<QVariantList> rows;
    for (int r = 1; r <= ws.usedRange().lastRow; ++r) {
        QVariantList row;
        for (int c = 1; c <= ws.usedRange().lastColumn; ++c)
            row << QVariant(QString::fromLatin1(ws.cell(r, c).typeName())) << ws.cell(r, c);
        rows << row;
    }
    return rows;
}

TEST_F(ExcelAddonOnServer, ExportAsFromTheFileThenAFailedImportLeavesNothingAndAGoodOneAppends) {
    const QString file = dir.file("Klasse 4b.xlsx");
    show(1, [&](QDialog* d) {
        chooseFile(d, "Excelfile", file);
        click(child<QPushButton>(d, "Startbtn"));
        EXPECT_EQ(child<QLabel>(d, "exlbl")->text(), QStringLiteral("Excel - Export beendet"));
    });
    EXPECT_TRUE(application.errors.isEmpty()) << application.errors.join('\n').toStdString();
    {
        auto demoFile = host::ClassDatabase::open(classFile(), false);
        tavikexcelimex::exportNames(demoFile->connection(),
                                    tavikexcelimex::TranslationList::load(testsupport::sourcePath(
                                        QStringLiteral("host/definitions/Exporttranslation.txt"))),
                                    dir.file("datei.xlsx"));
    }
    const auto written = cells(file);
    EXPECT_EQ(written.size(), 26);
    EXPECT_EQ(written, cells(dir.file("datei.xlsx")));

    // The third row holds a word where a number belongs.
    const QString bad = dir.file("fehler.xlsx");
    {
        sheet::Workbook book = sheet::Workbook::create();
        sheet::Worksheet& ws = book.worksheet(1);
        const QVariantList rows[] = {
            {"Vorname", "Anzahl Geschwister"}, {"Anna", 1.0}, {"Berta", "zwei"}, {"Carla", 3.0}};
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 2; ++c)
                ws.setCell(r + 1, c + 1, rows[r][c]);
        book.saveAs(bad);
    }
    QString message;
    show(2, [&](QDialog* d) {
        auto* status = child<QLabel>(d, "mlabel");
        whenModal(QStringLiteral("Meldung"), [&message](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            message = box->text();
            click(box->buttons().first());
        });
        importAutomatically(d, bad);
        EXPECT_EQ(status->text(),
                  QStringLiteral("Excel - Import beendet: Kein Datensatz angefügt: Der Import wurde "
                                 "in Zeile 3 angehalten und ganz zurückgenommen."));
        EXPECT_EQ(db->pupils().recordCount(), 25);
        importAutomatically(d, file);
        EXPECT_EQ(status->text(), QStringLiteral("Excel - Import beendet: 25 Datensätze angefügt."));
    });
    for (const char* part :
         {"Zeile 3", "\"Anzahl Geschwister\"", "\"zwei\"", "Es wurde kein Datensatz übernommen."})
        EXPECT_TRUE(message.contains(QString::fromUtf8(part))) << part << " in " << message.toStdString();
    EXPECT_TRUE(application.errors.isEmpty()) << application.errors.join('\n').toStdString();
    EXPECT_EQ(db->pupils().recordCount(), 50);
    EXPECT_EQ(db->connection()
                  .select(QStringLiteral("SELECT count(*) FROM \"Namen\" WHERE \"Vorname\" = 'Anna'"))
                  .value(0)
                  .value(0)
                  .toInt(),
              0)
        << "Anna, the row before the failed one, is taken back too";
}

} // namespace
