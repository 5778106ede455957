// The .xls reader: a workbook LibreOffice wrote, workbooks of every record kind written by the
// tests' own writer, damaged and hostile files, and the older Excel versions that go to
// LibreOffice.
#include "SheetTestSupport.h"
#include "XlsTestWriter.h"
#include "ZipTestSupport.h"

#include "platform/core/Error.h"
#include "platform/core/SafeFileWriter.h"
#include "platform/spreadsheet/FormatReaders.h"
#include "platform/spreadsheet/Workbook.h"
#include "testsupport/TestSupport.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QStandardPaths>
#include <QTime>
#include <gtest/gtest.h>

using namespace platform::sheet;
using namespace sheettest;
using namespace xlstest;

namespace {

// Replaces PATH for one test, so that a LibreOffice on this machine is not used and a stand-in
// can be put in its place.
class PathOverride {
public:
    // The old value is taken in the initializer list, before the body overwrites PATH; read any
    // later, it would be the test's own folder that the destructor puts back.
    explicit PathOverride(const QString& path) : m_old(qgetenv("PATH")) {
        qputenv("PATH", QFile::encodeName(path));
    }
    // A destructor also runs when a failed ASSERT returns early from the test or Workbook::open
    // throws, so the changed PATH does not leak into the tests that follow in the same process.
    ~PathOverride() { qputenv("PATH", m_old); }

private:
    QByteArray m_old;
};

// Record types the tests write.
enum : quint16 {
    kFormula = 0x0006,
    kDateMode = 0x0022,
    kFilePass = 0x002F,
    kWindow1 = 0x003D,
    kCodePage = 0x0042,
    kWsBool = 0x0081,
    // One record for a run of neighbouring cells in a row: the row and first column, then an XF
    // index and an RK number for each cell, then the last column.
    kMulRk = 0x00BD,
    kMulBlank = 0x00BE,
    kXf = 0x00E0,
    kSst = 0x00FC,
    // Holds no text itself, only a zero-based index into the texts of the kSst record.
    kLabelSst = 0x00FD,
    kBlank = 0x0201,
    kNumber = 0x0203,
    kLabel = 0x0204,
    kBoolErr = 0x0205,
    // Carries the text result of the formula before it, which has no room for text in its own
    // 8-byte result field.
    kString = 0x0207,
    kRk = 0x027E,
    kFormat = 0x041E,
    // May stand between a formula and its kString record, so a reader cannot expect the text to
    // follow the formula directly.
    kSharedFormula = 0x04BC,
};

// Number formats and XF records: XF 0 general, 1 "00000", 2 "[hh]:mm:ss", 3 "DD.MM.YYYY", 4 time
// of day (built-in 20).
Biff formats(bool biff8 = true) {
    // Cells name an XF by its position in the stream, not by an id, so the order of the XF records
    // here is what the numbers passed to cell() rely on. The format ids 164 to 166 link each XF to
    // the FORMAT record of the same id.
    Biff g;
    // BIFF8 stores a format code as a Unicode string with its own header, the older versions as
    // one length byte followed by one byte a character.
    const auto code = [&](const QString& text) {
        return biff8 ? unicodeString(text) : QByteArray(1, char(text.size())) + text.toLatin1();
    };
    g.record(kFormat, u16(164) + code(QStringLiteral("00000")));
    g.record(kFormat, u16(165) + code(QStringLiteral("[hh]:mm:ss")));
    g.record(kFormat, u16(166) + code(QStringLiteral("DD.MM.YYYY")));
    // The position in this list is the XF index: 165 stands third, so XF 2 shows elapsed hours. 0
    // and 20 are built-in formats and need no FORMAT record. The zero bytes fill the record up to
    // its fixed size, which is 4 bytes shorter before BIFF8.
    for (int id : {0, 164, 165, 166, 20})
        g.record(kXf, u16(0) + u16(id) + QByteArray(biff8 ? 16 : 12, '\0'));
    return g;
}

// The two lowest bits tell how to read the other 30: bit 1 set means a whole number, bit 0 set
// means the value is divided by 100. So (1250 << 2) | 3 is 12.5, and with both bits clear the
// value is the top of a double.
QByteArray rk(quint32 value) {
    return u32(value);
}
// The formula is the same for each cell and would compute to 1, while the tests store other
// results in front of it, such as 3 or a text. A reader that calculated instead of taking the
// stored result would therefore fail them.
QByteArray formulaTail() {
    return u16(0) + u32(0) + u16(3) + QByteArray("\x1e\x01\x00", 3); // flags, chn, =1
}
// A formula's cached result that is no number: 0 text (in a STRING record), 1 boolean, 2 error,
// 3 empty text.
QByteArray specialResult(int kind, int value = 0) {
    // Fills the same 8 bytes that a numeric result takes as a double. The 0xFFFF in the last two
    // bytes marks it as no number; byte 0 then gives the kind and byte 2 the boolean or error
    // code.
    return QByteArray(1, char(kind)) + QByteArray(1, '\0') + QByteArray(1, char(value)) +
           QByteArray(3, '\0') + u16(0xFFFF);
}

// Excel 97 and later name the stream "Workbook", Excel 5/95 name it "Book", so tests of the older
// version must pass the name as well as the older record layout.
QByteArray xls(const QByteArray& workbookStreamBytes,
               const QString& streamName = QStringLiteral("Workbook")) {
    // The small stream comes first so that the workbook is not the first entry of the container
    // and the reader has to find it by its name.
    return compoundFile({{QStringLiteral("\x05SummaryInformation"), QByteArray(200, 'S')},
                         {streamName, workbookStreamBytes}})
        .bytes;
}

// A test that needs more in the globals should start from formats() and add to it, since globals
// without the XF records leave the XF indexes in the cells pointing at nothing.
QByteArray oneSheet(const Biff& cells, const Biff& globals = formats()) {
    return xls(workbookStream(globals, {{QStringLiteral("Blatt"), cells}}));
}

// Only platform::Error is caught; any other exception leaves the function and fails the test. The
// text for success contains none of the message fragments the tests look for, so a file that opens
// by mistake fails their contains() checks too.
QString errorOf(const QString& path, const ReadLimits& limits = {}) {
    try {
        Workbook::open(path, limits);
    } catch (const platform::Error& e) {
        return e.message();
    }
    return QStringLiteral("(no error)");
}

// GoogleTest builds a new fixture object for each test, so each one has a folder of its own and
// the same file name can be used in several tests.
class XlsReader : public ::testing::Test {
protected:
    // Returns the full path so that the call can stand directly inside Workbook::open or errorOf.
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = dir.file(name);
        platform::writeFileSafely(path, bytes);
        return path;
    }
    testsupport::TempDir dir;
};

