#include "platform/core/Strings.h"

#include <gtest/gtest.h>

TEST(StrTrimQuotes, RemovesOneMatchingPairOnly) {
    const struct {
        QString in, out;
    } cases[] = {
        {"\"abc\"", "abc"}, {"'abc'", "abc"}, {"\"abc'", "\"abc'"}, {"\"\"abc\"\"", "\"abc\""},
        {"\"", "\""},       {"\"\"", ""},     {"abc", "abc"},       {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::strTrimQuotes(c.in), c.out) << c.in.toStdString();
}

TEST(SplitTextLines, AnyLineEndAndNoEmptyLastLine) {
    const struct {
        QString in;
        QStringList lines;
    } cases[] = {
        {"a\r\nb\rc\n", {"a", "b", "c"}},
        {"a\n\nb", {"a", "", "b"}},
        {"\n", {""}},
        {"", {}},
        {"\r\n\r", {"", ""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::splitTextLines(c.in), c.lines) << c.in.toStdString();
}

TEST(ShownByteSize, BinaryUnitsWithAGermanDecimalComma) {
    const struct {
        qint64 bytes;
        const char* shown;
    } cases[] = {{512, "512 Bytes"},
                 {1024, "1 KB"},
                 {qint64(256) << 20, "256 MB"},
                 {qint64(3) << 29, "1,5 GB"},
                 {qint64(1) << 30, "1 GB"}};
    for (const auto& c : cases)
        EXPECT_EQ(platform::shownByteSize(c.bytes), QString::fromUtf8(c.shown)) << c.bytes;
}

TEST(ShownValue, OneLineAndCutShortAfterSixtyCharacters) {
    EXPECT_EQ(platform::shownValue(QStringLiteral("31.02.2015")), QStringLiteral("31.02.2015"));
    EXPECT_EQ(platform::shownValue(QStringLiteral("Zeile 1\r\nZeile 2")), QStringLiteral("Zeile 1  Zeile 2"));
    EXPECT_EQ(platform::shownValue(QString(60, u'x')), QString(60, u'x'));
    EXPECT_EQ(platform::shownValue(QString(61, u'x')), QString(60, u'x') + QStringLiteral("…"));
}
