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
// and "Şükrü" have no place in Windows-1252: the workbook is written in the temporary folder
// there and copied to its place, and nothing of it stays behind in the temporary folder.
TEST(NonAsciiPath, WorkbookIsWrittenAndReadBackBelowFoldersWithUmlautsAndOtherLetters) {
    const auto detours = [] {
        return QDir::temp().entryList({QStringLiteral("tavik-mappe-*")}, QDir::Files | QDir::Hidden);
    };
    const QStringList detoursBefore = detours();
    const struct {
        QString folder;
        QString file;
    } cases[] = {
        {QStringLiteral("Jürgen"), QStringLiteral("Schüler 3ä.xlsx")},
        {QStringLiteral("Łukasz Şükrü"), QStringLiteral("Schüler 3ä.xlsx")},
        {QStringLiteral("Jürgen"), QStringLiteral("Zoë Şahin.xlsx")},
    };
    for (const auto& [folder, file] : cases) {
        SCOPED_TRACE((folder + '/' + file).toStdString());
        testsupport::TempDir dir;
        ASSERT_TRUE(QDir(dir.path()).mkpath(folder + QStringLiteral("/Klassen")));
        const QString target = dir.file(folder + QStringLiteral("/Klassen/") + file);
        Workbook book = Workbook::create();
        book.worksheet(1).setCellText(1, 1, QStringLiteral("Müller"));
        book.saveAs(target);
        ASSERT_TRUE(QFileInfo(target).isFile());
        // Nothing lands under another spelling of the name (a code page's '?' or mangled bytes).
        EXPECT_EQ(QDir(dir.file(folder + QStringLiteral("/Klassen"))).entryList(QDir::Files | QDir::Hidden),
                  QStringList{file});
        const Workbook read = Workbook::open(target);
        EXPECT_EQ(read.worksheet(1).cell(1, 1).toString(), QStringLiteral("Müller"));
    }
    EXPECT_EQ(detours(), detoursBefore);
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
