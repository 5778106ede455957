#include "SheetTestSupport.h"

#include "platform/core/Error.h"
#include "platform/core/SafeFileWriter.h"
#include "platform/spreadsheet/CellValue.h"
#include "platform/spreadsheet/Workbook.h"
#include "testsupport/TestSupport.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <cstdio>
#include <gtest/gtest.h>
#include <thread>

using namespace platform::sheet;
using namespace sheettest;

namespace {

class Xlsx : public ::testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
    testsupport::TempDir dir;
};

// A workbook with every kind of value the engine writes.
Workbook sampleWorkbook() {
    Workbook book = Workbook::create();
    Worksheet& first = book.worksheet(1);
    first.setCellText(1, 1, QStringLiteral("Name"));
    first.setCellText(1, 2, QStringLiteral("Betrag"));
    first.setCellText(2, 1, QStringLiteral("Müller, Jürgen"));
    first.setCellText(2, 2, QStringLiteral("12,5"));
    first.setCellText(3, 1, QStringLiteral("=1+2"));
    first.setCellText(3, 2, QStringLiteral("01067"));
    first.setCellText(4, 1, QStringLiteral("Zeile 1\nZeile 2\tmit Tab"));
    first.setCellText(4, 2, QString::fromUtf8("Steuer\x01zeichen\x1f"));
    first.setCell(5, 1, QDate(2024, 3, 15));
    first.setCell(5, 2, QDateTime(QDate(2016, 1, 2), QTime(8, 30, 15)));
    first.setCell(5, 3, QTime(13, 45));
    first.setCell(6, 1, true);
    first.setCell(6, 2, false);
    first.setCell(7, 1, -1234567.125);
    first.setCellText(7, 2, QString(32767, u'ß'));
    first.setCellText(9, 704, QStringLiteral("weit rechts")); // AAB9
    first.setCellText(10, 1, QString::fromUtf8("Ελληνικά 中文 😀"));
    first.setCellText(11, 1, QStringLiteral("_x0041_ bleibt _x00_"));

    Worksheet& text = book.addWorksheet(QStringLiteral("Als Text Ü"));
    text.setTextFormat(true);
    text.setCellText(1, 1, QStringLiteral("12,5"));
    text.setCellText(2, 1, QStringLiteral("007"));
    text.setCellText(3, 1, QStringLiteral("3"));
    return book;
}

QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden);
}

} // namespace

TEST_F(Xlsx, WrittenWorkbookReadsBackWithTheSameValuesAndTypes) {
    const Workbook book = sampleWorkbook();
    const QString path = dir.file(QStringLiteral("export.xlsx"));
    book.saveAs(path);
    const Workbook back = Workbook::open(path);
    ASSERT_EQ(back.worksheetNames(), book.worksheetNames());
    for (int i = 1; i <= book.worksheetCount(); ++i) {
        expectSameCells(cellsOf(book.worksheet(i)), cellsOf(back.worksheet(i)), book.worksheet(i).name());
        EXPECT_EQ(back.worksheet(i).usedRange(), book.worksheet(i).usedRange());
    }
    EXPECT_EQ(back.worksheet(1).usedRange().address(), "$A$1:$AAB$11");
    EXPECT_EQ(filesIn(dir.path()), QStringList{QStringLiteral("export.xlsx")});
}

TEST_F(Xlsx, SavingReplacesAnOlderFileAndAFailedSaveKeepsIt) {
    const QString path = dir.file(QStringLiteral("mappe.xlsx"));
    QFile::copy(fixture(QStringLiteral("openpyxl.xlsx")), path);
    Workbook book = Workbook::create();
    book.worksheet(1).setCellText(1, 1, QStringLiteral("neu"));
    book.saveAs(path);
    EXPECT_EQ(Workbook::open(path).worksheet(1).cell(1, 1), QVariant(QStringLiteral("neu")));

    // A text that no .xlsx cell can hold (read from another format) stops the save.
    Workbook tooLong = Workbook::create();
    tooLong.worksheet(1).storeText(1, 1, QString(40000, u'x'));
    try {
        tooLong.saveAs(path);
        FAIL() << "no error";
    } catch (const platform::Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("32.767"))) << e.message().toStdString();
    }
    EXPECT_EQ(Workbook::open(path).worksheet(1).cell(1, 1), QVariant(QStringLiteral("neu")));
    EXPECT_EQ(filesIn(dir.path()), QStringList{QStringLiteral("mappe.xlsx")});

    // A folder that is missing gives a German error, not a crash.
    EXPECT_THROW(book.saveAs(dir.file(QStringLiteral("fehlt/x.xlsx"))), platform::Error);
    EXPECT_THROW(Workbook().saveAs(dir.file(QStringLiteral("leer.xlsx"))), platform::Error);
}

