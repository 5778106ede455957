#include "platform/core/Strings.h"

#include <gtest/gtest.h>

TEST(StrTrimQuotes, RemovesOneMatchingPairOnly) {
    const struct {
        QString in, out;
    } cases[] = {
        {"\"abc\"", "abc"}, {"'abc'", "abc"},   {"\"abc'", "\"abc'"}, {"\"\"abc\"\"", "\"abc\""},
        {"\"", "\""},       {"\"\"", ""},       {"abc", "abc"},       {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::strTrimQuotes(c.in), c.out) << c.in.toStdString();
}
