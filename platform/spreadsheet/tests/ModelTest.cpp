#include "platform/core/Error.h"
#include "platform/spreadsheet/CellAddress.h"
#include "platform/spreadsheet/CellValue.h"
#include "platform/spreadsheet/ReaderSupport.h"
#include "platform/spreadsheet/SpreadsheetApp.h"
#include "platform/spreadsheet/Workbook.h"

#include <QDate>
#include <QDateTime>
#include <algorithm>
#include <gtest/gtest.h>
#include <iterator>

using namespace platform::sheet;

namespace {

class German : public ::testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

} // namespace

TEST(CellAddress, ColumnLettersAndNumbersAgree) {
    const std::pair<int, const char*> cases[] = {{1, "A"},     {26, "Z"},    {27, "AA"},
                                                 {52, "AZ"},   {53, "BA"},   {702, "ZZ"},
                                                 {703, "AAA"}, {704, "AAB"}, {16384, "XFD"}};
    for (const auto& [number, letters] : cases) {
        EXPECT_EQ(columnLetters(number), QString::fromLatin1(letters)) << number;
        EXPECT_EQ(columnNumber(QString::fromLatin1(letters)), number) << letters;
    }
    for (int c = 1; c <= kMaxColumns; ++c)
        ASSERT_EQ(columnNumber(columnLetters(c)), c);
    EXPECT_EQ(columnNumber(u"xfd"), 16384);
    for (const char* bad : {"", "XFE", "AAAA", "A1", "Ä"})
        EXPECT_EQ(columnNumber(QString::fromUtf8(bad)), 0) << bad;
    EXPECT_EQ(columnLetters(0), QString());
}

TEST(CellAddress, RangeAddressesInA1Style) {
    EXPECT_EQ((CellRange{3, 2, 20, 6}).address(), "$B$3:$F$20");
    EXPECT_EQ((CellRange{3, 2, 3, 2}).address(), "$B$3");
    EXPECT_EQ((CellRange{1, 1, 1048576, 16384}).address(), "$A$1:$XFD$1048576");
    EXPECT_EQ((CellRange{9, 703, 9, 704}).address(false), "AAA9:AAB9");

    int row = 0, column = 0;
    ASSERT_TRUE(parseCellAddress(u"$AAB$9", row, column));
    EXPECT_EQ(row, 9);
    EXPECT_EQ(column, 704);
    ASSERT_TRUE(parseCellAddress(u"B3", row, column));
    EXPECT_EQ(row, 3);
    EXPECT_EQ(column, 2);
    for (const char* bad : {"", "B", "3", "B0", "B1048577", "XFE1", "B3x", "B-3"})
        EXPECT_FALSE(parseCellAddress(QString::fromLatin1(bad), row, column)) << bad;
}

TEST_F(German, TypedTextBecomesNumberOnlyWhenPlain) {
    struct Case {
        const char* typed;
        QVariant expected;
    };
    const Case cases[] = {
        {"12,5", 12.5},
        {"12.5", 12.5}, // C form is a number too
        {"3", 3.0},
        {"-0,25", -0.25},
        {"+7", 7.0},
        {"0", 0.0},
        {"0,5", 0.5},
        {"1e3", 1000.0},
        {"01067", QStringLiteral("01067")}, // postal code keeps its zero
        {"0511", QStringLiteral("0511")},
        {"00", QStringLiteral("00")},
        {"1.234,5", QStringLiteral("1.234,5")}, // group separators: text, never guessed
        {"12,5 €", QStringLiteral("12,5 €")},
        {" 12", QStringLiteral(" 12")},
        {"=1+2", QStringLiteral("=1+2")}, // never a formula
        {"=SUMME(A1:A3)", QStringLiteral("=SUMME(A1:A3)")},
        {"+49 30 1234", QStringLiteral("+49 30 1234")},
        {"-", QStringLiteral("-")},
        {"@Name", QStringLiteral("@Name")},
        {"15.03.2024", QStringLiteral("15.03.2024")},
        {"Müller", QStringLiteral("Müller")},
        {"1,2,3", QStringLiteral("1,2,3")},
        {"inf", QStringLiteral("inf")},
        {"nan", QStringLiteral("nan")},
    };
    for (const Case& c : cases) {
        const QVariant got = parseTypedText(QString::fromUtf8(c.typed));
        EXPECT_EQ(got.typeId(), c.expected.typeId()) << c.typed;
        EXPECT_EQ(got, c.expected) << c.typed;
    }
    EXPECT_FALSE(parseTypedText(QString()).isValid());
}

