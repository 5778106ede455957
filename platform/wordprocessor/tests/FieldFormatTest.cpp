/*
 * Checks the text side of fields without any document: date and number pictures, case switches,
 * comparisons, reading values from text, and splitting an instruction into words and switches. The
 * functions under test get their input as arguments, so the cases are independent and can run in
 * any order. One German locale is shared by the tests that need one. Most cases are tables of
 * input and expected output, and the last test builds instruction characters by hand to imitate
 * nested results.
 */
#include "platform/wordprocessor/FieldFormat.h"
#include "platform/core/Error.h"
#include "platform/wordprocessor/FieldCode.h"

#include "DocxTestSupport.h"

#include <gtest/gtest.h>
#include <limits>

using namespace platform::word;

namespace {

// Fixed instead of taken from the system, so decimal commas, grouping dots and month names do not
// depend on the machine.
const QLocale german(QLocale::German, QLocale::Germany);

// Both texts are UTF-8 literals and become QString only inside the test.
struct PictureCase {
    const char* picture;
    const char* expected;
};

class DatePictures : public ::testing::TestWithParam<PictureCase> {};

// The time has single-digit parts so that padding shows: HH:mm:ss gives 07:05:09, while H and m
// give 7 and 5. Day and month have two digits, so d and dd look alike here.
TEST_P(DatePictures, Friday19December2025At0705) {
    const QDateTime when(QDate(2025, 12, 19), QTime(7, 5, 9));
    EXPECT_EQ(formatDatePicture(when, QString::fromUtf8(GetParam().picture), german),
              QString::fromUtf8(GetParam().expected));
}

// MM is the month and mm the minutes, so case matters there, while DD and YYYY are accepted like
// dd and yyyy. Text in single quotes is copied, which protects the letters of 'am' and 'Uhr' from
// being read as picture letters.
INSTANTIATE_TEST_SUITE_P(
    German, DatePictures,
    ::testing::Values(PictureCase{"dd.MM.yyyy", "19.12.2025"}, PictureCase{"d.M.yy", "19.12.25"},
                      PictureCase{"dddd, d. MMMM yyyy", "Freitag, 19. Dezember 2025"},
                      PictureCase{"ddd, d. MMM", "Fr, 19. Dez"}, PictureCase{"DD.MM.YYYY", "19.12.2025"},
                      PictureCase{"HH:mm:ss", "07:05:09"}, PictureCase{"h:mm AM/PM", "7:05 AM"},
                      PictureCase{"H 'Uhr' m", "7 Uhr 5"}, PictureCase{"'am' d.", "am 19."}));

// Each tuple holds the value, the picture and the expected text, in that order.
class NumberPictures : public ::testing::TestWithParam<std::tuple<double, const char*, const char*>> {};

TEST_P(NumberPictures, GermanSeparators) {
    const auto& [value, picture, expected] = GetParam();
    EXPECT_EQ(formatNumberPicture(value, QString::fromUtf8(picture), german), QString::fromUtf8(expected))
        << picture;
}

// Halves round away from zero, so -2.5 becomes -3. A # without a digit leaves a blank in front of
// the number, as in "$ 15", but nothing after the comma: 0.5 with #,## gives " ,5". An x cuts off
// higher digits, turning 1234 into 234. A second section after the semicolon serves negative
// values and replaces their sign. The literal 9007199254740993 has no exact double and is already
// ...992 when it arrives. The product -1e300 * 1e10 overflows to minus infinity, which prints as
// "---" just like NaN.
INSTANTIATE_TEST_SUITE_P(
    German, NumberPictures,
    ::testing::Values(std::make_tuple(2.5, "0,00", "2,50"), std::make_tuple(2.345, "0,0", "2,3"),
                      std::make_tuple(2.35, "0,0", "2,4"), std::make_tuple(-2.5, "0", "-3"),
                      std::make_tuple(1234567.891, "#.##0,00", "1.234.567,89"),
                      std::make_tuple(5.0, "#.##0,00", "5,00"), std::make_tuple(15.0, "$###", "$ 15"),
                      std::make_tuple(7.0, "00", "07"), std::make_tuple(0.5, "#,##", " ,5"),
                      std::make_tuple(12.0, "0 'Punkte'", "12 Punkte"), std::make_tuple(-3.0, "0;(0)", "(3)"),
                      std::make_tuple(3.0, "+0", "+3"), std::make_tuple(-3.0, "-0", "-3"),
                      std::make_tuple(3.0, "-0", " 3"), std::make_tuple(1234.0, "x##", "234"),
                      std::make_tuple(3.0, "0,0 €", "3,0 €"),
                      // Near and beyond 2^53: the double's own digits, never rounding noise.
                      std::make_tuple(4503599627370497.0, "0", "4503599627370497"),
                      std::make_tuple(9007199254740993.0, "0", "9007199254740992"),
                      std::make_tuple(1e22, "#.##0", "10.000.000.000.000.000.000.000"),
                      std::make_tuple(1e17, "0,00", "100000000000000000,00"),
                      std::make_tuple(123456789012345.67, "0,00", "123456789012345,67"),
                      std::make_tuple(-1e300 * 1e10, "0", "---"),
                      std::make_tuple(std::numeric_limits<double>::quiet_NaN(), "0,0", "---")));

// Upper can lengthen a text, since ß becomes SS. Caps also raises the letter after a hyphen,
// whereas FirstCap touches only the first letter of the whole text. The two FORMAT switches return
// the text unchanged.
TEST(TextFormats, CaseSwitches) {
    const struct {
        const char* format;
        const char* in;
        const char* out;
    } cases[] = {{"Upper", "straße", "STRASSE"},
                 {"lower", "ÄRGER", "ärger"},
                 {"FirstCap", "über alles", "Über alles"},
                 {"Caps", "anna-lena müller", "Anna-Lena Müller"},
                 {"MERGEFORMAT", "so", "so"},
                 {"CHARFORMAT", "so", "so"}};
    for (const auto& c : cases)
        EXPECT_EQ(applyTextFormat(QString::fromUtf8(c.in), QString::fromUtf8(c.format), german),
                  QString::fromUtf8(c.out))
            << c.format;
}

// Operands compare as numbers only if both are numbers: 10 > 9 holds, but against 9x the texts are
// compared and "1" sorts before "9". Texts are case-sensitive. A ? stands for exactly one
// character, so M?r does not match Meier, and * also matches an empty text.
TEST(Comparisons, OperatorsNumbersTextsAndWildcards) {
    const struct {
        const char* left;
        const char* op;
        const char* right;
        bool result;
    } cases[] = {{"W", "=", "W", true},          {"W", "=", "w", false},        {"W", "<>", "M", true},
                 {"10", ">", "9", true},         {"10", ">", "9x", false},      {"2,5", "=", "2.5", true},
                 {"Meier", "=", "M*r", true},    {"Meier", "=", "M?ier", true}, {"Meier", "=", "M?r", false},
                 {"Meier", "<>", "*ei*", false}, {"", "=", "", true},           {"", "=", "*", true},
                 {"a", "<", "b", true},          {"b", "<=", "b", true},        {"3", ">=", "4", false}};
    for (const auto& c : cases)
        EXPECT_EQ(compareOperands(QString::fromUtf8(c.left), QString::fromUtf8(c.op),
                                  QString::fromUtf8(c.right), german),
                  c.result)
            << c.left << ' ' << c.op << ' ' << c.right;
    // An unknown operator is an error and does not count as a false comparison.
    EXPECT_THROW(compareOperands(QStringLiteral("a"), QStringLiteral("=="), QStringLiteral("a"), german),
                 platform::Error);
}

TEST(Values, NumbersAndDatesFromText) {
    // The result may be absent, so these comparisons also check that a number was found. The dot
    // is accepted as a decimal point although German uses it for grouping.
    EXPECT_EQ(numberValue(QStringLiteral("2,5"), german), 2.5);
    EXPECT_EQ(numberValue(QStringLiteral("2.5"), german), 2.5);
    EXPECT_FALSE(numberValue(QStringLiteral("gut"), german));
    // Three spellings have to give the same day: the day comes before the month in the dotted
    // forms, and the two-digit year 25 means 2025.
    EXPECT_EQ(dateValue(QStringLiteral("03.07.2025"), german)->date(), QDate(2025, 7, 3));
    EXPECT_EQ(dateValue(QStringLiteral("2025-07-03"), german)->date(), QDate(2025, 7, 3));
    EXPECT_EQ(dateValue(QStringLiteral("3.7.25"), german)->date(), QDate(2025, 7, 3));
    // Dots and blanks without digits are no date, which is reported as an absent value.
    EXPECT_FALSE(dateValue(QStringLiteral(".  ."), german));
    // Whole numbers print without decimals, so a 3.0 from the data reads as 3.
    EXPECT_EQ(valueText(QVariant(3.0), german), QStringLiteral("3"));
    EXPECT_EQ(valueText(QVariant(2.25), german), QStringLiteral("2,25"));
    EXPECT_EQ(valueText(QVariant(QDate(2025, 7, 3)), german), QStringLiteral("03.07.2025"));
}

TEST(FieldCodes, WordsQuotesSwitchesAndLiterals) {
    // The quoted \b argument keeps its trailing blank, while the unquoted picture ends at the
    // blank and keeps its final dot.
    const FieldCode code = parseFieldCode(
        codeText(QStringLiteral(" MERGEFIELD \"Vor Name\" \\b \"Liebe \" \\* Upper \\@ dd.MM. ")));
    EXPECT_EQ(code.type, QStringLiteral("MERGEFIELD"));
    // Switch arguments are stored with their switches, so the column name is the only word left.
    ASSERT_EQ(code.words.size(), 1u);
    EXPECT_EQ(code.words[0].plain(), QStringLiteral("Vor Name"));
    ASSERT_EQ(code.switches.size(), 3u);
    EXPECT_EQ(code.findSwitch(QLatin1Char('b'))->argument.plain(), QStringLiteral("Liebe "));
    EXPECT_EQ(code.findSwitch(QLatin1Char('*'))->argument.plain(), QStringLiteral("Upper"));
    EXPECT_EQ(code.findSwitch(QLatin1Char('@'))->argument.plain(), QStringLiteral("dd.MM."));

    // A nested result with quotes and spaces stays one operand; an empty one still counts.
    CodeText ifCode = codeText(QStringLiteral(" IF "));
    // Characters marked literal stand for a nested result: their blanks and quotation marks are
    // content and do not split or delimit.
    for (const QChar c : QStringLiteral("a \"b\""))
        ifCode.push_back(CodeChar{c, true, -1, false});
    // These are typed characters again, so the quotation marks around x delimit it and are
    // removed.
    for (const QChar c : QStringLiteral(" = \"x\" "))
        ifCode.push_back(CodeChar{c, false, -1, false});
    // Placeholder for a nested result without text. It carries no character but still produces the
    // fourth word, so the operands keep their positions.
    ifCode.push_back(CodeChar{QChar(), true, -1, true});
    const FieldCode parsed = parseFieldCode(ifCode);
    ASSERT_EQ(parsed.words.size(), 4u);
    EXPECT_EQ(parsed.words[0].plain(), QStringLiteral("a \"b\""));
    EXPECT_EQ(parsed.words[2].plain(), QStringLiteral("x"));
    EXPECT_EQ(parsed.words[3].plain(), QString());
}

} // namespace
