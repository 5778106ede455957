// Workbooks written by other programs (openpyxl, LibreOffice as .xlsx, .xls and .ods) go through
// the whole import: sheet list, area, headings, automatic matching, transfer. The klasse-*
// workbooks add what a real class list holds: a hidden first sheet, formulas, booleans, postal
// codes shown with five digits, error values and empty rows.
#include "excel-exchange/core/Messages.h"
#include "excel-exchange/core/Pairing.h"
#include "excel-exchange/core/TableArea.h"
#include "excel-exchange/core/Transfer.h"
#include "excel-exchange/core/TranslationList.h"

#include "host/core/ClassDatabase.h"
#include "platform/data/Connection.h"
#include "platform/data/Table.h"
#include "platform/spreadsheet/CellAddress.h"
#include "platform/spreadsheet/SpreadsheetApp.h"
#include "testsupport/TestSupport.h"

#include "excel-exchange/tests/Printers.h"

#include <gtest/gtest.h>

using namespace tavikexcelimex;
namespace sheet = platform::sheet;

namespace {

// The name is read as Latin-1, which covers the plain ASCII file names used here, and the path
// starts from the source tree, so the working directory of the test run does not matter.
QString fixture(const char* name) {
    return testsupport::sourcePath(QStringLiteral("excel-exchange/tests/data/") + QString::fromLatin1(name));
}

// Each file goes through the same steps, and every step needs the one before it: the area gives
// the headings, the headings and the fields of the pupil table give the pairing, and the pairing
// tells the transfer which column goes into which field.
TEST(ExcelForeignWorkbooks, ImportIntoThePupilTable) {
    // The default locale belongs to the whole process, so it is set here instead of relying on
    // what an earlier test left behind.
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
        // Declared before db, because locals are destroyed in reverse order: the database goes
        // first, while the object for its directory still exists.
        testsupport::TempDir dir;
        auto db = host::ClassDatabase::open(dir.file("k.db"), true);
        sheet::SpreadsheetApp excel;
        sheet::Workbook& book = excel.openWorkbook(fixture(c.file));
        // worksheet(i) counts from 1, so the loop runs up to and including worksheetCount().
        QStringList names;
        for (int i = 1; i <= book.worksheetCount(); ++i)
            names << book.worksheet(i).name();
        EXPECT_EQ(names, c.sheets);

        const sheet::Worksheet& ws = book.worksheet(QStringLiteral("Schüler Liste"));
        const TableArea area = recognizeArea(ws);
        // The numbers are first row, first column, last row, last column: B3 to F6. Row 3 holds
        // the five headings, which leaves rows 4 to 6 for three pupils. The four files must give
        // the same area.
        EXPECT_EQ(area, (TableArea{3, 2, 6, 6}));
        PairingState p;
        p.setFields(PairingState::importFields(db->pupils()));
        p.setHeadings(readHeadings(&ws, area, {true, false}));
        // Five pairings for five columns. Vorname is a field name itself, while Nachname reaches
        // the field Name only through the translation list.
        EXPECT_EQ(p.autoMatch(translations), 5);
        EXPECT_EQ(p.displayTexts(),
                  (QStringList{"Nachname->Name", "Vorname->Vorname", "Postleitzahl->PLZ",
                               "Geburtsdatum->Geburtsdatum", "Anzahl Geschwister->Geschwister"}));
        const TransferResult r = transferRows(db->pupils(), &db->connection(), ws, area, {true, false}, p);
        EXPECT_FALSE(r.stopped) << r.message.toStdString();
        EXPECT_EQ(r.appended, 3);
        const auto rows = db->connection().select(QStringLiteral(
            "SELECT Name, Vorname, PLZ, Geburtsdatum, Geschwister FROM Namen ORDER BY Nummer"));
        // ASSERT instead of EXPECT, because the at() calls below need three rows to exist.
        ASSERT_EQ(rows.size(), 3);
        // The postal code must arrive as text: as a number, 01067 would lose its leading zero. The
        // date is stored in ISO form.
        EXPECT_EQ(rows.at(0), (QVariantList{"Meier", "Jana", "01067", "2016-03-15", 1}));
        EXPECT_EQ(rows.at(1), (QVariantList{"Wójcik", "Łukasz", "01097", "2015-09-09", 2}));
        EXPECT_EQ(rows.at(2), (QVariantList{"Lange", "Zoë", "01099", "2016-06-06", 0}));
    }
}