// An independent reader sees the same sheets, values, types and the text format.
TEST_F(Xlsx, OpenpyxlReadsTheWrittenWorkbook) {
    TAVIK_SKIP_ON_WINDOWS(testsupport::kLinuxHelperIsLinuxOnly);
    const QString path = dir.file(QStringLiteral("export.xlsx"));
    sampleWorkbook().saveAs(path);
    const QString script = QStringLiteral(R"(
import sys, openpyxl, datetime
wb = openpyxl.load_workbook(sys.argv[1])
for ws in wb.worksheets:
    for row in ws.iter_rows():
        for c in row:
            if c.value is None: continue
            v = c.value
            kind = type(v).__name__
            if isinstance(v, str): v = v.encode('unicode_escape').decode('ascii')[:40] + '|%d' % len(c.value)
            elif isinstance(v, datetime.datetime): v = v.isoformat()
            print('%s!%s=%s:%s:%s' % (ws.title, c.coordinate, kind, v, c.number_format))
)");
    QProcess python;
    python.start(QStringLiteral(TAVIK_OPENPYXL), {QStringLiteral("-c"), script, path});
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0)
        << "openpyxl (Debian: python3-openpyxl, scripts/install-deps.sh) could not "
           "read the workbook: "
        << python.readAllStandardError().toStdString();
    const QStringList lines =
        QString::fromUtf8(python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    const QStringList expected = {
        QStringLiteral("Tabelle1!A1=str:Name|4:General"),
        QStringLiteral("Tabelle1!B1=str:Betrag|6:General"),
        QStringLiteral("Tabelle1!A2=str:M\\xfcller, J\\xfcrgen|14:General"),
        QStringLiteral("Tabelle1!B2=float:12.5:General"),
        QStringLiteral("Tabelle1!A3=str:=1+2|4:General"),
        QStringLiteral("Tabelle1!B3=str:01067|5:General"),
        QStringLiteral("Tabelle1!A4=str:Zeile 1\\nZeile 2\\tmit Tab|23:General"),
        // Control characters are stored as _xHHHH_ escapes, which openpyxl shows as they stand.
        QStringLiteral("Tabelle1!B4=str:Steuer_x0001_zeichen_x001F_|27:General"),
        QStringLiteral("Tabelle1!A5=datetime:2024-03-15T00:00:00:dd.mm.yyyy"),
        QStringLiteral("Tabelle1!B5=datetime:2016-01-02T08:30:15:dd.mm.yyyy hh:mm:ss"),
        QStringLiteral("Tabelle1!C5=time:13:45:00:hh:mm:ss"),
        QStringLiteral("Tabelle1!A6=bool:True:General"),
        QStringLiteral("Tabelle1!B6=bool:False:General"),
        QStringLiteral("Tabelle1!A7=float:-1234567.125:General"),
        QStringLiteral("Tabelle1!B7=str:") +
            QString(40, u'x').replace(u'x', QStringLiteral("\\xdf")).left(40) +
            QStringLiteral("|32767:General"),
        QStringLiteral("Tabelle1!AAB9=str:weit rechts|11:General"),
        QStringLiteral("Tabelle1!A10=str:\\u0395\\u03bb\\u03bb\\u03b7\\u03bd\\u03b9\\u03|13:General"),
        // The text that looks like an escape is stored with its underscore escaped.
        QStringLiteral("Tabelle1!A11=str:_x005F_x0041_ bleibt _x00_|26:General"),
        QStringLiteral("Als Text Ü!A1=str:12,5|4:@"),
        QStringLiteral("Als Text Ü!A2=str:007|3:@"),
        QStringLiteral("Als Text Ü!A3=str:3|1:@"),
    };
    EXPECT_EQ(lines.join(u'\n').toStdString(), expected.join(u'\n').toStdString());
}