TEST_F(XlsReader, LibreOfficeWorkbookGivesFormulaResultsBooleansFormatsAndSheetStates) {
    const Workbook book = Workbook::open(fixture(QStringLiteral("libreoffice-values.xls")));
    ASSERT_EQ(book.sheetCount(), 3);
    EXPECT_TRUE(book.sheetAt(0).isHidden());
    EXPECT_FALSE(book.sheetAt(1).isHidden());
    // The active tab is the third sheet.
    EXPECT_EQ(book.activeSheetIndex(), 2);
    // The sheet index counts from 0 and the worksheet position from 1, so the active sheet at
    // index 2 is position 3. The hidden first sheet is counted as well.
    EXPECT_EQ(book.defaultWorksheetPosition(), 3);

    const Worksheet& values = book.worksheet(QStringLiteral("Werte"));
    // An empty value means that the cell must not exist at all: errors go to errorCells() and an
    // empty text result leaves no cell. Only the label in column 1 is expected for those rows.
    const std::pair<const char*, QVariant> rows[] = {
        {"Summe", 2.0},
        {"Verkettet", QStringLiteral("xy")},
        {"Division", {}}, // #DIV/0!
        {"Fehlt", {}},    // #N/A
        {"Wahr", true},
        {"Falsch", false},
        {"Vergleich", true},
        {"PLZ", QStringLiteral("01067")},
        {"Datum", QDate(2024, 3, 15)},
        {"Dauer", QStringLiteral("255:10:10")},
        {"Zahl", 12.5},
        {"Name", QStringLiteral("Łukasz Wójcik")},
        {"Leer", {}}, // =""
        {"Zeitpunkt", QDateTime(QDate(2016, 1, 2), QTime(8, 30))},
    };
    Cells expected;
    int r = 0;
    for (const auto& [label, value] : rows) {
        // The row is advanced here and used again for the value two lines below, so a label
        // without a value still takes up its row.
        expected[{++r, 1}] = QString::fromUtf8(label);
        if (value.isValid())
            expected[{r, 2}] = value;
    }
    expectSameCells(expected, cellsOf(values), QStringLiteral("Werte"));
    // Errors are listed apart from the cells, in reading order. "Fehlt" is the fourth label, hence
    // row 4 for the second error.
    ASSERT_EQ(values.errorCells().size(), 2u);
    EXPECT_EQ(values.errorCells()[0].code, "#DIV/0!");
    EXPECT_EQ(values.errorCells()[1].code, "#N/A");
    EXPECT_EQ(values.errorCells()[1].row, 4);

    // The doubled numbers come from one formula filled down; row 6 stays empty.
    const Worksheet& table = book.worksheet(QStringLiteral("Tabelle"));
    EXPECT_EQ(table.cell(1, 2), QVariant(QStringLiteral("Doppelt")));
    EXPECT_FALSE(table.cell(6, 1).isValid());
    EXPECT_EQ(table.cell(5, 2), QVariant(8.0));
    EXPECT_EQ(table.cell(41, 1), QVariant(40.0));
    EXPECT_EQ(table.cell(41, 2), QVariant(80.0));
    // Two headings in row 1, then rows 2 to 41 without the empty row 6, which makes 39 rows of two
    // cells: 80 in all.
    EXPECT_EQ(table.cellCount(), 2 + 39 * 2);
}

TEST_F(XlsReader, AWorkbookWithAChartSheetIsReadWithoutLibreOffice) {
    testsupport::TempDir bin;
    // PATH names an empty folder, so no soffice can be found through it and the values below can
    // come only from the reader itself.
    PathOverride path(bin.path());
    const Workbook book = Workbook::open(fixture(QStringLiteral("libreoffice-chart.xls")));
    EXPECT_EQ(book.worksheet(1).name(), QStringLiteral("Schüler Liste"));
    EXPECT_EQ(book.worksheet(1).cell(2, 4), QVariant(12.5));
    EXPECT_EQ(book.worksheet(1).cell(2, 5), QVariant(true));
    EXPECT_EQ(book.worksheet(QStringLiteral("Daten")).cell(5, 2), QVariant(25.0));
}

