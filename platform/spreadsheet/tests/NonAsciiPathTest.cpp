#include "platform/core/LibraryPath.h"
#include "platform/spreadsheet/Workbook.h"
#include "platform/spreadsheet/Worksheet.h"
#include "testsupport/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#ifdef Q_OS_WIN
#include <windows.h>
#endif

using platform::sheet::Workbook;

// A teacher's files lie below C:\Users\Jürgen on Windows: the writer (libxlsxwriter, which opens
// files in the ANSI code page there) and the reader (libzip, UTF-8) both reach them. "Łukasz"
// has no place in Windows-1252 and takes the folder's short name there.
TEST(NonAsciiPath, WorkbookIsWrittenAndReadBackBelowFoldersWithUmlautsAndOtherLetters) {
    testsupport::TempDir dir;
    for (const QString& folder : {QStringLiteral("Jürgen"), QStringLiteral("Łukasz Şükrü")}) {
        SCOPED_TRACE(folder.toStdString());
        ASSERT_TRUE(QDir(dir.path()).mkpath(folder + QStringLiteral("/Klassen")));
        const QString target = dir.file(folder + QStringLiteral("/Klassen/Schüler 3ä.xlsx"));
        Workbook book = Workbook::create();
        book.worksheet(1).setCellText(1, 1, QStringLiteral("Müller"));
        book.saveAs(target);
        ASSERT_TRUE(QFileInfo(target).isFile());
        // Nothing lands under another spelling of the name (a code page's '?' or mangled bytes).
        EXPECT_EQ(QDir(dir.file(folder + QStringLiteral("/Klassen"))).entryList(QDir::Files),
                  QStringList{QStringLiteral("Schüler 3ä.xlsx")});
        const Workbook read = Workbook::open(target);
        EXPECT_EQ(read.worksheet(1).cell(1, 1).toString(), QStringLiteral("Müller"));
    }
}

TEST(NonAsciiPath, LibrariesGetTheNameTheirEntryPointsTake) {
    const QString path = QStringLiteral("/tmp/Jürgen/k.xlsx");
#ifdef Q_OS_WIN
    EXPECT_EQ(platform::utf8LibraryPath(path), QByteArray("\\tmp\\J\xC3\xBCrgen\\k.xlsx"));
    // The German ANSI code page (Windows-1252) holds "ü" as one byte.
    if (GetACP() == 1252) {
        EXPECT_EQ(platform::ansiLibraryPath(path), QByteArray("\\tmp\\J\xFCrgen\\k.xlsx"));
    }
#else
    EXPECT_EQ(platform::utf8LibraryPath(path), QFile::encodeName(path));
    EXPECT_EQ(platform::ansiLibraryPath(path), QFile::encodeName(path));
#endif
}