// QApplication sets the process locale from LANG, and libxlsxwriter formats the numbers of its
// XML with printf: under a German locale it wrote left="0,7" and width="9,140625", which openpyxl
// refuses and Excel repairs. Every number is in C form, also when saved on another thread.
TEST_F(Xlsx, NumbersInTheXmlAreInCFormUnderAGermanProcessLocale) {
    const testsupport::ProcessLocale german("de_DE.UTF-8");
    ASSERT_TRUE(german.active());
    char printed[16];
    std::snprintf(printed, sizeof printed, "%.1f", 0.5);
    ASSERT_STREQ(printed, "0,5") << "the C library formats with the German decimal comma";
    const QString here = dir.file(QStringLiteral("hier.xlsx"));
    const QString there = dir.file(QStringLiteral("thread.xlsx"));
    sampleWorkbook().saveAs(here);
    std::thread saver([&] { sampleWorkbook().saveAs(there); });
    saver.join();
    for (const QString& path : {here, there}) {
        SCOPED_TRACE(path.toStdString());
        const QJsonObject found = QJsonDocument::fromJson(testsupport::xmlNumbersOf(path)).object();
        EXPECT_EQ(found["commaNumbers"].toArray(), QJsonArray());
        const QJsonArray sheets = found["sheets"].toArray();
        ASSERT_EQ(sheets.size(), 2);
        EXPECT_EQ(sheets[0].toObject()["left"].toDouble(), 0.7);
        EXPECT_EQ(sheets[0].toObject()["numbers"].toArray(), (QJsonArray{12.5, -1234567.125}));
        EXPECT_EQ(sheets[1].toObject()["widths"].toArray(), QJsonArray{9.140625});
    }
    std::snprintf(printed, sizeof printed, "%.1f", 0.5);
    EXPECT_STREQ(printed, "0,5") << "the process's own locale is left as it was";
}

TEST_F(Xlsx, ReadsAWorkbookWrittenByOpenpyxl) {
    const Workbook book = Workbook::open(fixture(QStringLiteral("openpyxl.xlsx")));
    // The chart sheet between the worksheets neither counts nor hides the sheet after it.
    ASSERT_EQ(book.sheetCount(), 3);
    EXPECT_EQ(book.sheetAt(1).kind(), SheetKind::ChartSheet);
    EXPECT_EQ(book.sheetAt(1).name(), "Diagramm");
    EXPECT_EQ(book.worksheetNames(), QStringList({QStringLiteral("Schüler Liste"), QStringLiteral("Daten")}));
    EXPECT_THROW(book.worksheet(QStringLiteral("Diagramm")), platform::Error);

    const Worksheet& pupils = book.worksheet(QStringLiteral("Schüler Liste"));
    const Cells expected = {
        {{1, 1}, QStringLiteral("Name")},
        {{1, 2}, QStringLiteral("Vorname")},
        {{1, 3}, QStringLiteral("Geburtstag")},
        {{1, 4}, QStringLiteral("Note")},
        {{1, 5}, QStringLiteral("Aktiv")},
        {{1, 6}, QStringLiteral("PLZ")},
        {{2, 1}, QStringLiteral("Müller")},
        {{2, 2}, QStringLiteral("Jürgen")},
        {{2, 3}, QDate(2024, 3, 15)},
        {{2, 4}, 12.5},
        {{2, 5}, true},
        {{2, 6}, QStringLiteral("01067")},
        {{2, 7}, QDate(2020, 2, 29)},
        {{2, 8}, QTime(13, 45)},
        {{3, 1}, QStringLiteral("Öztürk")},
        {{3, 2}, QStringLiteral("Ayşe")},
        {{3, 3}, QDate(2015, 12, 31)},
        {{3, 4}, 3.0},
        {{3, 5}, false},
        {{3, 6}, QStringLiteral("0511")},
        {{4, 1}, QStringLiteral("Weiß")},
        {{4, 2}, QStringLiteral("Zoë")},
        {{4, 3}, QDateTime(QDate(2016, 1, 2), QTime(8, 30))},
        {{4, 4}, -0.25},
        {{4, 5}, true},
        {{4, 6}, 4711.0},
        {{6, 2}, QStringLiteral("Zusammengefasst")},
        {{9, 704}, QStringLiteral("weit rechts")},
        {{10, 1}, QStringLiteral("Müller")},
    };
    expectSameCells(expected, cellsOf(pupils), pupils.name());
    EXPECT_EQ(pupils.usedRange().address(), "$A$1:$AAB$10");
    EXPECT_EQ(cellText(pupils.cell(2, 3)), "15.03.2024");
    EXPECT_EQ(cellText(pupils.cell(2, 4)), "12,5");

    // A macro-enabled workbook is read the same way.
    const QString xlsm = dir.file(QStringLiteral("makros.xlsm"));
    ASSERT_TRUE(QFile::copy(fixture(QStringLiteral("openpyxl.xlsx")), xlsm));
    EXPECT_EQ(Workbook::open(xlsm).worksheetNames(), book.worksheetNames());

    const Worksheet& data = book.worksheet(2);
    EXPECT_EQ(data.name(), "Daten");
    EXPECT_EQ(data.usedRange().address(), "$A$1:$B$5");
    EXPECT_EQ(data.cell(5, 2), QVariant(25.0));
}