TEST(TypedText, EnglishLocaleReadsCommaAsText) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(parseTypedText(QStringLiteral("12.5"), english), QVariant(12.5));
    EXPECT_EQ(parseTypedText(QStringLiteral("12,5"), english), QVariant(QStringLiteral("12,5")));
}

TEST_F(German, CellTextUsesTheLocale) {
    struct Case {
        QVariant value;
        const char* text;
    };
    const Case cases[] = {
        {12.5, "12,5"},
        {3.0, "3"},
        {-0.25, "-0,25"},
        {1234567.0, "1234567"},
        {0.1 + 0.2, "0,3"},
        {QDate(2024, 3, 15), "15.03.2024"},
        {QDateTime(QDate(2016, 1, 2), QTime(8, 30)), "02.01.2016 08:30"},
        {QDateTime(QDate(2016, 1, 2), QTime(0, 0)), "02.01.2016"},
        {QTime(13, 45, 10), "13:45:10"},
        {true, "WAHR"},
        {false, "FALSCH"},
        {QStringLiteral("Text"), "Text"},
        {QVariant(), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cellText(c.value), QString::fromUtf8(c.text)) << c.text;
    EXPECT_EQ(cellText(12.5, QLocale::c()), "12.5");
}

// Dates are written from the short format taken apart once per locale; every locale and year
// must give what QLocale gives for that format, including the ones left to QLocale (years
// outside 1000-9999, formats with names or other digits).
TEST(CellText, DatesAreWhatQLocaleWritesInEveryLocale) {
    const QLocale locales[] = {QLocale(QLocale::German, QLocale::Germany),
                               QLocale(QLocale::German, QLocale::Switzerland),
                               QLocale(QLocale::English, QLocale::UnitedStates),
                               QLocale(QLocale::English, QLocale::UnitedKingdom),
                               QLocale(QLocale::French, QLocale::France),
                               QLocale(QLocale::Dutch, QLocale::Netherlands),
                               QLocale(QLocale::Polish, QLocale::Poland),
                               QLocale(QLocale::Japanese, QLocale::Japan),
                               QLocale(QLocale::Arabic, QLocale::Egypt),
                               QLocale(QLocale::Persian, QLocale::Iran),
                               QLocale::c()};
    const QDate dates[] = {QDate(2024, 3, 5), QDate(2015, 12, 31), QDate(1999, 1, 1),
                           QDate(1000, 1, 1), QDate(9999, 12, 31), QDate(999, 7, 4),
                           QDate(12, 2, 3),   QDate(-44, 3, 15),   QDate(2000, 2, 29)};
    for (int round = 0; round < 2; ++round) { // the second round finds the layouts made before
        for (const QLocale& locale : locales) {
            QString format = locale.dateFormat(QLocale::ShortFormat);
            if (!format.contains(QStringLiteral("yyyy")))
                format.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
            for (const QDate& date : dates)
                EXPECT_EQ(cellText(date, locale), locale.toString(date, format))
                    << locale.name().toStdString() << " " << date.toString(Qt::ISODate).toStdString();
            EXPECT_EQ(cellText(QDate(), locale), QString()) << locale.name().toStdString();
        }
    }
    EXPECT_EQ(cellText(QDate(2024, 3, 5), QLocale(QLocale::German, QLocale::Germany)), "05.03.2024");
    EXPECT_EQ(cellText(QDate(2024, 3, 5), QLocale(QLocale::English, QLocale::UnitedStates)), "3/5/2024");
}

// Lookups go straight to the place a dense table would have; rows and cells with gaps, set out
// of order, must still be found, and a blank cell is one without a value or with blanks only.
TEST(Worksheet, CellsOfGappedTablesAreFoundAndBlanksAreTold) {
    Workbook book = Workbook::create();
    Worksheet& sheet = book.worksheet(1);
    const int rows[] = {3, 4, 5, 9, 10, 200, 7};
    const int columns[] = {2, 3, 4, 8, 30, 1};
    for (int r : rows)
        for (int c : columns)
            if ((r + c) % 5 != 0)
                sheet.setCell(r, c, double(r * 100 + c));
    for (int r = 1; r <= 205; ++r)
        for (int c = 1; c <= 32; ++c) {
            const bool set = std::find(std::begin(rows), std::end(rows), r) != std::end(rows) &&
                             std::find(std::begin(columns), std::end(columns), c) != std::end(columns) &&
                             (r + c) % 5 != 0;
            EXPECT_EQ(sheet.cell(r, c), set ? QVariant(double(r * 100 + c)) : QVariant()) << r << "," << c;
            EXPECT_EQ(sheet.isBlank(r, c), !set) << r << "," << c;
        }
    sheet.setCell(4, 5, QStringLiteral(" \t\u00a0 "));
    sheet.setCell(4, 6, QStringLiteral(" x "));
    sheet.setCell(4, 7, false);
    sheet.setCell(4, 9, 0.0);
    EXPECT_TRUE(sheet.isBlank(4, 5)) << "blanks only";
    EXPECT_FALSE(sheet.isBlank(4, 6));
    EXPECT_FALSE(sheet.isBlank(4, 7)) << "a value that is no text is never blank";
    EXPECT_FALSE(sheet.isBlank(4, 9));
    EXPECT_TRUE(sheet.isBlank(0, 0));
    EXPECT_TRUE(sheet.isBlank(1'000'000, 5));
}

TEST_F(German, NewWorkbookHasTabelle1AndCellsKeepTheirTypes) {
    Workbook book = Workbook::create();
    ASSERT_EQ(book.worksheetCount(), 1);
    Worksheet& sheet = book.worksheet(1);
    EXPECT_EQ(sheet.name(), "Tabelle1");
    EXPECT_TRUE(sheet.isEmpty());
    EXPECT_EQ(sheet.usedRange().address(), "$A$1");

    sheet.setCellText(3, 2, QStringLiteral("Name"));
    sheet.setCellText(4, 2, QStringLiteral("12,5"));
    sheet.setCellText(20, 6, QStringLiteral("=HYPERLINK(\"x\")"));
    sheet.setCell(5, 3, QDate(2024, 3, 15));
    sheet.setCell(6, 3, true);
    EXPECT_EQ(sheet.cell(3, 2), QVariant(QStringLiteral("Name")));
    EXPECT_EQ(sheet.cell(4, 2), QVariant(12.5));
    EXPECT_EQ(sheet.cell(20, 6).typeId(), QMetaType::QString);
    EXPECT_EQ(sheet.cell(5, 3), QVariant(QDate(2024, 3, 15)));
    EXPECT_EQ(sheet.cell(6, 3), QVariant(true));
    EXPECT_FALSE(sheet.cell(1, 1).isValid());
    EXPECT_FALSE(sheet.cell(0, 0).isValid());
    EXPECT_EQ(sheet.usedRange(), (CellRange{3, 2, 20, 6}));
    EXPECT_EQ(sheet.usedRange().address(), "$B$3:$F$20");
    EXPECT_EQ(sheet.cellCount(), 5);

    // Overwriting and emptying cells shrinks the used range again.
    sheet.setCellText(4, 2, QStringLiteral("neu"));
    EXPECT_EQ(sheet.cell(4, 2), QVariant(QStringLiteral("neu")));
    sheet.setCellText(20, 6, QString());
    sheet.setCell(5, 3, QVariant());
    sheet.setCell(6, 3, QVariant());
    EXPECT_EQ(sheet.usedRange().address(), "$B$3:$B$4");
    EXPECT_EQ(sheet.cellCount(), 2);
}

TEST_F(German, CellsSetOutOfOrderAreKeptSorted) {
    Workbook book = Workbook::create();
    Worksheet& sheet = book.worksheet(1);
    // Column by column, bottom to top: the order a records-in-columns caller writes.
    for (int c = 5; c >= 1; --c)
        for (int r = 100; r >= 1; --r)
            sheet.setCell(r, c, double(r * 10 + c));
    std::vector<std::pair<int, int>> seen;
    sheet.forEachCell([&](int r, int c, const QVariant& v) {
        EXPECT_EQ(v.toDouble(), double(r * 10 + c));
        seen.emplace_back(r, c);
    });
    ASSERT_EQ(seen.size(), 500u);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(sheet.usedRange().address(), "$A$1:$E$100");
}

TEST_F(German, TextFormatKeepsEveryValueText) {
    Workbook book = Workbook::create();
    Worksheet& sheet = book.worksheet(1);
    sheet.setTextFormat(true);
    sheet.setCellText(1, 1, QStringLiteral("12,5"));
    sheet.setCellText(1, 2, QStringLiteral("01067"));
    sheet.setCell(1, 3, 3.0);
    sheet.setCell(1, 4, QDate(2024, 3, 15));
    EXPECT_EQ(sheet.cell(1, 1), QVariant(QStringLiteral("12,5")));
    EXPECT_EQ(sheet.cell(1, 2), QVariant(QStringLiteral("01067")));
    EXPECT_EQ(sheet.cell(1, 3), QVariant(QStringLiteral("3")));
    EXPECT_EQ(sheet.cell(1, 4), QVariant(QStringLiteral("15.03.2024")));
}

TEST(Worksheet, RefusesCellsOutsideTheGridAndOverlongTexts) {
    Workbook book = Workbook::create();
    Worksheet& sheet = book.worksheet(1);
    EXPECT_THROW(sheet.setCellText(0, 1, QStringLiteral("x")), platform::Error);
    EXPECT_THROW(sheet.setCellText(1, kMaxColumns + 1, QStringLiteral("x")), platform::Error);
    EXPECT_THROW(sheet.setCellText(kMaxRows + 1, 1, QStringLiteral("x")), platform::Error);
    sheet.setCellText(kMaxRows, kMaxColumns, QStringLiteral("Ecke"));
    EXPECT_EQ(sheet.usedRange().address(), "$XFD$1048576");

    sheet.setCellText(1, 1, QString(32767, u'x'));
    try {
        sheet.setCellText(1, 2, QString(32768, u'x'));
        FAIL() << "no error";
    } catch (const platform::Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("32.767"))) << e.message().toStdString();
    }
    EXPECT_FALSE(sheet.cell(1, 2).isValid());
}

