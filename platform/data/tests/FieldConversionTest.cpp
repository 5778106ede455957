/*
 * Checks the conversions between a field's typed value, its German text and its stored form.
 * valueToText and textToValue cover output and input, toStorage and fromStorage must undo each
 * other, and coerceValue fits values of another type to the field. Most tests walk a table of
 * cases and name the failing one in the output. The locale is handed to the functions that need
 * one, so the tests share nothing but a constant.
 */
#include "platform/data/FieldConversion.h"
#include "platform/core/Error.h"

#include <QDate>
#include <gtest/gtest.h>

using namespace platform::data;

namespace {

const QLocale german(QLocale::German, QLocale::Germany);

} // namespace

TEST(FieldConversionTest, GermanTextFormsOfValues) {
    // Dates carry four-digit years, so 1916 and 2016 stay apart. 9000000000 does not fit in 32
    // bits, and a null gives an empty text.
    const struct {
        FieldType type;
        QVariant value;
        const char* text;
    } cases[] = {
        {FieldType::Float, 12.5, "12,5"},
        {FieldType::Float, 1234567.25, "1234567,25"}, // no group separators
        {FieldType::Float, -0.0001, "-0,0001"},
        {FieldType::Currency, 3.0, "3"},
        {FieldType::Integer, qlonglong(1067), "1067"},
        {FieldType::LargeInt, qlonglong(9000000000LL), "9000000000"},
        {FieldType::Boolean, true, "Wahr"},
        {FieldType::Boolean, false, "Falsch"},
        {FieldType::Date, QDate(2016, 3, 15), "15.03.2016"},
        {FieldType::Date, QDate(1916, 3, 15), "15.03.1916"},
        {FieldType::Time, QTime(14, 30, 0), "14:30:00"},
        {FieldType::DateTime, QDateTime(QDate(2016, 3, 15), QTime(14, 30)), "15.03.2016 14:30:00"},
        {FieldType::String, QString("01067"), "01067"},
        {FieldType::Integer, QVariant(), ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(valueToText(c.type, c.value, german), QString::fromUtf8(c.text)) << c.text;
    }
}

TEST(FieldConversionTest, TextsAcceptedOnInput) {
    // Blanks around a number are ignored but kept in a memo. An empty text becomes null for a
    // String field too, so the two are not told apart. -32768 is the lowest SmallInt, and a
    // DateTime without a time means midnight.
    const struct {
        FieldType type;
        const char* text;
        QVariant value;
    } cases[] = {
        {FieldType::Float, "12,5", 12.5},
        {FieldType::Float, " 7 ", 7.0},
        {FieldType::BCD, "-3,25", -3.25},
        {FieldType::Integer, "+42", qlonglong(42)},
        {FieldType::SmallInt, "-32768", qlonglong(-32768)},
        {FieldType::Boolean, "Wahr", true},
        {FieldType::Boolean, "falsch", false},
        {FieldType::Boolean, "TRUE", true},
        {FieldType::Boolean, "false", false},
        {FieldType::Boolean, "1", true},
        {FieldType::Boolean, "0", false},
        {FieldType::Date, "15.03.2016", QDate(2016, 3, 15)},
        {FieldType::Date, "5.3.2016", QDate(2016, 3, 5)},
        {FieldType::Date, "2016-03-15", QDate(2016, 3, 15)},
        {FieldType::Time, "8:05", QTime(8, 5)},
        {FieldType::DateTime, "15.03.2016 14:30:00", QDateTime(QDate(2016, 3, 15), QTime(14, 30))},
        {FieldType::DateTime, "15.03.2016", QDateTime(QDate(2016, 3, 15), QTime(0, 0))},
        {FieldType::Memo, "  Zeile  ", QString("  Zeile  ")}, // text is taken as it is
        {FieldType::Integer, "", QVariant()},
        {FieldType::String, "", QVariant()},
    };
    for (const auto& c : cases) {
        // "F" is only the field name for error messages, which no case here should reach.
        EXPECT_EQ(textToValue(c.type, QString::fromUtf8(c.text), "F", german), c.value) << c.text;
    }
}

TEST(FieldConversionTest, TextsAFieldCannotTakeGiveTheGermanMessage) {
    // The dot is the German group separator, so a lenient parser would turn "12.5" into 125; even
    // a well-placed one, as in "1.234,5", is refused. 40000 is a valid integer but above 32767, so
    // that message gives the allowed range instead of calling it no number.
    const struct {
        FieldType type;
        const char* text;
        const char* message;
    } cases[] = {
        {FieldType::Float, "abc", "'abc' ist kein gültiger Gleitkommawert"},
        {FieldType::Float, "12.5", "'12.5' ist kein gültiger Gleitkommawert"}, // never read as 125
        {FieldType::Currency, "1.234,5", "'1.234,5' ist kein gültiger Gleitkommawert"},
        {FieldType::Integer, "abc", "'abc' ist kein gültiger Integerwert"},
        {FieldType::Integer, "12,5", "'12,5' ist kein gültiger Integerwert"},
        {FieldType::Date, "32.13.2020", "'32.13.2020' ist kein gültiges Datum"},
        {FieldType::Date, "15.03.16", "'15.03.16' ist kein gültiges Datum"}, // no two-digit years
        {FieldType::Time, "25:00", "'25:00' ist keine gültige Zeit"},
        {FieldType::DateTime, "gestern", "'gestern' ist kein gültiges Datum und Zeit"},
        {FieldType::Boolean, "x", "'x' ist kein gültiger Boolescher Wert"},
        {FieldType::Boolean, "ja", "'ja' ist kein gültiger Boolescher Wert"},
        {FieldType::SmallInt, "40000",
         "40000 ist kein gültiger Wert für das Feld 'Note'. Der erlaubte Bereich ist -32768 bis 32767"},
        {FieldType::Word, "-1",
         "-1 ist kein gültiger Wert für das Feld 'Note'. Der erlaubte Bereich ist 0 bis 65535"},
    };
    for (const auto& c : cases) {
        try {
            textToValue(c.type, QString::fromUtf8(c.text), "Note", german);
            // Does not return, so the remaining cases are still tried.
            ADD_FAILURE() << "accepted " << c.text;
        } catch (const platform::Error& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
            // Most messages quote just the text; the field's name is in the detail for every case.
            EXPECT_EQ(e.detail(), "Feld 'Note'");
        }
    }
}

TEST(FieldConversionTest, StoredFormsReadBackAsTheyWereWritten) {
    // 0.1 + 0.2 is not exactly 0.3 as a double, so a stored form with too few digits would fail.
    // The blob begins with a zero byte and is built with its length, which shows that storage does
    // not stop at a terminator.
    const struct {
        FieldType type;
        QVariant value;
    } cases[] = {
        {FieldType::Date, QDate(2016, 3, 15)},
        {FieldType::Time, QTime(14, 30, 5)},
        {FieldType::Time, QTime(14, 30, 5, 250)},
        {FieldType::DateTime, QDateTime(QDate(1916, 3, 15), QTime(9, 0))},
        {FieldType::Boolean, true},
        {FieldType::Float, 0.1 + 0.2},
        {FieldType::Blob, QByteArray("\x00\xff\x01", 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fromStorage(c.type, toStorage(c.type, c.value)), c.value)
            << c.value.toString().toStdString();
    }
    // Pins the stored text itself, since the round trip above would also pass with another format
    // used in both directions.
    EXPECT_EQ(toStorage(FieldType::Date, QDate(2016, 3, 15)), QVariant("2016-03-15"));
    EXPECT_EQ(toStorage(FieldType::DateTime, QDateTime(QDate(2016, 3, 15), QTime(14, 30))),
              QVariant("2016-03-15 14:30:00"));
    // What others wrote in SQLite's own forms, and values that do not fit, are read without failing.
    EXPECT_EQ(fromStorage(FieldType::DateTime, "2016-03-15T14:30:00"),
              QDateTime(QDate(2016, 3, 15), QTime(14, 30)));
    EXPECT_EQ(fromStorage(FieldType::Boolean, "True"), QVariant(true));
    // A value that cannot be converted comes back unchanged as text, so a caller may get a variant
    // that is not of the field's type.
    EXPECT_EQ(fromStorage(FieldType::Date, "kein Datum"), QVariant("kein Datum"));
    EXPECT_EQ(fromStorage(FieldType::Integer, "abc"), QVariant("abc"));
}

TEST(FieldConversionTest, NonTextValuesAreCoercedToTheFieldsType) {
    EXPECT_EQ(coerceValue(FieldType::String, 12.5, "F", german), QVariant("12,5"));
    EXPECT_EQ(coerceValue(FieldType::String, true, "F", german), QVariant("Wahr"));
    // Rounded to the nearest integer, not cut off: 2.6 gives 3.
    EXPECT_EQ(coerceValue(FieldType::Integer, 2.6, "F", german), QVariant(qlonglong(3)));
    EXPECT_EQ(coerceValue(FieldType::Float, 3, "F", german), QVariant(3.0));
    EXPECT_EQ(coerceValue(FieldType::Boolean, 0, "F", german), QVariant(false));
    EXPECT_EQ(coerceValue(FieldType::DateTime, QDate(2016, 3, 15), "F", german),
              QVariant(QDateTime(QDate(2016, 3, 15), QTime(0, 0))));
    // A number is not taken as a day count for a date.
    EXPECT_THROW(coerceValue(FieldType::Date, 3.5, "F", german), platform::Error);
    // The range check holds for numbers as it does for text: 70000 is above 32767.
    EXPECT_THROW(coerceValue(FieldType::SmallInt, 70000, "F", german), platform::Error);
}
