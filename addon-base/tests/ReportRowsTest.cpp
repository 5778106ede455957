#include "addon-base/ReportRows.h"

#include <gtest/gtest.h>

namespace {

using tavik::reportrows::assign;
using P = tavik::reportrows::Pupil;
using R = tavik::reportrows::Row;

} // namespace

// The key decides wherever a row has one; the name rule only pairs rows without a key.
TEST(ReportRows, TheKeyDecidesAndTheNameRulePairsOnlyRowsWithoutOne) {
    const struct {
        const char* what;
        QList<P> pupils;
        QList<R> rows;
        QList<int> expected;
    } cases[] = {
        {"a renamed pupil keeps her keyed row although the names now say otherwise",
         {{1, "Meier", "Jan"}, {2, "Meier", "Jan"}},
         {{2, "Meier", "Jan"}, {1, "Meier", "Jan"}},
         {1, 0}},
        {"a keyed row is never handed to another pupil by name",
         {{1, "Meier", "Jan"}},
         {{7, "Meier", "Jan"}},
         {-1}},
        {"rows without a key: exact names first, in row order",
         {{1, "Meier", "Jan"}, {2, "Meier", "Jana"}},
         {{0, "Meier", "Jana"}, {0, "Meier", "Jan"}},
         {1, 0}},
        {"namesakes take the free rows of their name in turn",
         {{1, "Koch", "Leon"}, {2, "Koch", "Leon"}},
         {{0, "Koch", "Leon"}, {0, "Koch", "Leon"}},
         {0, 1}},
        {"a keyed pupil leaves the free row of the name to the namesake",
         {{1, "Koch", "Leon"}, {2, "Koch", "Leon"}},
         {{0, "Koch", "Leon"}, {1, "Koch", "Leon"}},
         {1, 0}},
        {"a prefix pairs the one free row no other pupil reaches",
         {{1, "Lange", "Zoë"}, {2, "Meier", "Jan"}},
         {{0, "Lange", "Zoë Sophie"}},
         {0, -1}},
        {"a prefix two pupils reach pairs nobody",
         {{1, "Meier", "Jan"}, {2, "Meier", "Ja"}},
         {{0, "Meier", "Janine"}},
         {-1, -1}},
        {"an empty first name matches only exactly", {{1, "Meier", ""}}, {{0, "Meier", "Jan"}}, {-1}},
        {"a pupil without a key (a table without the field) is paired by name",
         {{0, "Meier", "Jan"}},
         {{0, "Meier", "Jan"}},
         {0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(assign(c.pupils, c.rows), c.expected) << c.what;
}
