// Workbooks written by other programs (openpyxl, LibreOffice as .xlsx, .xls and .ods) go through
// the whole import: sheet list, area, headings, automatic matching, transfer.
#include "excel-exchange/core/Pairing.h"
#include "excel-exchange/core/TableArea.h"
#include "excel-exchange/core/Transfer.h"
#include "excel-exchange/core/TranslationList.h"

#include "host/core/ClassDatabase.h"
#include "platform/data/Connection.h"
#include "platform/data/Table.h"
#include "platform/spreadsheet/SpreadsheetApp.h"
#include "testsupport/TestSupport.h"

#include "excel-exchange/tests/Printers.h"

#include <gtest/gtest.h>

using namespace tavikexcelimex;
namespace sheet = platform::sheet;

namespace {

QString fixture(const char* name) {
    return testsupport::sourcePath(QStringLiteral("excel-exchange/tests/data/") + QString::fromLatin1(name));
}

TEST(ExcelForeignWorkbooks, ImportIntoThePupilTable) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const TranslationList translations = TranslationList::load(
        testsupport::sourcePath(QStringLiteral("host/definitions/Exporttranslation.txt")));
    struct Case {
        const char* file;
        QStringList sheets;
    };
    const Case cases[] = {
        // The chart sheet between the two worksheets hides neither of them.
        {"schueler-openpyxl.xlsx", {"Deckblatt", "Schüler Liste"}},
        // LibreOffice has no chart sheets: it saves the chart on a worksheet of its own.
        {"schueler-libreoffice.xlsx", {"Deckblatt", "Diagramm", "Schüler Liste"}},
        {"schueler-libreoffice.ods", {"Deckblatt", "Diagramm", "Schüler Liste"}},
        {"schueler-libreoffice.xls", {"Deckblatt", "Schüler Liste"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        testsupport::TempDir dir;
        auto db = host::ClassDatabase::open(dir.file("k.db"), true);
        sheet::SpreadsheetApp excel;
        sheet::Workbook& book = excel.openWorkbook(fixture(c.file));
        QStringList names;
        for (int i = 1; i <= book.worksheetCount(); ++i)
            names << book.worksheet(i).name();
        EXPECT_EQ(names, c.sheets);

        const sheet::Worksheet& ws = book.worksheet(QStringLiteral("Schüler Liste"));
        const TableArea area = recognizeArea(ws);
        EXPECT_EQ(area, (TableArea{3, 2, 6, 6}));
        PairingState p;
        p.setFields(PairingState::importFields(db->pupils()));
        p.setHeadings(readHeadings(&ws, area, {true, false}));
        EXPECT_EQ(p.autoMatch(translations), 5);
        EXPECT_EQ(p.displayTexts(),
                  (QStringList{"Nachname->Name", "Vorname->Vorname", "Postleitzahl->PLZ",
                               "Geburtsdatum->Geburtsdatum", "Anzahl Geschwister->Geschwister"}));
        const TransferResult r = transferRows(db->pupils(), &db->connection(), ws, area, {true, false}, p);
        EXPECT_FALSE(r.stopped) << r.message.toStdString();
        EXPECT_EQ(r.appended, 3);
        const auto rows = db->connection().select(QStringLiteral(
            "SELECT Name, Vorname, PLZ, Geburtsdatum, Geschwister FROM Namen ORDER BY Nummer"));
        ASSERT_EQ(rows.size(), 3);
        EXPECT_EQ(rows.at(0), (QVariantList{"Meier", "Jana", "01067", "2016-03-15", 1}));
        EXPECT_EQ(rows.at(1), (QVariantList{"Wójcik", "Łukasz", "01097", "2015-09-09", 2}));
        EXPECT_EQ(rows.at(2), (QVariantList{"Lange", "Zoë", "01099", "2016-06-06", 0}));
    }
}

} // namespace
