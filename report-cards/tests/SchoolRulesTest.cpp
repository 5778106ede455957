/*
 * Pins the rules that turn a date, a class name and the settings into a report's school year, next
 * class, template slot and sort order. The date rules take the day as an argument, so fixed dates
 * cover them; only the test of the set day also compares with the system clock. Tests that use the
 * settings clear them first and last, and write through the same key that they hand to the
 * function under test.
 */
#include "addon-base/TemplateSlots.h"
#include "platform/core/Error.h"
#include "platform/registry/Registry.h"
#include "report-cards/core/SchoolCalendar.h"
#include "report-cards/core/TemplateChoice.h"
#include "testsupport/TestSupport.h"

#include <gtest/gtest.h>

using namespace tavikzeugnis;

namespace {

TEST(ZeugnisSchoolYear, ChangesInAugustForEveryMonth) {
    for (int month = 1; month <= 12; ++month) {
        const QDate today(2025, month, month == 2 ? 28 : 15);
        const QString expected = month >= 8 ? QStringLiteral("2025 / 2026") : QStringLiteral("2024 / 2025");
        EXPECT_EQ(bestimmeschuljahr(today), expected) << "month " << month;
    }
    EXPECT_EQ(bestimmeschuljahr(QDate(2025, 7, 31)), QStringLiteral("2024 / 2025"));
    EXPECT_EQ(bestimmeschuljahr(QDate(2025, 8, 1)), QStringLiteral("2025 / 2026"));
    // The year begun in the previous August counts even across a century: January 2000 still
    // belongs to 1999, and both years are written in full.
    EXPECT_EQ(bestimmeschuljahr(QDate(2000, 1, 1)), QStringLiteral("1999 / 2000"));
}

TEST(ZeugnisSchoolYear, HalfYearForEveryMonth) {
    // September to January is the first half-year, February to August the second.
    const bool first[] = {true, false, false, false, false, false, false, false, true, true, true, true};
    for (int month = 1; month <= 12; ++month)
        EXPECT_EQ(isFirstHalfYear(QDate(2025, month, 1)), first[month - 1]) << "month " << month;
}

TEST(ZeugnisSchoolYear, NextClassFromEveryDigitOfTheName) {
    // The digits of the name are joined into one number before 1 is added, so "3a1" becomes 31 and
    // then 32, not 4.
    const std::pair<const char*, const char*> cases[] = {{"3a", "4"},       {"10b", "11"}, {"3a1", "32"},
                                                         {"Klasse 1", "2"}, {"0", "1"},    {" 4 c ", "5"}};
    for (const auto& [name, next] : cases)
        EXPECT_EQ(bestimmeneueklasse(QString::fromUtf8(name)), QString::fromUtf8(next)) << name;
    // The superscript three is dropped and the plain 3 after it stays, so the result is 123 and
    // not 1233.
    EXPECT_EQ(nurziffern(QStringLiteral("a1b2c³3")), QStringLiteral("123"));
}

TEST(ZeugnisSchoolYear, ClassNameWithoutDigitGivesAMessageNamingIt) {
    // Three names without a usable number: no digit, no text, and more digits than a 32-bit
    // integer can hold.
    for (const QString& name : {QStringLiteral("Vorschule"), QString(), QStringLiteral("99999999999999")}) {
        try {
            bestimmeneueklasse(name);
            ADD_FAILURE() << "no error for " << name.toStdString();
        } catch (const platform::Error& e) {
            // The name must stand in German quotation marks; for the empty name that means an
            // empty pair of marks.
            EXPECT_TRUE(e.message().contains(QStringLiteral("„%1“").arg(name))) << e.message().toStdString();
        }
    }
}

TEST(ZeugnisTemplateChoice, TargetSlotForEveryLevelAndMonth) {
    for (int month = 1; month <= 12; ++month) {
        const QDate today(2025, month, 10);
        const bool first = month >= 9 || month == 1;
        // Levels 1 and 2 have one slot for the whole year, levels 3 and 4 one per half-year.
        EXPECT_EQ(targetTemplateSlot(1, today), 1);
        EXPECT_EQ(targetTemplateSlot(2, today), 2);
        EXPECT_EQ(targetTemplateSlot(3, today), first ? 3 : 4) << month;
        EXPECT_EQ(targetTemplateSlot(4, today), first ? 5 : 6) << month;
        // Slots count from 1, so 0 is free to mean that a level outside 1 to 4 has none.
        EXPECT_EQ(targetTemplateSlot(0, today), 0);
        EXPECT_EQ(targetTemplateSlot(5, today), 0);
    }
}

QList<TemplateSlot> entriesOf(std::initializer_list<int> numbers) {
    QList<TemplateSlot> entries;
    for (int n : numbers)
        entries.push_back({n, tavik::templateslots::caption(n), QStringLiteral("/v%1.docx").arg(n)});
    return entries;
}

TEST(ZeugnisTemplateChoice, PreselectionTable) {
    struct Case {
        // This only refers to its numbers. They live as long as the cases array, so a Case copied
        // out of it must not outlive it.
        std::initializer_list<int> configured;
        int level;
        QDate today;
        // A position in the configured list, not a slot number: level 3 in March wants slot 4,
        // which is position 1 of {3, 4}. It is -1 when the wanted slot is not configured or the
        // level has none.
        int expected;
    };
    const Case cases[] = {
        {{3, 4}, 3, QDate(2025, 10, 1), 0},            // October: "3. Klasse 1. HJ"
        {{3, 4}, 3, QDate(2025, 3, 1), 1},             // March: second half-year
        {{3, 4}, 3, QDate(2025, 8, 20), 1},            // August: already the new school year, still 2. HJ
        {{1, 2, 3, 4, 5, 6}, 4, QDate(2026, 1, 9), 4}, // January: slot 5
        {{4}, 3, QDate(2025, 11, 1), -1},              // only slot 4 in November: nothing selected
        {{1, 2, 3, 4, 5, 6}, 5, QDate(2025, 11, 1), -1},
        {{2, 6}, 1, QDate(2025, 11, 1), -1},
        {{}, 3, QDate(2025, 11, 1), -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(berechneitemindex(entriesOf(c.configured), c.level, c.today), c.expected)
            << "level " << c.level << " " << c.today.toString(Qt::ISODate).toStdString();
}

TEST(ZeugnisTemplateChoice, SlotsReadFromTheSettingsKeyInSlotOrder) {
    testsupport::clearSettings();
    const QString key = QStringLiteral("Software\\ZADozu\\Tavikorellan");
    platform::RegIniFile ini(key);
    // Slot 4 is written before slot 2, so the expected order 2, 4, 6 cannot come from the order of
    // writing.
    ini.writeString(QStringLiteral("Einstellungen"), QStringLiteral("Zeugnisvorlage4"),
                    QStringLiteral("/b.docx"));
    ini.writeString(QStringLiteral("Einstellungen"), QStringLiteral("Zeugnisvorlage2"),
                    QStringLiteral("/a.docx"));
    ini.writeString(QStringLiteral("Einstellungen"), QStringLiteral("Zeugnisvorlage6"), QString());
    const QList<TemplateSlot> entries = readTemplateSlots(key);
    // Stops here on a wrong size, because the lines below index the list.
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].ind, 2);
    EXPECT_EQ(entries[0].caption, QStringLiteral("2. Klasse"));
    EXPECT_EQ(entries[0].pfad, QStringLiteral("/a.docx"));
    EXPECT_EQ(entries[1].caption, QStringLiteral("3. Klasse 2. HJ"));
    // An existing but empty value counts as configured.
    EXPECT_EQ(entries[2].ind, 6);
    EXPECT_TRUE(entries[2].pfad.isEmpty());
    EXPECT_TRUE(readTemplateSlots(QStringLiteral("Software\\ZADozu\\Leer")).isEmpty());
    testsupport::clearSettings();
}

TEST(ZeugnisTemplateChoice, TodayIsTheSetDayOrElseTheSystemsDate) {
    testsupport::clearSettings();
    const QString key = QStringLiteral("Software\\ZADozu\\Tavikorellan");
    EXPECT_EQ(reportToday(key), QDate::currentDate());
    platform::RegIniFile ini(key);
    // Only day.month.year is accepted, with blanks around it ignored. An impossible day, the ISO
    // form and an empty value fall back to the system's date.
    const struct {
        const char* value;
        QDate day;
    } cases[] = {{"30.01.2027", QDate(2027, 1, 30)},
                 {" 01.09.2026 ", QDate(2026, 9, 1)},
                 {"31.02.2027", QDate::currentDate()},
                 {"2027-01-30", QDate::currentDate()},
                 {"", QDate::currentDate()}};
    for (const auto& c : cases) {
        // Each round overwrites the same value, so the fallback cases also show that the earlier
        // valid day is not kept.
        ini.writeString(QStringLiteral("Einstellungen"), QStringLiteral("Heute"),
                        QString::fromLatin1(c.value));
        EXPECT_EQ(reportToday(key), c.day) << c.value;
    }
    testsupport::clearSettings();
}

TEST(ZeugnisTemplateChoice, SortOrders) {
    // An empty order is what makes the query go without an ORDER BY clause.
    EXPECT_EQ(sortOrderForChoice(0), QString());
    EXPECT_EQ(sortOrderForChoice(1), QStringLiteral("Geschlecht,Name"));
    EXPECT_EQ(sortOrderForChoice(2), QStringLiteral("Name,Geschlecht"));
}

} // namespace