// One LibreOffice workbook in each format: sheet "Vorlage" hidden, then "Klasse 3b" with the table
// at B2:H6 and row 4 empty (see data/make_fixtures.py).
class KlasseWorkbook : public ::testing::TestWithParam<const char*> {
protected:
    // Runs anew before each test and each file, so no test sees pupils that another one appended.
    // GetParam() names the workbook of the current run.
    void SetUp() override {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        db = host::ClassDatabase::open(dir.file("k.db"), true);
        book = sheet::Workbook::open(fixture(GetParam()));
    }
    // Looks the sheet up by name, since the first sheet is the hidden one. The reference points
    // into book and is valid only as long as book is.
    const sheet::Worksheet& data() const { return book.worksheet(QStringLiteral("Klasse 3b")); }
    // Only hands over fields and headings; the pairing itself is left to the test. The caller must
    // pass the same area to transferRows, because the position of a heading in the list stands for
    // a column of that area.
    PairingState pairing(const TableArea& area) const {
        PairingState p;
        p.setFields(PairingState::importFields(db->pupils()));
        p.setHeadings(readHeadings(&data(), area, {true, false}));
        return p;
    }
    // The column names are put into the SQL text as they are, so they must be constants from the
    // tests. Without ORDER BY the row order would be open and the comparisons by position could
    // fail at random.
    QList<QVariantList> pupils(const char* columns) const {
        return db->connection().select(
            QStringLiteral("SELECT %1 FROM Namen ORDER BY Nummer").arg(QString::fromLatin1(columns)));
    }

    // Stands before db so that the database is destroyed ahead of the directory object that gave
    // it its path.
    testsupport::TempDir dir;
    std::unique_ptr<host::ClassDatabase> db;
    sheet::Workbook book;
};

TEST_P(KlasseWorkbook, EmptyRowsInsideAndAfterTheTableAppendNoPupil) {
    EXPECT_EQ(recognizeArea(data()), (TableArea{2, 2, 6, 8}));
    // The user typed the end row one past the table: a blank line at its end.
    const TableArea area{2, 2, 7, 8};
    PairingState p = pairing(area);
    // Paired by hand, three of the seven columns only, so the result does not depend on the
    // automatic matching.
    const std::pair<const char*, const char*> pairs[] = {
        {"Nachname", "Name"}, {"Vorname", "Vorname"}, {"Geburtsdatum", "Geburtsdatum"}};
    // Both positions are looked up again in every round, because pair() takes the field out of the
    // list and the later ones move up. After Nachname->Name the field Vorname no longer has the
    // position it had before.
    for (const auto& [heading, field] : pairs)
        ASSERT_TRUE(p.pair(int(p.displayTexts().indexOf(QString::fromUtf8(heading))),
                           int(p.fields().indexOf(QString::fromUtf8(field)))))
            << heading;
    const TransferResult r = transferRows(db->pupils(), &db->connection(), data(), area, {true, false}, p);
    EXPECT_FALSE(r.stopped) << r.message.toStdString();
    EXPECT_EQ(r.appended, 3);
    // The area covers rows 2 to 7. Without the heading row that leaves five rows: 3, 5 and 6 hold
    // pupils, while 4 (inside the table) and 7 (after it) are empty and are counted here.
    EXPECT_EQ(r.leftOut, 2);
    const auto rows = pupils("Name, Vorname, Geburtsdatum");
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows.at(0), (QVariantList{"Meier", "Jana", "2016-03-15"}));
    EXPECT_EQ(rows.at(1), (QVariantList{"Wójcik", "Łukasz", "2015-09-09"}));
    EXPECT_EQ(rows.at(2), (QVariantList{"Lange", "Zoë", "2016-06-06"}));
}

TEST_P(KlasseWorkbook, TheHiddenFirstSheetIsNotTheDefault) {
    ASSERT_EQ(book.worksheetNames(), (QStringList{"Vorlage", "Klasse 3b"}));
    // sheetAt counts from 0, but defaultWorksheetPosition counts from 1. The visible sheet Klasse
    // 3b is therefore sheetAt(1) and position 2.
    EXPECT_TRUE(book.sheetAt(0).isHidden());
    EXPECT_FALSE(book.sheetAt(1).isHidden());
    EXPECT_EQ(book.defaultWorksheetPosition(), 2);
}

