// Conditions of LibreOffice's fields as Writer stores them, evaluated against a record.
#include "platform/wordprocessor/odt/OdtCondition.h"
#include "platform/core/Error.h"
#include "platform/wordprocessor/tests/DocxTestSupport.h"

#include <gtest/gtest.h>

using platform::word::odt::OdtCondition;

namespace {

// Row 0 is Anna and row 1 is Ben. Ben's Versetzt cell is empty, which lets a bare field act as a
// yes/no test, and Note Deutsch provides a column name with a blank.
const platform::word::MergeTable kTable =
    wordtest::table(QStringLiteral("Name;Geschlecht;Versetzt;Fehltage;Note Deutsch"),
                    {QStringLiteral("Anna;W;X;12;2"), QStringLiteral("Ben;M;;3;4")});

// Parses the condition anew for each call, with the nesting limit 64. A parse error leaves as an
// exception and fails the calling test.
bool holds(const QString& condition, int row) {
    return OdtCondition(condition, kTable, QStringLiteral("Tabelle1"), 64).holds(kTable, row);
}

// Returns the error text, or an empty string when the condition is accepted. It only constructs
// the object, so a refusal has to come from parsing and not from a later call of holds.
QString refusal(const QString& condition, int maxDepth = 64) {
    try {
        OdtCondition(condition, kTable, QStringLiteral("Tabelle1"), maxDepth);
    } catch (const platform::Error& e) {
        return e.message();
    }
    return {};
}

} // namespace

TEST(OdtCondition, EvaluatesWriterSyntaxForEachRecord) {
    struct Case {
        const char* condition;
        bool anna;
        bool ben;
    };
    // A field may be written with or without the leading Steuerdatei part, the brackets and the
    // ooow: prefix. Operators come as symbols or as words such as EQ, GT and LEQ. A bare field is
    // true when its cell has text. In the case with NOT (... >= 12), Anna's 12 makes the bracket
    // true and the negation false, while Ben already fails the first half. An empty condition
    // holds for neither record.
    const Case cases[] = {
        {"ooow:[Tabelle1.Geschlecht] == \"W\"", true, false},
        {"ooow:[Steuerdatei.Tabelle1.Geschlecht] != \"W\"", false, true},
        {"ooow:[Tabelle1.Versetzt] <> \"X\"", false, true},
        {"Steuerdatei.Tabelle1.Geschlecht EQ \"M\"", false, true},
        {"ooow:[Tabelle1.Versetzt]", true, false},
        {"ooow:NOT [Tabelle1.Versetzt]", false, true},
        {"ooow:![Tabelle1.Versetzt]", false, true},
        {"ooow:[Tabelle1.Geschlecht] == \"W\" AND [Tabelle1.Fehltage] > 10", true, false},
        {"ooow:[Tabelle1.Geschlecht] == \"W\" OR [Tabelle1.Fehltage] < 5", true, true},
        {"ooow:[Tabelle1.Geschlecht] == \"W\" && NOT ([Tabelle1.Fehltage] >= 12)", false, false},
        // numbers compare as numbers: 12 > 3, though "12" < "3" as texts
        {"ooow:[Tabelle1.Fehltage] GT 5", true, false},
        {"ooow:[Tabelle1.Fehltage] + 1 == 13", true, false},
        {"ooow:[Tabelle1.Note Deutsch] LEQ 2", true, false},
        {"ooow:[Tabelle1.Geschlecht] == \"w\"", false, false}, // texts are case-sensitive
        {"ooow:[Tabelle1.Name] < \"B\"", true, false},
        {"ooow:TRUE", true, true},
        {"", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(holds(QString::fromUtf8(c.condition), 0), c.anna) << c.condition;
        EXPECT_EQ(holds(QString::fromUtf8(c.condition), 1), c.ben) << c.condition;
    }
}

TEST(OdtCondition, RefusesWhatItCannotReadWithTheConditionNamed) {
    // The misspelt column is refused with its own name and the headings that exist.
    const QString missing = refusal(QStringLiteral("ooow:[Tabelle1.Geschlect] == \"W\""));
    EXPECT_TRUE(missing.contains(QStringLiteral("„Geschlect“"))) << missing.toStdString();
    EXPECT_TRUE(missing.contains(QStringLiteral("Name, Geschlecht, Versetzt"))) << missing.toStdString();

    // An unclosed text, a missing right operand, an unclosed parenthesis and an unknown operator
    // must each quote the whole condition, so that it can be found in the template.
    for (const char* bad : {"ooow:[Tabelle1.Geschlecht] == \"W", "ooow:[Tabelle1.Geschlecht] ==",
                            "ooow:([Tabelle1.Geschlecht] == \"W\"", "ooow:[Tabelle1.Geschlecht] # 1"}) {
        const QString message = refusal(QString::fromUtf8(bad));
        EXPECT_TRUE(message.contains(QStringLiteral("kann nicht gelesen werden"))) << bad;
        EXPECT_TRUE(message.contains(QString::fromUtf8(bad))) << bad;
    }
    // The table name inside the brackets has to match the sheet name given to the constructor.
    EXPECT_TRUE(refusal(QStringLiteral("ooow:[Tabelle2.Geschlecht] == \"W\""))
                    .contains(QStringLiteral("„Tabelle2“")));

    // Deep nesting is refused, whether by parentheses, negations or long chains.
    const QString parentheses = QString(100, u'(') + QStringLiteral("TRUE") + QString(100, u')');
    // A chain without any parentheses still counts towards the depth: its 100 OR links exceed the
    // limit of 64 just as the 100 brackets or negations do.
    QString chain = QStringLiteral("TRUE");
    for (int i = 0; i < 100; ++i)
        chain += QStringLiteral(" OR TRUE");
    for (const QString& deep : {parentheses, QString(100, u'!') + QStringLiteral("TRUE"), chain})
        EXPECT_TRUE(refusal(deep).contains(QStringLiteral("zu tief verschachtelt")))
            << deep.left(30).toStdString();
    // Ten levels stay below the limit, so ordinary nesting is still accepted.
    EXPECT_TRUE(refusal(QString(10, u'(') + QStringLiteral("TRUE") + QString(10, u')')).isEmpty());
}
