// A workbook that cannot be written completely: the old file stays, and the message is German
// and names the file the user chose.
#include "platform/core/Error.h"
#include "platform/core/SafeFileWriter.h"
#include "platform/spreadsheet/Workbook.h"
#include "platform/spreadsheet/Worksheet.h"
#include "testsupport/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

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
    testsupport::TempDir dir;
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    expectSaveFailsAndKeepsTheOldFile(dir.path(), dir.file("mappe.xlsx"), "zu groß");
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
}

TEST(XlsxWriteFailure, FullFileSystem) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "a small tmpfs needs root; the file-size limit test covers the error path";
    testsupport::TempDir dir;
    const QString mountPoint = dir.file("klein");
    ASSERT_TRUE(QDir().mkpath(mountPoint));
    if (::mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "tmpfs cannot be mounted here: " << std::strerror(errno);
    expectSaveFailsAndKeepsTheOldFile(mountPoint, mountPoint + "/mappe.xlsx", "Kein Platz");
    ::umount(QFile::encodeName(mountPoint).constData());
}