TEST_F(XlsReader, EveryCellRecordGivesItsValue) {
    // A text in the shared-string table that changes from one byte a character to two at the
    // CONTINUE record: the second part carries its own flag byte.
    const QString split = QString(8200, u'a') + QStringLiteral("ŁŁ");
    Biff globals = formats();
    // Switches the whole workbook to the 1904 date system, in which day 0 is a real date. This is
    // why the date cell below stores 0 and is expected as 1 January 1904.
    globals.record(kDateMode, u16(1));
    // The second count is the number of distinct texts that follow: index 0 is "Müller", index 1
    // the long one. The last argument puts the break after the 8200 letters a, exactly where the
    // characters stop fitting into one byte.
    globals.recordWithText(kSst, u32(3) + u32(2) + unicodeString(QStringLiteral("Müller")), split, 8200);
    // cell() takes row and column from 0 and an optional XF index, while the sheet counts both
    // from 1: cell(3, 1, 3) is expected at row 4, column 2, formatted as a date.
    Biff cells;
    // For the multiple records, left(4) keeps only row and first column of cell(), because the XF
    // indexes follow per cell. The text formula at (5, 1) has a shared-formula record before its
    // text, which the reader must step over without losing the pending cell. The chart substream
    // ends with its own end record, after which the sheet goes on; its number 99 must not show up
    // as a cell.
    cells.record(kLabelSst, cell(0, 0) + u32(0))
        .record(kLabelSst, cell(0, 1) + u32(1))
        .record(kRk, cell(1, 0) + rk((1067u << 2) | 2))    // whole number
        .record(kRk, cell(1, 1) + rk((1250u << 2) | 3))    // whole number / 100
        .record(kRk, cell(1, 2, 1) + rk((1067u << 2) | 2)) // "00000"
        .record(kRk, cell(1, 3) + rk(0x3FF80000))          // 1.5 as the top of a double
        .record(kMulRk, cell(2, 0, 2).left(4) + u16(2) + rk((11u << 2) | 2) + u16(0) + rk((7u << 2) | 2) +
                            u16(0) + rk((2u << 2) | 2) + u16(2))
        .record(kNumber, cell(3, 0) + f64(-0.25))
        .record(kNumber, cell(3, 1, 3) + f64(0)) // 1904: day 0 is 1 January 1904
        .record(kNumber, cell(3, 2, 4) + f64(0.5))
        .record(kNumber, cell(3, 3, 1) + f64(-42))
        .record(kLabel, cell(4, 0) + unicodeString(QStringLiteral("Łódź")))
        .record(kBoolErr, cell(4, 1) + QByteArray("\x01\x00", 2))
        .record(kBoolErr, cell(4, 2) + QByteArray("\x00\x00", 2))
        .record(kBoolErr, cell(4, 3) + QByteArray("\x07\x01", 2))
        .record(kBlank, cell(4, 4))
        .record(kMulBlank, cell(4, 5).left(4) + u16(0) + u16(0) + u16(6))
        .record(kFormula, cell(5, 0) + f64(3) + formulaTail())
        .record(kFormula, cell(5, 1) + specialResult(0) + formulaTail())
        .record(kSharedFormula, QByteArray(10, '\0'))
        .record(kString, unicodeString(QStringLiteral("geteilt")))
        .record(kFormula, cell(5, 2) + specialResult(1, 1) + formulaTail())
        .record(kFormula, cell(5, 3) + specialResult(2, 0x2A) + formulaTail())
        .record(kFormula, cell(5, 4) + specialResult(3) + formulaTail())
        .record(kFormula, cell(5, 5, 2) + f64(10.632060185185185) + formulaTail())
        // A chart inside the sheet is a substream of its own; its records are no cells.
        .append(bof(0x0020))
        .record(kNumber, cell(9, 9) + f64(99))
        .record(0x000A, {});
    const Workbook book = Workbook::open(write(QStringLiteral("alle.xls"), oneSheet(cells, globals)));
    const Worksheet& sheet = book.worksheet(1);
    // Blank cells, the two errors, the empty formula text and the number in the chart are left out
    // on purpose, as expectSameCells also reports cells that are not listed. A padded negative
    // number keeps its sign before the digits. The last duration is 10.632060185185185 days times
    // 24, which is 255 hours, 10 minutes and 10 seconds.
    const Cells expected = {
        {{1, 1}, QStringLiteral("Müller")},
        {{1, 2}, split},
        {{2, 1}, 1067.0},
        {{2, 2}, 12.5},
        {{2, 3}, QStringLiteral("01067")},
        {{2, 4}, 1.5},
        {{3, 1}, QStringLiteral("264:00:00")}, // 11 days as elapsed hours
        {{3, 2}, 7.0},
        {{3, 3}, 2.0},
        {{4, 1}, -0.25},
        {{4, 2}, QDate(1904, 1, 1)},
        {{4, 3}, QTime(12, 0)},
        {{4, 4}, QStringLiteral("-00042")},
        {{5, 1}, QStringLiteral("Łódź")},
        {{5, 2}, true},
        {{5, 3}, false},
        {{6, 1}, 3.0},
        {{6, 2}, QStringLiteral("geteilt")},
        {{6, 3}, true},
        {{6, 6}, QStringLiteral("255:10:10")},
    };
    expectSameCells(expected, cellsOf(sheet), QStringLiteral("alle.xls"));
    // One error comes from a BOOLERR record and one from a formula result. Both must arrive
    // through the same list, with code 0x07 as #DIV/0! and 0x2A as #N/A.
    ASSERT_EQ(sheet.errorCells().size(), 2u);
    EXPECT_EQ(sheet.errorCells()[0].code, "#DIV/0!");
    EXPECT_EQ(sheet.errorCells()[0].column, 4);
    EXPECT_EQ(sheet.errorCells()[1].code, "#N/A");
}

