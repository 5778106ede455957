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