TEST(Workbook, SheetNamesFollowTheSpreadsheetRules) {
    Workbook book = Workbook::create();
    book.addWorksheet(QStringLiteral("Schüler Liste"));
    book.addSheet(QStringLiteral("Diagramm"), SheetKind::ChartSheet);
    book.addWorksheet(QStringLiteral("Noten 2024"));
    const char* bad[] = {"",    "a:b",      "a/b",           "a\\b",
                         "a?b", "a*b",      "[x]",           "'x",
                         "x'",  "tabelle1", "SCHÜLER LISTE", "1234567890123456789012345678901x"};
    for (const char* name : bad)
        EXPECT_THROW(book.addWorksheet(QString::fromUtf8(name)), platform::Error) << name;
    book.addWorksheet(QString(31, u'y'));

    // Worksheets are counted and found without the chart sheet between them.
    EXPECT_EQ(book.sheetCount(), 5);
    EXPECT_EQ(book.worksheetCount(), 4);
    EXPECT_EQ(book.worksheetNames(), QStringList({QStringLiteral("Tabelle1"), QStringLiteral("Schüler Liste"),
                                                  QStringLiteral("Noten 2024"), QString(31, u'y')}));
    EXPECT_EQ(book.worksheet(3).name(), "Noten 2024");
    EXPECT_EQ(book.worksheet(QStringLiteral("noten 2024")).name(), "Noten 2024");
    EXPECT_THROW(book.worksheet(QStringLiteral("Diagramm")), platform::Error);
    EXPECT_THROW(book.worksheet(QStringLiteral("fehlt")), platform::Error);
    EXPECT_THROW(book.worksheet(0), platform::Error);
    EXPECT_THROW(book.worksheet(5), platform::Error);

    book.renameSheet(book.worksheet(1), QStringLiteral("TABELLE1")); // its own name in other case
    EXPECT_THROW(book.renameSheet(book.worksheet(1), QStringLiteral("Noten 2024")), platform::Error);
}