TEST_F(XlsReader, SheetKindsHiddenStatesAndTheActiveTab) {
    Biff globals = formats();
    // The index of the active tab stands after the first 10 bytes of the record. It counts sheets
    // of all kinds from 0, so 3 is the dialog sheet.
    globals.record(kWindow1, QByteArray(10, '\0') + u16(3) + QByteArray(6, '\0'));
    Biff dialog;
    // The sheet list gives a dialog sheet the same type as a worksheet. Only this flag inside the
    // sheet's own records tells them apart, so the reader has to look into the sheet to know its
    // kind.
    dialog.record(kWsBool, u16(0x0010));
    Biff one;
    one.record(kNumber, cell(0, 0) + f64(1));
    // The third value is the sheet type from the sheet list (0 worksheet, 1 macro, 2 chart), the
    // fourth the state (0 visible, 1 hidden, 2 hidden so that Excel's own menu does not offer it).
    const QByteArray stream = workbookStream(globals, {
                                                          {QStringLiteral("Sichtbar"), one},
                                                          {QStringLiteral("Diagramm"), {}, 2},
                                                          {QStringLiteral("Makro"), {}, 1},
                                                          {QStringLiteral("Dialog"), dialog},
                                                          {QStringLiteral("Versteckt"), one, 0, 1},
                                                          {QStringLiteral("Ganz versteckt"), one, 0, 2},
                                                      });
    const Workbook book = Workbook::open(write(QStringLiteral("blaetter.xls"), xls(stream)));
    ASSERT_EQ(book.sheetCount(), 6);
    const SheetKind kinds[] = {SheetKind::Worksheet,  SheetKind::ChartSheet, SheetKind::OtherSheet,
                               SheetKind::OtherSheet, SheetKind::Worksheet,  SheetKind::Worksheet};
    const bool hidden[] = {false, false, false, false, true, true};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(book.sheetAt(i).kind(), kinds[i]) << i;
        EXPECT_EQ(book.sheetAt(i).isHidden(), hidden[i]) << i;
    }
    EXPECT_EQ(book.worksheetNames(), QStringList({QStringLiteral("Sichtbar"), QStringLiteral("Versteckt"),
                                                  QStringLiteral("Ganz versteckt")}));
    EXPECT_EQ(book.activeSheetIndex(), 3);
    // worksheet() counts worksheets only, so position 3 is the sixth sheet, "Ganz versteckt", and
    // not the macro sheet that stands third in the file.
    EXPECT_EQ(book.worksheet(3).cell(1, 1), QVariant(1.0));
}

TEST_F(XlsReader, AnExcel95BookStreamIsRead) {
    Biff globals;
    // The code page must be known before the first text is decoded, so its record comes ahead of
    // the formats and the sheet names.
    globals.record(kCodePage, u16(1252)).append(formats(false));
    Biff cells;
    // BIFF5 texts have a 16-bit length and then plain bytes, without the flag byte of BIFF8. In
    // code page 1252 the byte FC is ü and DF is ß.
    cells.record(kLabel, cell(0, 0) + u16(6) + QByteArray("M\xFCller", 6))
        .record(kNumber, cell(0, 1, 1) + f64(1067))
        .record(kFormula, cell(0, 2) + specialResult(0) + formulaTail())
        .record(kString, u16(4) + QByteArray("Wei\xDF", 4));
    const QByteArray stream = workbookStream(globals, {{QStringLiteral("Sch\u00fcler"), cells}}, 0x0500);
    const Workbook book =
        Workbook::open(write(QStringLiteral("excel95.xls"), xls(stream, QStringLiteral("Book"))));
    const Cells expected = {
        {{1, 1}, QStringLiteral("Müller")},
        {{1, 2}, QStringLiteral("01067")},
        {{1, 3}, QStringLiteral("Weiß")},
    };
    EXPECT_EQ(book.worksheetNames(), QStringList({QStringLiteral("Schüler")}));
    expectSameCells(expected, cellsOf(book.worksheet(1)), QStringLiteral("excel95.xls"));
}

