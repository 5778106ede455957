/*
 * Checks how a merge gets its records into shape. A SELECT statement is parsed into a sheet name
 * and sort columns, a table is sorted by such columns, and raw rows are turned into a table with
 * headings. Each function is called on its own with small literal data, so the tests share no
 * state and can run in any order. Refusals are checked through the thrown platform::Error and, in
 * most cases, the wording of its German message.
 */
#include "platform/wordprocessor/MergeQuery.h"
#include "platform/core/Error.h"
#include "platform/wordprocessor/MergeDataSource.h"
#include "platform/wordprocessor/MergeTable.h"

#include "DocxTestSupport.h"

#include <gtest/gtest.h>

using namespace platform::word;

namespace {

struct QueryCase {
    const char* text;
    const char* sheet;
    // Runs in parallel with descending: entry i of one belongs to entry i of the other, so both
    // lists have the same length in each case.
    QStringList order;
    QList<bool> descending;
};

class QueryParsing : public ::testing::TestWithParam<QueryCase> {};

TEST_P(QueryParsing, ReadsSheetAndOrder) {
    const QueryCase& c = GetParam();
    const MergeQuery q = parseMergeQuery(QString::fromUtf8(c.text));
    EXPECT_EQ(q.sheet, QString::fromUtf8(c.sheet));
    EXPECT_EQ(q.orderBy, c.order);
    EXPECT_EQ(q.descending, c.descending);
}

// Keywords match in any case, and backticks, brackets and the trailing $ are stripped from names.
// A name with a blank, such as Vor Name, is quoted. ASC or no direction gives false, DESC gives
// true. An empty statement is accepted and yields an empty sheet name and no sort columns.
INSTANTIATE_TEST_SUITE_P(
    Forms, QueryParsing,
    ::testing::Values(QueryCase{"SELECT * FROM `Tabelle1$`", "Tabelle1", {}, {}},
                      QueryCase{"SELECT * FROM `Tabelle1$` ORDER BY Geschlecht,Name",
                                "Tabelle1",
                                {"Geschlecht", "Name"},
                                {false, false}},
                      QueryCase{"select * from [Tabelle1$] order by [Name] DESC, `Vor Name`",
                                "Tabelle1",
                                {"Name", "Vor Name"},
                                {true, false}},
                      QueryCase{"SELECT * FROM Tabelle1 ORDER BY Name ASC;", "Tabelle1", {"Name"}, {false}},
                      QueryCase{"", "", {}, {}}));

TEST(QueryParsing, RefusesOtherStatements) {
    // Other statements, a column list, a WHERE clause, an ORDER BY without a column, a trailing
    // comma and an unclosed quote are each refused, not partly applied.
    for (const char* text : {"DELETE FROM `Tabelle1$`", "SELECT Name FROM `Tabelle1$`",
                             "SELECT * FROM `Tabelle1$` WHERE Name='x'", "SELECT * FROM `Tabelle1$` ORDER BY",
                             "SELECT * FROM `Tabelle1$` ORDER BY Name,", "SELECT * FROM `Tabelle1"}) {
        try {
            parseMergeQuery(QString::fromUtf8(text));
            ADD_FAILURE() << "accepted: " << text;
        } catch (const platform::Error& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("nicht unterstützt")))
                << e.message().toStdString();
        }
    }
}

TEST(SortTable, IsStableAndUsesGermanCollation) {
    // Column Nr holds each row's starting position, so the joined numbers show the order after
    // sorting.
    MergeTable t =
        wordtest::table(QStringLiteral("Name;Geschlecht;Nr"),
                        {QStringLiteral("Zimmer;W;1"), QStringLiteral("Öztürk;M;2"),
                         QStringLiteral("Abel;W;3"), QStringLiteral("Ober;M;4"), QStringLiteral("Äbi;M;5"),
                         QStringLiteral("abel;M;6"), QStringLiteral("Abel;M;7")});
    // The lower-case name finds the heading Name. The three spellings of Abel count as equal and
    // stay 3,6,7; then follow Äbi (5), Ober (4), Öztürk (2) and Zimmer (1).
    sortTable(t, {QStringLiteral("name")});
    QStringList order;
    for (const auto& row : t.rows)
        order << row.at(2).toString();
    // Ä sorts with A and Ö with O (German collation, not code points); equal names keep their order.
    EXPECT_EQ(order.join(QLatin1Char(',')), QStringLiteral("3,6,7,5,4,2,1"));

    // The first column decides and the second breaks ties: the M rows come first as 6,7,5,4,2,
    // then the W rows as 3,1.
    sortTable(t, {QStringLiteral("Geschlecht"), QStringLiteral("Name")});
    order.clear();
    for (const auto& row : t.rows)
        order << row.at(2).toString();
    EXPECT_EQ(order.join(QLatin1Char(',')), QStringLiteral("6,7,5,4,2,3,1"));
}

TEST(SortTable, MissingColumnIsNamed) {
    MergeTable t = wordtest::table(QStringLiteral("Name;Vorname"), {QStringLiteral("a;b")});
    try {
        // The message must name the column that was asked for and list the headings the table does
        // have.
        sortTable(t, {QStringLiteral("Geschlecht")});
        FAIL() << "no error";
    } catch (const platform::Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("„Geschlecht“")));
        EXPECT_TRUE(e.message().contains(QStringLiteral("Name, Vorname")));
    }
}

TEST(TableFromRows, NamesEmptyHeadingsAndRefusesAnEmptyHeadingRow) {
    const MergeTable t = tableFromRows(QStringLiteral("Tabelle1"),
                                       {{QStringLiteral("Name"), QString(), QStringLiteral("Ort")},
                                        {QStringLiteral("A"), QStringLiteral("x"), QStringLiteral("B")},
                                        {QString(), QString(), QString()},
                                        {QStringLiteral("C")}});
    // An empty heading is named after its one-based position, so the second column becomes F2.
    EXPECT_EQ(t.headings, (QStringList{QStringLiteral("Name"), QStringLiteral("F2"), QStringLiteral("Ort")}));
    // Of the three rows below the headings the wholly empty one is dropped, which leaves two. The
    // one-cell row C is padded to the three heading columns.
    ASSERT_EQ(t.rows.size(), 2);
    EXPECT_EQ(t.rows.at(1).size(), 3);
    // A heading row with nothing but empty cells gives no column names, so it is refused even
    // though a data row follows.
    EXPECT_THROW(tableFromRows(QStringLiteral("Tabelle1"), {{QString(), QString()}, {QStringLiteral("a")}}),
                 platform::Error);
    EXPECT_THROW(tableFromRows(QStringLiteral("Tabelle1"), {}), platform::Error);
}

} // namespace