TEST_F(Xlsx, ReadsAWorkbookWrittenByLibreOffice) {
    const Workbook book = Workbook::open(fixture(QStringLiteral("libreoffice.xlsx")));
    EXPECT_EQ(book.worksheetNames(),
              QStringList({QStringLiteral("Klasse 3b"), QStringLiteral("Zweites Blatt")}));
    expectSameCells(simpleSheet(Booleans::Real, true), cellsOf(book.worksheet(1)),
                    QStringLiteral("libreoffice.xlsx"));
    EXPECT_EQ(book.worksheet(1).usedRange().address(), "$A$1:$AAB$9");
    EXPECT_EQ(book.worksheet(2).cell(1, 1), QVariant(QStringLiteral("nur eins")));
}

TEST_F(Xlsx, HandMadePartsDecodeEscapesInlineTextsAndErrors) {
    const Workbook book = Workbook::open(fixture(QStringLiteral("escapes.xlsx")));
    const Cells expected = {
        {{1, 1}, QStringLiteral("a\tb\rc")},
        {{1, 2}, QStringLiteral("Formel")},
        {{1, 4}, true},
        {{1, 5}, 7.0}, // a cell without a reference follows the one before it
    };
    expectSameCells(expected, cellsOf(book.worksheet(1)), QStringLiteral("escapes.xlsx"));
    // The error value is no text: the cell is empty and noted.
    ASSERT_EQ(book.worksheet(1).errorCells().size(), 1u);
    EXPECT_EQ(book.worksheet(1).errorCells()[0].code, "#DIV/0!");
    EXPECT_EQ(book.worksheet(1).errorCells()[0].column, 3);

    // A dimension that claims the whole grid around one cell costs nothing.
    const Workbook lying = Workbook::open(fixture(QStringLiteral("lying-dimension.xlsx")));
    EXPECT_EQ(lying.worksheet(1).usedRange().address(), "$B$3");
    EXPECT_EQ(lying.worksheet(1).cellCount(), 1);
}