TEST_F(XlsReader, DamagedAndHostileFilesGiveAClearMessageAndNeverGoToLibreOffice) {
    Biff few;
    few.record(kNumber, cell(0, 0) + f64(1)).record(kLabel, cell(0, 1) + unicodeString(QStringLiteral("x")));
    // Enough records that the workbook stream lies in sectors of its own, not in the mini stream.
    Biff many;
    // Each record takes 18 bytes with its header, so 600 of them make 10,800 bytes, well over the
    // 4,096 below which a stream goes into the mini stream.
    for (int r = 0; r < 600; ++r)
        many.record(kNumber, cell(r, 0) + f64(r));
    const QByteArray manyStream = workbookStream(formats(), {{QStringLiteral("Blatt"), many}});
    Biff more;
    // About 144,000 bytes or 280 sectors. The extension-list case claims 260 allocation sectors,
    // and the file must have more sectors than that, or the count alone would already be
    // impossible and the cycle would not be reached.
    for (int r = 0; r < 8000; ++r)
        more.record(kNumber, cell(r, 0) + f64(r));
    const QByteArray largeStream = workbookStream(formats(), {{QStringLiteral("Blatt"), more}});
    // Entry 1 is a small stream in the mini stream, entry 2 the workbook.
    const auto container = [&](const QByteArray& stream) {
        return compoundFile({{QStringLiteral("\x05SummaryInformation"), QByteArray(200, 'S')},
                             {QStringLiteral("Workbook"), stream}});
    };
    // Builds a new container for each case, so patches never add up. The patch receives the layout
    // with its sector numbers and can find the bytes to change without fixed offsets.
    const auto patched = [&](const QByteArray& stream, const std::function<void(CompoundLayout&)>& patch) {
        CompoundLayout layout = container(stream);
        patch(layout);
        return layout.bytes;
    };

    // 40,000 characters are more than the 32,767 a cell can hold. The message is expected to name
    // that limit, unlike the cases that are reported as damage.
    Biff longString;
    longString.record(kFormula, cell(0, 0) + specialResult(0) + formulaTail())
        .recordWithText(kString, {}, QString(40000, u'z'));
    Biff formulaAtTheEnd;
    formulaAtTheEnd.record(kFormula, cell(0, 0) + specialResult(0) + formulaTail());
    // The stream ends with the formula and the 4-byte end record of the sheet. Cutting those 4
    // bytes leaves a formula that still waits for its text when the data runs out; another case
    // adds a text record that itself stops halfway.
    const QByteArray cutPair = workbookStream(formats(), {{QStringLiteral("Blatt"), formulaAtTheEnd}});
    Biff shortFormula;
    // Row, column and XF are there, but the result stops after 4 of its 8 bytes.
    shortFormula.record(kFormula, cell(0, 0) + QByteArray(4, '\0'));
    Biff farColumn;
    // An .xls sheet has 256 columns, so the zero-based index 300 lies outside the grid although
    // the record itself is well formed.
    farColumn.record(kNumber, cell(0, 300) + f64(1));
    Biff badIndex;
    badIndex.record(kLabelSst, cell(0, 0) + u32(7));
    Biff hugeCount = formats();
    // Both counts claim over four billion texts while the data holds one. The number of texts has
    // to follow from the data, and the cell that asks for index 7 must then be refused.
    hugeCount.record(kSst, u32(0xFFFFFFFF) + u32(0xFFFFFFFF) + unicodeString(QStringLiteral("eins")));
    Biff password;
    password.record(kFilePass, u16(1) + QByteArray(52, '\x11'));

    // The message is only a part of the expected text, so the wording around it can change without
    // touching the table.
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* message;
    };
    const Case cases[] = {
        {"stream-chain-cycle",
         patched(manyStream,
                 [](CompoundLayout& l) {
                     // An allocation entry holds the number of the next sector. The fourth sector
                     // of the workbook stream now leads back to the first, so following the chain
                     // without a bound would never end.
                     put32(l.bytes, fatEntryOffset(l.firstSector[1] + 3), l.firstSector[1]);
                 }),
         "beschädigt"},
        {"directory-chain-cycle",
         patched(
             manyStream,
             [](CompoundLayout& l) { put32(l.bytes, fatEntryOffset(l.directorySector), l.directorySector); }),
         "beschädigt"},
        {"directory-tree-cycle",
         patched(manyStream, [](CompoundLayout& l) { put32(l.bytes, directoryEntryOffset(l, 1) + 0x48, 1); }),
         "beschädigt"},
        {"mini-chain-cycle",
         [&] {
             // The short workbook is needed here: it lies in the mini stream, whose chains are
             // kept in a table apart from the one the other cases damage.
             CompoundLayout l = container(workbookStream(formats(), {{QStringLiteral("Blatt"), few}}));
             // The header takes the first 512 bytes, so sector n starts at 512 * (n + 1); each
             // entry is 4 bytes long. The stream's first small sector is made its own successor.
             put32(l.bytes, 512 * qint64(l.miniFatSector + 1) + 4 * l.firstSector[1], l.firstSector[1]);
             return l.bytes;
         }(),
         "beschädigt"},
        {"huge-allocation-count",
         patched(manyStream, [](CompoundLayout& l) { put32(l.bytes, 0x2C, 0x7FFFFFFF); }), "beschädigt"},
        {"extension-list-cycle",
         patched(largeStream,
                 [](CompoundLayout& l) {
                     // 260 allocation sectors: the list goes on in sector 2, which names itself next.
                     put32(l.bytes, 0x2C, 260);
                     // The header has room for 109 allocation sectors, so a count of 260 forces
                     // the reader on to the extension list, which is made to start at sector 2.
                     put32(l.bytes, 0x44, 2);
                     // The last 4 bytes of an extension sector name the next one. Sector 2 starts
                     // at 512 * 3, and its link at 508 points back to itself.
                     put32(l.bytes, 512 * 3 + 508, 2);
                 }),
         "beschädigt"},
        {"stream-larger-than-file",
         patched(manyStream,
                 [](CompoundLayout& l) { put32(l.bytes, directoryEntryOffset(l, 2) + 0x78, 100'000'000); }),
         "beschädigt"},
        // A 5 KB file whose directory declares a stream of 4 GB: no large workbook, a damaged one.
        {"stream-of-4-gb",
         patched(manyStream,
                 [](CompoundLayout& l) { put32(l.bytes, directoryEntryOffset(l, 2) + 0x78, 0xFFFFFFFF); }),
         "beschädigt"},
        {"cut-in-half", container(manyStream).bytes.left(container(manyStream).bytes.size() / 2),
         "beschädigt"},
        {"no-header", QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(100, '\0'),
         "beschädigt"},
        {"long-formula-text", oneSheet(longString), "32.767"},
        {"formula-text-cut-off", xls(cutPair.left(cutPair.size() - 4)), "beschädigt"},
        {"string-record-cut-off",
         xls(cutPair.left(cutPair.size() - 4) +
             Biff().record(kString, unicodeString(QString(50, u'q'))).bytes().left(20)),
         "beschädigt"},
        {"short-formula", oneSheet(shortFormula), "beschädigt"},
        {"column-outside-the-grid", oneSheet(farColumn), "ungültige Zelle"},
        {"shared-string-count-beyond-the-data", oneSheet(badIndex, hugeCount), "beschädigt"},
        {"encrypted", oneSheet(few, password), "Kennwort"},
        {"no-workbook-stream", compoundFile({{QStringLiteral("WordDocument"), QByteArray(5000, 'w')}}).bytes,
         "keine Excel-Arbeitsmappe"},
        {"junk-stream", xls(QByteArray(5000, '\x7F')), "beschädigt"},
        {"sheet-inside-the-globals",
         [&] {
             QByteArray stream = workbookStream(formats(), {{QStringLiteral("Blatt"), few}});
             // Finds the sheet list record by its type. Its 4-byte header is skipped, and the next
             // 4 bytes give the position of the sheet in the stream; 0 makes the sheet start where
             // the globals start.
             const qsizetype at = stream.indexOf(QByteArray("\x85\x00", 2));
             stream.replace(at + 4, 4, u32(0));
             return xls(stream);
         }(),
         "beschädigt"},
    };

    // A stand-in LibreOffice that notes each call: none of these files may be handed to it.
    testsupport::TempDir bin;
    const QString called = bin.file(QStringLiteral("called"));
    const QString soffice = bin.file(QStringLiteral("soffice"));
    platform::writeFileSafely(soffice,
                              QStringLiteral("#!/bin/sh\ntouch '%1'\nexit 1\n").arg(called).toUtf8());
    QFile::setPermissions(soffice, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    PathOverride path(bin.path());
    for (const Case& c : cases) {
        const QString message = errorOf(write(QString::fromLatin1(c.name) + QStringLiteral(".xls"), c.bytes));
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.message)))
            << c.name << ": " << message.toStdString();
    }
    EXPECT_FALSE(QFile::exists(called));
}