TEST(SpreadsheetApp, HoldsWorkbooksAndTheActiveOne) {
    SpreadsheetApp app;
    app.setVisible(false);
    EXPECT_THROW(app.activeWorkbook(), platform::Error);
    Workbook& first = app.addWorkbook();
    Workbook& second = app.addWorkbook();
    EXPECT_EQ(&app.activeWorkbook(), &second);
    EXPECT_EQ(first.worksheet(1).name(), "Tabelle1");
    EXPECT_THROW(app.openWorkbook(QStringLiteral("/nonexistent/x.xlsx")), platform::Error);
    EXPECT_EQ(app.workbookCount(), 2);
    app.closeWorkbook(second);
    EXPECT_EQ(&app.activeWorkbook(), &first);
    app.quit();
    EXPECT_EQ(app.workbookCount(), 0);
}

TEST(Workbook, DefaultWorksheetIsTheActiveVisibleOneElseTheFirstVisible) {
    auto book = platform::sheet::Workbook();
    EXPECT_EQ(book.defaultWorksheetPosition(), 0);
    book.addWorksheet("Versteckt").setHidden(true);
    book.addSheet("Diagramm", platform::sheet::SheetKind::ChartSheet);
    book.addWorksheet("Klasse");
    book.addWorksheet("Noten");
    EXPECT_EQ(book.defaultWorksheetPosition(), 2); // active sheet 0 is hidden
    book.setActiveSheetIndex(3);
    EXPECT_EQ(book.defaultWorksheetPosition(), 3);
    book.setActiveSheetIndex(1); // a chart sheet is never offered
    EXPECT_EQ(book.defaultWorksheetPosition(), 2);
    book.sheetAt(2).setHidden(true);
    book.sheetAt(3).setHidden(true);
    EXPECT_EQ(book.defaultWorksheetPosition(), 1); // all hidden: the first one still
}

