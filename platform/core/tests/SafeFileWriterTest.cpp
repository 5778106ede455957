#include "platform/core/Error.h"
#include "platform/core/SafeFileWriter.h"
#include "testsupport/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using platform::Error;
using platform::SafeFileWriter;

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

QStringList entries(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

TEST(SafeFileWriter, ReplacesTargetOnlyOnCommit) {
    testsupport::TempDir dir;
    const QString target = dir.file("a.txt");
    platform::writeFileSafely(target, "old");
    {
        SafeFileWriter w(target);
        w.write("new content");
        EXPECT_EQ(readAll(target), "old");
        w.commit();
    }
    EXPECT_EQ(readAll(target), "new content");
    EXPECT_EQ(entries(dir.path()), QStringList{"a.txt"});
}

TEST(SafeFileWriter, WithoutCommitOldFileStaysAndNoTempRemains) {
    testsupport::TempDir dir;
    const QString target = dir.file("a.txt");
    platform::writeFileSafely(target, "old");
    {
        SafeFileWriter w(target);
        w.write("half");
    }
    EXPECT_EQ(readAll(target), "old");
    EXPECT_EQ(entries(dir.path()), QStringList{"a.txt"});
}

TEST(SafeFileWriter, NewFileGetsOrdinaryPermissions) {
    testsupport::TempDir dir;
    const QString target = dir.file("n.txt");
    platform::writeFileSafely(target, "x");
    EXPECT_TRUE(QFile::permissions(target) & QFileDevice::ReadOther ||
                QFile::permissions(target) & QFileDevice::ReadOwner);
    EXPECT_TRUE(QFile::permissions(target) & QFileDevice::WriteOwner);
}

TEST(SafeFileWriter, RefusesTargetsThatAreNotRegularFiles) {
    testsupport::TempDir dir;
    QDir(dir.path()).mkdir("folder");
    for (const QString& target : {dir.file("folder"), QStringLiteral("/dev/null")}) {
        try {
            SafeFileWriter w(target);
            FAIL() << "accepted " << target.toStdString();
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains("keine gewöhnliche Datei")) << e.message().toStdString();
        }
    }
    EXPECT_TRUE(QFileInfo(QStringLiteral("/dev/null")).exists());
}

TEST(SafeFileWriter, MissingFolderOrPathBelowAFileIsReportedWithReason) {
    testsupport::TempDir dir;
    platform::writeFileSafely(dir.file("plain"), "x");
    const struct {
        QString target;
        QString reason;
    } cases[] = {
        {dir.file("missing/a.txt"), "nicht gefunden"},
        {dir.file("plain/a.txt"), "kein Ordner"},
    };
    for (const auto& c : cases) {
        try {
            platform::writeFileSafely(c.target, "x");
            FAIL() << "wrote " << c.target.toStdString();
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains(c.reason)) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QDir::toNativeSeparators(c.target)));
        }
    }
}

TEST(SafeFileWriter, TempPathCanBeWrittenByALibrary) {
    testsupport::TempDir dir;
    const QString target = dir.file("lib.bin");
    SafeFileWriter w(target);
    {
        QFile f(w.tempPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("from library");
    }
    w.commit();
    EXPECT_EQ(readAll(target), "from library");
}

TEST(SafeFileWriter, FailedCommitKeepsTheOldFileAndReportsTheReason) {
    testsupport::TempDir dir;
    const QString target = dir.file("a.txt");
    platform::writeFileSafely(target, "old");
    SafeFileWriter w(target);
    w.write("new");
    // The temporary file vanishes before the rename (as on a removed or full medium).
    ASSERT_TRUE(QFile::remove(w.tempPath()));
    try {
        w.commit();
        FAIL() << "commit succeeded without its file";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains("konnte nicht gespeichert werden")) << e.message().toStdString();
    }
    EXPECT_EQ(readAll(target), "old");
    EXPECT_EQ(entries(dir.path()), QStringList{"a.txt"});
}
