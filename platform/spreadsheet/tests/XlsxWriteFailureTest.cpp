// A workbook that cannot be written completely: the old file stays, and the message is German
// and names the file the user chose.
#include "platform/core/Error.h"
#include "platform/core/SafeFileWriter.h"
#include "platform/spreadsheet/Workbook.h"
#include "platform/spreadsheet/Worksheet.h"
#include "testsupport/FileSystemLimits.h"
#include "testsupport/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using platform::sheet::Workbook;

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Some hundred kilobytes of packed workbook: texts that do not compress away.
Workbook largeWorkbook() {
    Workbook book = Workbook::create();
    auto& sheet = book.worksheet(1);
    quint32 seed = 7;
    for (int row = 1; row <= 4000; ++row)
        for (int column = 1; column <= 8; ++column) {
            seed = seed * 1103515245u + 12345u;
            sheet.setCellText(row, column, QString::number(seed, 36) + QString::number(row * column));
        }
    return book;
}

void expectSaveFailsAndKeepsTheOldFile(const QString& folder, const QString& target, const QString& reason) {
    platform::writeFileSafely(target, "alte Mappe");
    try {
        largeWorkbook().saveAs(target);
        FAIL() << "saved";
    } catch (const platform::Error& e) {
        EXPECT_TRUE(e.message().contains("\"" + QDir::toNativeSeparators(target) + "\""))
            << e.message().toStdString();
        EXPECT_TRUE(e.message().contains("konnte nicht geschrieben werden")) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(reason)) << e.message().toStdString();
        EXPECT_FALSE(e.fullText().contains(".tmp-")) << e.fullText().toStdString();
    }
    EXPECT_EQ(readAll(target), "alte Mappe");
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QFileInfo(target).fileName()});
}

} // namespace

TEST(XlsxWriteFailure, FileSizeLimit) {
    if (!testsupport::FileSizeLimit::supported())
        GTEST_SKIP() << testsupport::FileSizeLimit::unsupportedReason().toStdString();
    testsupport::TempDir dir;
    const testsupport::FileSizeLimit limit(64 * 1024);
    expectSaveFailsAndKeepsTheOldFile(dir.path(), dir.file("mappe.xlsx"), "zu groß");
}

TEST(XlsxWriteFailure, FullFileSystem) {
    testsupport::TempDir dir;
    const QString mountPoint = dir.file("klein");
    const testsupport::SmallFileSystem small(mountPoint, "64k");
    if (!small.mounted())
        GTEST_SKIP() << small.why().toStdString();
    expectSaveFailsAndKeepsTheOldFile(mountPoint, mountPoint + "/mappe.xlsx", "Kein Platz");
}