TEST(NumberFormats, ZeroPaddingAndDurationsAreRecognised) {
    using platform::sheet::DateKind;
    using platform::sheet::dateKindOfFormat;
    EXPECT_EQ(platform::sheet::zeroPaddedWidth("00000"), 5);
    EXPECT_EQ(platform::sheet::zeroPaddedWidth("0000;-0000"), 4);
    for (const char* other : {"0", "0.00", "#,##0", "General", "00000\" Stk\"", ""})
        EXPECT_EQ(platform::sheet::zeroPaddedWidth(other), 0) << other;
    EXPECT_EQ(dateKindOfFormat(-1, "[hh]:mm:ss"), DateKind::Duration);
    EXPECT_EQ(dateKindOfFormat(-1, "[h]:mm"), DateKind::Duration);
    EXPECT_EQ(dateKindOfFormat(46, ""), DateKind::Duration);
    EXPECT_EQ(dateKindOfFormat(-1, "hh:mm:ss"), DateKind::Time);
    EXPECT_EQ(dateKindOfFormat(-1, "dd.mm.yyyy [hh]:mm"), DateKind::DateTime);
    // 255:10:10 as a spreadsheet stores it: days with the time as a fraction.
    const double days = (255 * 3600 + 10 * 60 + 10) / 86400.0;
    EXPECT_EQ(platform::sheet::durationText(days, "[hh]:mm:ss"), "255:10:10");
    EXPECT_EQ(platform::sheet::durationText(days, "[h]:mm"), "255:10");
    EXPECT_EQ(platform::sheet::durationText(-days, "[h]:mm:ss"), "-255:10:10");
    EXPECT_EQ(platform::sheet::dateFromSerial(days, DateKind::Duration, false).toString(), "255:10:10");
}