TEST_F(XlsReader, CellsCountAgainstTheLimitAndLongWorkReportsProgress) {
    Biff cells;
    // Each row has a number and an error, so 30,000 rows give 60,000 cells. Errors have to count
    // as well, or the limit of 59,999 would not be reached.
    for (int r = 0; r < 30000; ++r)
        cells.record(kRk, cell(r, 0) + rk((quint32(r) << 2) | 2))
            .record(kBoolErr, cell(r, 1) + QByteArray("\x07\x01", 2));
    const QString path = write(QStringLiteral("gross.xls"), oneSheet(cells));
    ReadLimits limits;
    limits.maxCells = 59999;
    EXPECT_TRUE(errorOf(path, limits).contains(QStringLiteral("zu groß")));

    std::vector<std::pair<qint64, qint64>> calls;
    // Exactly as many cells as the file has: the limit itself is still allowed, one less is
    // refused.
    limits.maxCells = 60000;
    limits.progress = [&](qint64 done, qint64 total) { calls.emplace_back(done, total); };
    const Workbook book = Workbook::open(path, limits);
    EXPECT_EQ(book.worksheet(1).cell(30000, 1), QVariant(29999.0));
    EXPECT_EQ(book.worksheet(1).errorCells().size(), 30000u);
    // With fewer than two calls the loop below would compare nothing and pass without showing any
    // progress.
    ASSERT_GE(calls.size(), 2u);
    // Strictly greater, so a repeated report of the same position fails as well as a step
    // backwards.
    for (size_t i = 1; i < calls.size(); ++i)
        EXPECT_GT(calls[i].first, calls[i - 1].first);
    EXPECT_LE(calls.back().first, calls.back().second);
}

// Excel 2.1 to 4 wrote the records as the file itself; Excel 5 in a code page other than the
// Western one is not read here either.
QByteArray excel4File() {
    // There is no container around these records: the bytes start directly with the BOF record of
    // version 4, and the one sheet is the whole file. The value 12.5 is the one the test with the
    // real LibreOffice expects back.
    return Biff()
        .record(0x0409, u16(0) + u16(0x0010) + u16(0))
        .record(kNumber, cell(0, 0) + f64(12.5))
        .record(0x000A, {})
        .bytes();
}
// Excel 5/95 in a code page the system cannot convert: the only BIFF5 file left to LibreOffice.
QByteArray excel95UnknownCodePage() {
    // The code page record alone decides that this file is not read here; the sheet can stay empty
    // because no cell text is needed for it.
    Biff globals;
    globals.record(kCodePage, u16(12345));
    return xls(workbookStream(globals, {{QStringLiteral("Blatt"), {}}}, 0x0500), QStringLiteral("Book"));
}

TEST_F(XlsReader, WithoutLibreOfficeAnOlderExcelFileAsksForXlsx) {
    testsupport::TempDir bin;
    PathOverride path(bin.path());
    // Both kinds of old file must lead to the same advice, while the version named in the message
    // depends on the file.
    for (const QByteArray& bytes : {excel4File(), excel95UnknownCodePage()}) {
        const QString message = errorOf(write(QStringLiteral("alt.xls"), bytes));
        EXPECT_TRUE(message.contains(QStringLiteral("als Excel-Arbeitsmappe (.xlsx)")))
            << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("Excel 4.0")) ||
                    message.contains(QStringLiteral("Excel 5.0/95")))
            << message.toStdString();
    }
}