TEST_P(KlasseWorkbook, FormulaResultsBooleansPostalCodesAndErrorCellsArriveAsStoredValues) {
    const sheet::Worksheet& ws = data();
    // These four checks look at the workbook as it was read, before anything is imported. If a
    // value is already lost in reading, the test stops here and does not blame the transfer.
    ASSERT_TRUE(ws.cell(3, 7).isValid()) << "formula result";
    ASSERT_TRUE(ws.cell(3, 6).isValid()) << "boolean";
    ASSERT_EQ(ws.cell(3, 4).typeId(), QMetaType::QString) << "zero-padded number as its text";
    ASSERT_FALSE(ws.errorCells().empty());

    const TableArea area = recognizeArea(ws);
    PairingState p = pairing(area);
    EXPECT_EQ(p.autoMatch(TranslationList::load(
                  testsupport::sourcePath(QStringLiteral("host/definitions/Exporttranslation.txt")))),
              7);
    const TransferResult r = transferRows(db->pupils(), &db->connection(), ws, area, {true, false}, p);
    EXPECT_FALSE(r.stopped) << r.message.toStdString();
    EXPECT_EQ(r.appended, 3);
    // The recognized area ends at row 6, so the only row left out is the empty row 4. Rows 5 and 6
    // each hold an error cell and are still appended.
    EXPECT_EQ(r.leftOut, 1);
    ASSERT_EQ(r.errorCells.size(), 2u);
    // The error cells are reported by their place in the sheet, not by pupil: G5 belongs to the
    // second pupil, because row 4 between the two is empty.
    EXPECT_EQ(sheet::cellAddress(r.errorCells[0].row, r.errorCells[0].column, false), QStringLiteral("G5"));
    EXPECT_EQ(r.errorCells[0].code, QStringLiteral("#DIV/0!"));
    EXPECT_EQ(sheet::cellAddress(r.errorCells[1].row, r.errorCells[1].column, false), QStringLiteral("H6"));
    // The summary has to name both cells in one list. Of the second code only the leading # is
    // compared.
    EXPECT_TRUE(transferSummary(r, false).contains(QStringLiteral("G5 (#DIV/0!), H6 (#")))
        << transferSummary(r, false).toStdString();

    const auto rows = pupils("Name, Vorname, PLZ, Geburtsdatum, Fahrschueler, Geschwister, Bemerkung");
    ASSERT_EQ(rows.size(), 3);
    // The sheet's columns B to H in order. The boolean in F3 is stored as 1, and the formula in G3
    // arrives as its result 2.
    EXPECT_EQ(rows.at(0), (QVariantList{"Meier", "Jana", "01067", "2016-03-15", 1, 2, "Klasse 3b"}));
    // Compares the first five columns only; the sixth is the one with the error value and must be
    // null, which is checked by itself.
    EXPECT_EQ(rows.at(1).mid(0, 5), (QVariantList{"Wójcik", "Łukasz", "01097", "2015-09-09", 0}));
    EXPECT_TRUE(rows.at(1).at(5).isNull()) << "#DIV/0! is no number of siblings";
    EXPECT_EQ(rows.at(1).at(6).toString(), QStringLiteral("Allergie"));
    EXPECT_EQ(rows.at(2).mid(0, 6), (QVariantList{"Lange", "Zoë", "01099", "2016-06-06", 1, 2}));
    EXPECT_TRUE(rows.at(2).at(6).isNull()) << "#N/A is no remark";
}

INSTANTIATE_TEST_SUITE_P(LibreOffice, KlasseWorkbook,
                         ::testing::Values("klasse-libreoffice.xlsx", "klasse-libreoffice.ods",
                                           "klasse-libreoffice.xls"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                             // A test name may hold only letters, digits and underscores, so the
                             // hyphen and the dot of the file name cannot go in. Section -1 is the
                             // part after the last dot: klasse-libreoffice.xlsx gives xlsx, which
                             // is different for each of the three files.
                             return QString::fromLatin1(param.param).section(u'.', -1).toStdString();
                         });

} // namespace
