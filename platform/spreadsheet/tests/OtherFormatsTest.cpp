#include "SheetTestSupport.h"

#include "platform/core/Error.h"
#include "platform/core/SafeFileWriter.h"
#include "platform/spreadsheet/Workbook.h"
#include "testsupport/TestSupport.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <gtest/gtest.h>

using namespace platform::sheet;
using namespace sheettest;

namespace {

// Replaces PATH for one test, so that a LibreOffice on this machine is not used and a stand-in
// can be put in its place.
class PathOverride {
public:
    explicit PathOverride(const QString& path) : m_old(qgetenv("PATH")) {
        qputenv("PATH", QFile::encodeName(path));
    }
    ~PathOverride() { qputenv("PATH", m_old); }

private:
    QByteArray m_old;
};

} // namespace

TEST(Ods, ReadsLibreOfficeTablesWithoutExpandingRepeats) {
    const Workbook book = Workbook::open(fixture(QStringLiteral("libreoffice.ods")));
    EXPECT_EQ(book.worksheetNames(),
              QStringList({QStringLiteral("Klasse 3b"), QStringLiteral("Zweites Blatt")}));
    expectSameCells(simpleSheet(Booleans::AsNumbers, true), cellsOf(book.worksheet(1)),
                    QStringLiteral("libreoffice.ods"));
    EXPECT_EQ(book.worksheet(1).usedRange().address(), "$A$1:$AAB$9");
    EXPECT_EQ(book.worksheet(2).usedRange().address(), "$A$1");
}

TEST(Ods, HandMadeContentCoversTypesRepeatsMergesAndComments) {
    const Workbook book = Workbook::open(fixture(QStringLiteral("handmade.ods")));
    ASSERT_EQ(book.worksheetCount(), 2);
    const Cells expected = {
        {{3, 3}, true},
        {{3, 4}, QTime(13, 45)},
        {{3, 5}, QStringLiteral("zwei   Leer\tTab\nzweiter Absatz")},
        {{3, 6}, QStringLiteral("mit Kommentar")}, // the comment is no cell text
        {{3, 7}, QDateTime(QDate(2016, 1, 2), QTime(8, 30))},
        {{3, 8}, 0.25},
        // A merged cell, then a value repeated over two columns, in a row repeated twice.
        {{4, 1}, 7.0},
        {{4, 3}, QStringLiteral("doppelt")},
        {{4, 4}, QStringLiteral("doppelt")},
        {{5, 1}, 7.0},
        {{5, 3}, QStringLiteral("doppelt")},
        {{5, 4}, QStringLiteral("doppelt")},
    };
    expectSameCells(expected, cellsOf(book.worksheet(1)), QStringLiteral("handmade.ods"));
    EXPECT_EQ(book.worksheet(1).usedRange().address(), "$A$3:$H$5");
    // A sheet of nothing but repeated empty cells stays empty.
    EXPECT_TRUE(book.worksheet(QStringLiteral("Leer")).isEmpty());
}

TEST(Ods, RepeatedValuesCountAgainstTheCellLimit) {
    ReadLimits limits;
    limits.maxCells = 11;
    EXPECT_THROW(Workbook::open(fixture(QStringLiteral("handmade.ods")), limits), platform::Error);
    limits.maxCells = 12;
    EXPECT_NO_THROW(Workbook::open(fixture(QStringLiteral("handmade.ods")), limits));
}

TEST(Xls, ReadsAnXlsWrittenByLibreOffice) {
    const Workbook book = Workbook::open(fixture(QStringLiteral("libreoffice.xls")));
    EXPECT_EQ(book.worksheetNames(),
              QStringList({QStringLiteral("Klasse 3b"), QStringLiteral("Zweites Blatt")}));
    // The .xls grid ends at column IV.
    expectSameCells(simpleSheet(Booleans::Real, false), cellsOf(book.worksheet(1)),
                    QStringLiteral("libreoffice.xls"));
    EXPECT_EQ(book.worksheet(2).cell(1, 1), QVariant(QStringLiteral("nur eins")));
}

TEST(Xls, WithoutLibreOfficeAnUnreadableXlsAsksForXlsx) {
    testsupport::TempDir bin;
    PathOverride path(bin.path());
    try {
        Workbook::open(fixture(QStringLiteral("libreoffice-chart.xls")));
        FAIL() << "no error";
    } catch (const platform::Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("als Excel-Arbeitsmappe (.xlsx)")))
            << e.message().toStdString();
    }
}

// FreeXL cannot open an .xls with a chart; LibreOffice converts it in a private folder. A
// stand-in for soffice records its arguments and "converts" by copying the workbook the .xls was
// made from, so the test needs no LibreOffice.
TEST(Xls, AnUnreadableXlsIsConvertedByLibreOffice) {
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

    const Workbook book = Workbook::open(fixture(QStringLiteral("libreoffice-chart.xls")));
    EXPECT_EQ(book.worksheetNames(), QStringList({QStringLiteral("Schüler Liste"), QStringLiteral("Daten")}));
    EXPECT_EQ(book.worksheet(1).cell(2, 4), QVariant(12.5));

    QFile args(log);
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    const QStringList argv = QString::fromUtf8(args.readAll()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(argv.size(), 7) << argv.join(u' ').toStdString();
    EXPECT_TRUE(argv[0].startsWith(QStringLiteral("-env:UserInstallation=file:///")));
    EXPECT_EQ(argv.mid(1, 4), QStringList({QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                                           QStringLiteral("xlsx"), QStringLiteral("--outdir")}));
    EXPECT_EQ(argv[6], fixture(QStringLiteral("libreoffice-chart.xls")));
}

TEST(Xls, AFailedConversionGivesAGermanMessage) {
    testsupport::TempDir bin;
    const QString soffice = bin.file(QStringLiteral("soffice"));
    platform::writeFileSafely(soffice, QByteArray("#!/bin/sh\nexit 1\n"));
    QFile::setPermissions(soffice, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    PathOverride path(bin.path());
    try {
        Workbook::open(fixture(QStringLiteral("libreoffice-chart.xls")));
        FAIL() << "no error";
    } catch (const platform::Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("auch nicht mit LibreOffice")))
            << e.message().toStdString();
    }
}
