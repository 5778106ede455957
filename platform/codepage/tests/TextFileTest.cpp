#include "platform/codepage/TextFile.h"

#include "platform/core/Error.h"
#include "testsupport/TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace platform::codepage;

namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QString refusal(const QString& path, qint64 maxBytes) {
    try {
        readTextLines(path, maxBytes, QStringLiteral("Die Liste"));
    } catch (const platform::Error& e) {
        return e.message();
    }
    return {};
}

TEST(ReadTextFile, DecodesAndSplitsUpToTheLimit) {
    testsupport::TempDir dir;
    writeFile(dir.file("liste.txt"), "gr\xFCn\r\nblau\n");
    EXPECT_EQ(readTextLines(dir.file("liste.txt"), 11, QStringLiteral("Die Liste")),
              QStringList({QStringLiteral("grün"), QStringLiteral("blau")}));
}

TEST(ReadTextFile, RefusesWithTheFileAndTheLimitNamed) {
    testsupport::TempDir dir;
    writeFile(dir.file("gross.txt"), QByteArray((1 << 20) + 1, 'x'));
    const QString large = refusal(dir.file("gross.txt"), 1 << 20);
    EXPECT_TRUE(large.contains(QStringLiteral("Die Liste"))) << large.toStdString();
    EXPECT_TRUE(large.contains(QStringLiteral("gross.txt"))) << large.toStdString();
    EXPECT_TRUE(large.contains(QStringLiteral("1 MiB"))) << large.toStdString();

    for (const QString& path : {dir.file("fehlt.txt"), dir.path(), QStringLiteral("/dev/zero")}) {
        const QString message = refusal(path, 1 << 20);
        EXPECT_TRUE(message.contains(QStringLiteral("kann nicht gelesen werden"))) << path.toStdString();
    }
}

TEST(ReadTextFile, LimitTexts) {
    EXPECT_EQ(byteLimitText(4 << 20), QStringLiteral("4 MiB"));
    EXPECT_EQ(byteLimitText(64 << 10), QStringLiteral("64 KiB"));
    EXPECT_EQ(byteLimitText(1000), QStringLiteral("1000 Bytes"));
}

} // namespace