// An older Excel file goes to LibreOffice with the filter of its version. A stand-in for soffice
// records its arguments and "converts" by copying a workbook, so the test needs no LibreOffice.
TEST_F(XlsReader, AnOlderExcelFileIsConvertedByLibreOfficeWithItsFilter) {
    TAVIK_SKIP_ON_WINDOWS(testsupport::kLibreOfficeIsLinuxOnly);
    testsupport::TempDir bin;
    const QString log = bin.file(QStringLiteral("args.txt"));
    const QString script =
        QStringLiteral("#!/bin/sh\n"
                       "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '%1'; done\n"
                       "while [ $# -gt 1 ]; do [ \"$1\" = --outdir ] && out=\"$2\"; shift; done\n"
                       "name=${1##*/}\n"
                       "/bin/cp '%2' \"$out/${name%.xls}.xlsx\"\n")
            .arg(log, fixture(QStringLiteral("openpyxl.xlsx")));
    const QString soffice = bin.file(QStringLiteral("soffice"));
    platform::writeFileSafely(soffice, script.toUtf8());
    QFile::setPermissions(soffice, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    PathOverride path(bin.path());

    const std::pair<QByteArray, QString> cases[] = {
        {excel4File(), QStringLiteral("--infilter=MS Excel 4.0")},
        {excel95UnknownCodePage(), QStringLiteral("--infilter=MS Excel 95")}};
    for (const auto& [bytes, filter] : cases) {
        const QString source = write(QStringLiteral("alt.xls"), bytes);
        // The script appends to the log, so without this the second round would find 16 lines
        // instead of 8. In the first round there is no log yet and the call does nothing.
        QFile::remove(log);
        const Workbook book = Workbook::open(source);
        // These names and the value below belong to the copied fixture, not to the old file, which
        // shows that the converted workbook is what gets read.
        EXPECT_EQ(book.worksheetNames(),
                  QStringList({QStringLiteral("Schüler Liste"), QStringLiteral("Daten")}));
        EXPECT_EQ(book.worksheet(1).cell(2, 4), QVariant(12.5));

        QFile args(log);
        ASSERT_TRUE(args.open(QIODevice::ReadOnly));
        const QStringList argv = QString::fromUtf8(args.readAll()).split(u'\n', Qt::SkipEmptyParts);
        // One profile setting, five options, the output folder and the source make 8. The check
        // must stop the test on failure, since the lines below index into the list. One line per
        // argument also shows that the filter, which contains spaces, arrives as a single
        // argument.
        ASSERT_EQ(argv.size(), 8) << argv.join(u' ').toStdString();
        EXPECT_TRUE(argv[0].startsWith(QStringLiteral("-env:UserInstallation=file:///")));
        // The folder that follows --outdir is argv[6]. It is not compared, as the reader chooses
        // it.
        EXPECT_EQ(argv.mid(1, 5),
                  QStringList({QStringLiteral("--headless"), filter, QStringLiteral("--convert-to"),
                               QStringLiteral("xlsx"), QStringLiteral("--outdir")}));
        EXPECT_EQ(argv[7], source);
    }
}

// A line end inside a cell of an Excel 4.0 file is CR LF, which the conversion keeps: the cell
// arrives with LF alone, as from every other reader.
TEST_F(XlsReader, LineEndsInCellsOfAConvertedFileArriveAsLineFeeds) {
    TAVIK_SKIP_ON_WINDOWS(testsupport::kLibreOfficeIsLinuxOnly);
    testsupport::TempDir bin;
    const QString converted = bin.file(QStringLiteral("konvertiert.xlsx"));
    // The carriage returns are written as &#13; because an XML parser turns a plain CR LF into LF
    // while reading, and the cell would then hold nothing to convert.
    ziptest::writeZip(
        converted,
        ziptest::Xlsx().entries({ziptest::worksheetXml(
            "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Zeile 1&#13;\nZeile "
            "2&#13;\n</t></is></c><c r=\"B1\" t=\"inlineStr\"><is><t>nur&#13;CR</t></is></c></row>")}));
    const QString script =
        QStringLiteral("#!/bin/sh\n"
                       "while [ $# -gt 1 ]; do [ \"$1\" = --outdir ] && out=\"$2\"; shift; done\n"
                       "name=${1##*/}\n"
                       "/bin/cp '%1' \"$out/${name%.xls}.xlsx\"\n")
            .arg(converted);
    const QString soffice = bin.file(QStringLiteral("soffice"));
    platform::writeFileSafely(soffice, script.toUtf8());
    QFile::setPermissions(soffice, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    PathOverride path(bin.path());
    // The content of the old file only sends it down the conversion path; the cells come from the
    // workbook that the script copies.
    const Workbook book = Workbook::open(write(QStringLiteral("alt.xls"), excel4File()));
    EXPECT_EQ(book.worksheet(1).cell(1, 1), QVariant(QStringLiteral("Zeile 1\nZeile 2\n")));
    // Only the pair CR LF becomes a line feed. A CR standing alone stays in the text.
    EXPECT_EQ(book.worksheet(1).cell(1, 2), QVariant(QStringLiteral("nur\rCR")));
}

// With the real LibreOffice (where installed): the Excel 4.0 file comes back with its values.
TEST_F(XlsReader, LibreOfficeConvertsAnExcel4File) {
    TAVIK_SKIP_ON_WINDOWS(testsupport::kLibreOfficeIsLinuxOnly);
    // PATH is left as it is here, so the installed program is used. A missing one fails the test
    // instead of skipping it, so that the conversion cannot go untested unnoticed.
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        << "LibreOffice (soffice) is needed for this test: scripts/install-deps.sh installs it";
    const Workbook book = Workbook::open(write(QStringLiteral("excel4.xls"), excel4File()));
    ASSERT_EQ(book.worksheetCount(), 1);
    // Compares the whole map, so an extra cell from the conversion fails the test as well as a
    // wrong value.
    EXPECT_EQ(cellsOf(book.worksheet(1)), (Cells{{{1, 1}, 12.5}}));
}

TEST_F(XlsReader, AFailedConversionGivesAGermanMessage) {
    TAVIK_SKIP_ON_WINDOWS(testsupport::kLibreOfficeIsLinuxOnly);
    testsupport::TempDir bin;
    const QString soffice = bin.file(QStringLiteral("soffice"));
    // Ends with an error code and writes no output file, so there is no workbook for the reader to
    // go on with.
    platform::writeFileSafely(soffice, QByteArray("#!/bin/sh\nexit 1\n"));
    QFile::setPermissions(soffice, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    PathOverride path(bin.path());
    EXPECT_TRUE(errorOf(write(QStringLiteral("alt.xls"), excel4File()))
                    .contains(QStringLiteral("auch nicht mit LibreOffice")));
}

} // namespace

// What many records repeat is handled once: sheet names are checked against the earlier ones
// by a table, a number format named by every cell format is analysed once, and the cells that
// show one shared string share one copy of it, which counts against the text limit.
TEST_F(XlsReader, RepeatedNamesFormatsAndSharedStringsCostLinearTimeAndOneCopy) {
    std::vector<SheetSpec> sheets;
    for (int i = 0; i < 20000; ++i)
        sheets.push_back({QStringLiteral("Blatt %1").arg(i + 1), {}});
    // Only the last of the 20,000 sheets has a cell, so finding 7 there shows that names and
    // contents still match at the end of the list.
    sheets.back().cells.record(kNumber, cell(0, 0) + f64(7));
    const QString named = write(QStringLiteral("blaetter.xls"), xls(workbookStream(formats(), sheets)));
    const Workbook many = Workbook::open(named);
    ASSERT_EQ(many.sheetCount(), 20000);
    EXPECT_EQ(many.worksheet(QStringLiteral("blatt 20000")).cell(1, 1), QVariant(7.0));
    // Differs from the existing "Blatt 17" only in case. Names are compared without regard to
    // case, as the lookup of "blatt 20000" above shows, so this counts as a duplicate.
    sheets[19999].name = QStringLiteral("BLATT 17");
    EXPECT_TRUE(errorOf(write(QStringLiteral("doppelt.xls"), xls(workbookStream(formats(), sheets))))
                    .contains(QStringLiteral("schon ein Blatt dieses Namens")));

    Biff globals = formats();
    // These come after the five XFs of formats() and take the indexes 5 to 100,004. The cell below
    // uses 65000, as an XF index in a cell has only 16 bits.
    for (int i = 0; i < 100000; ++i)
        globals.record(kXf, u16(0) + u16(166) + QByteArray(16, '\0'));
    const QString text(30000, u'\u00e4');
    globals.recordWithText(kSst, u32(2000) + u32(1), text);
    Biff cells;
    cells.record(kNumber, cell(0, 0, 65000) + f64(45000)); // one of the 100,000 date formats
    // Row 0 holds the date, so the 2,000 text cells fill sheet rows 2 to 2001, and the sheet has
    // 2,001 cells in all.
    for (int r = 1; r <= 2000; ++r)
        cells.record(kLabelSst, cell(r, 0) + u32(0));
    const QString path = write(QStringLiteral("geteilt.xls"), oneSheet(cells, globals));
    ReadLimits limits;
    // The text has 30,000 characters: once in the table and once in the sheet makes 60,000, which
    // fits. A second copy in the sheet would already make 90,000.
    limits.maxTextChars = 61000; // the table and one copy in the sheet
    const Workbook book = Workbook::open(path, limits);
    const Worksheet& sheet = book.worksheet(1);
    EXPECT_EQ(sheet.cell(1, 1), QVariant(QDate(2023, 3, 15)));
    EXPECT_EQ(sheet.cell(2001, 1).toString(), text);
    EXPECT_EQ(sheet.cellCount(), 2001);
    // Less than the 60,000 characters of table and sheet copy together, so the shared copy must be
    // counted too: the table alone would still fit.
    limits.maxTextChars = 59000;
    EXPECT_TRUE(errorOf(path, limits).contains(QStringLiteral("mehr als 59.000 Zeichen")))
        << errorOf(path, limits).toStdString();
}

// Excel 5/95 workbooks in the Cyrillic and Greek code pages are read by the reader itself,
// with the results the file stores for its formulas (a text, a number, a boolean) and dates of
// the 1900 system before and after its missing 29 February. The values were checked once with
// python3-xlrd, an independent reader of BIFF5 (TAVIK_KEEP_XLS=<folder> keeps the files).
TEST_F(XlsReader, Excel95WorkbooksInOtherCodePagesKeepTheirStoredValues) {
    // Each text is given twice, as the bytes in the file and as the characters they stand for in
    // that code page.
    const struct {
        int codePage;
        QByteArray label;
        QString labelText;
        QByteArray result;
        QString resultText;
    } cases[] = {
        {1251, "\xCF\xE5\xF2\xF0\xEE\xE2", QStringLiteral("Петров"), "\xC8\xE2\xE0\xED",
         QStringLiteral("Иван")},
        {1253, "\xC1\xE8\xDE\xED\xE1", QStringLiteral("Αθήνα"), "\xCC\xE1\xF1\xDF\xE1",
         QStringLiteral("Μαρία")},
    };
    for (const auto& c : cases) {
        Biff globals;
        globals.record(kCodePage, u16(c.codePage)).append(formats(false));
        Biff cells;
        // These code pages use one byte a character, so the byte count is also the length in
        // characters that the record asks for. XF 3 in the number records below is the date
        // format.
        cells.record(kLabel, cell(0, 0) + u16(int(c.label.size())) + c.label)
            .record(kFormula, cell(0, 1) + specialResult(0) + formulaTail())
            .record(kString, u16(int(c.result.size())) + c.result)
            .record(kFormula, cell(0, 2) + f64(2.5) + formulaTail())
            .record(kFormula, cell(0, 3) + specialResult(1, 1) + formulaTail())
            .record(kNumber, cell(1, 0, 3) + f64(1))
            .record(kNumber, cell(1, 1, 3) + f64(59))
            .record(kNumber, cell(1, 2, 3) + f64(61));
        const QString name = QStringLiteral("excel95-cp%1.xls").arg(c.codePage);
        const QByteArray bytes =
            xls(workbookStream(globals, {{QStringLiteral("Blatt"), cells}}, 0x0500), QStringLiteral("Book"));
        const QString path = write(name, bytes);
        // The copy is written before the file is opened, so it is there to look at even when
        // opening it throws.
        if (const QString keep = qEnvironmentVariable("TAVIK_KEEP_XLS"); !keep.isEmpty())
            platform::writeFileSafely(keep + u'/' + name, bytes);
        const Workbook book = Workbook::open(path);
        // The 1900 system has a day 60 for a 29 February that never existed. Day 59 is therefore
        // 28 February and day 61 is 1 March, and from there on the count runs one ahead of the
        // real calendar.
        const Cells expected = {
            {{1, 1}, c.labelText},
            {{1, 2}, c.resultText},
            {{1, 3}, 2.5},
            {{1, 4}, true},
            {{2, 1}, QDate(1900, 1, 1)},
            {{2, 2}, QDate(1900, 2, 28)},
            {{2, 3}, QDate(1900, 3, 1)},
        };
        expectSameCells(expected, cellsOf(book.worksheet(1)), name);
    }
}