TEST_F(Xlsx, BadFilesGiveAClearGermanMessage) {
    const QString empty = dir.file(QStringLiteral("leer.xlsx"));
    platform::writeFileSafely(empty, QByteArray());
    QFile original(fixture(QStringLiteral("openpyxl.xlsx")));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QString truncated = dir.file(QStringLiteral("abgeschnitten.xlsx"));
    platform::writeFileSafely(truncated, original.read(original.size() / 2));

    struct Case {
        QString path;
        const char* message;
    };
    const Case cases[] = {
        {fixture(QStringLiteral("bad-not-a-zip.xlsx")), "keine Arbeitsmappe in einem bekannten Format"},
        {fixture(QStringLiteral("bad-no-workbook.xlsx")), "keinen Arbeitsmappenteil"},
        {fixture(QStringLiteral("bad-malformed.xlsx")), "beschädigt"},
        {fixture(QStringLiteral("bad-shared-index.xlsx")), "Text, den es nicht gibt"},
        {fixture(QStringLiteral("bad-no-worksheets.xlsx")), "enthält kein Tabellenblatt"},
        {fixture(QStringLiteral("bad-bomb.xlsx")), "entpackt größer als 256 MB"},
        {fixture(QStringLiteral("bad-encrypted.xlsx")), "Kennwort"},
        {fixture(QStringLiteral("bad-encrypted.ods")), "Kennwort"},
        {fixture(QStringLiteral("bad-cell-reference.xlsx")), "ungültige Zelle \"XFE1\""},
        {fixture(QStringLiteral("bad-html.xls")), "Webseite (HTML)"},
        {fixture(QStringLiteral("bad-csv.xls")), "Textdatei"},
        {empty, "leer"},
        {truncated, "Arbeitsmappe"},
        {dir.file(QStringLiteral("fehlt.xlsx")), "nicht gefunden"},
        {dir.path(), "nicht gefunden"},
    };
    for (const Case& c : cases) {
        try {
            Workbook::open(c.path);
            ADD_FAILURE() << "no error for " << c.path.toStdString();
        } catch (const platform::Error& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message)))
                << c.path.toStdString() << ": " << e.message().toStdString();
        }
    }
}

TEST_F(Xlsx, CellCountIsBounded) {
    ReadLimits limits;
    limits.maxCells = 10;
    try {
        Workbook::open(fixture(QStringLiteral("openpyxl.xlsx")), limits);
        FAIL() << "no error";
    } catch (const platform::Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("zu groß"))) << e.message().toStdString();
    }
}

TEST_F(Xlsx, LongWorkReportsProgress) {
    Workbook book = Workbook::create();
    for (int r = 1; r <= 2000; ++r)
        for (int c = 1; c <= 5; ++c)
            book.worksheet(1).setCell(r, c, double(r * c));
    std::vector<std::pair<qint64, qint64>> saved;
    const QString path = dir.file(QStringLiteral("gross.xlsx"));
    book.saveAs(path, [&](qint64 done, qint64 total) { saved.emplace_back(done, total); });
    ASSERT_GE(saved.size(), 2u);
    EXPECT_EQ(saved.back(), std::make_pair(qint64(10000), qint64(10000)));
    EXPECT_TRUE(std::is_sorted(saved.begin(), saved.end()));

    ReadLimits limits;
    qint64 calls = 0, lastDone = 0;
    limits.progress = [&](qint64 done, qint64 total) {
        ++calls;
        EXPECT_LE(done, total);
        lastDone = done;
    };
    EXPECT_EQ(Workbook::open(path, limits).worksheet(1).cellCount(), 10000);
    EXPECT_GT(calls, 0);
    EXPECT_GT(lastDone, 0);
}

// The sizes a zip's headers declare for its entries, set to `size` (a container that lies).
static QByteArray withDeclaredSizes(QByteArray zip, quint32 size) {
    const auto put = [&](qsizetype at) {
        for (int i = 0; i < 4; ++i)
            zip[at + i] = char((size >> (8 * i)) & 0xff);
    };
    for (qsizetype at = zip.indexOf("PK\x03\x04"); at >= 0; at = zip.indexOf("PK\x03\x04", at + 4))
        put(at + 22); // uncompressed size in the local header
    for (qsizetype at = zip.indexOf("PK\x01\x02"); at >= 0; at = zip.indexOf("PK\x01\x02", at + 4))
        put(at + 24); // uncompressed size in the central directory
    return zip;
}

TEST(XlsxLimits, EntryThatInflatesPastItsDeclaredSizeIsStoppedByTheCount) {
    testsupport::TempDir dir;
    QFile bomb(fixture(QStringLiteral("bad-bomb.xlsx")));
    ASSERT_TRUE(bomb.open(QIODevice::ReadOnly));
    const QString lying = dir.file(QStringLiteral("luegt.xlsx"));
    platform::writeFileSafely(lying, withDeclaredSizes(bomb.readAll(), 100));
    platform::sheet::ReadLimits limits;
    limits.maxEntryBytes = 1024 * 1024;
    try {
        Workbook::open(lying, limits);
        FAIL() << "the lying entry was read";
    } catch (const platform::Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("entpackt größer als 1 MB")))
            << e.message().toStdString();
    }
}
