// The check before printing: what the reports of a class would show wrong or doubtful.
#include "report-cards/core/ReportCheck.h"

#include "report-cards/core/ClassMarks.h"
#include "report-cards/core/ReportIndex.h"

#include <gtest/gtest.h>

using namespace tavikzeugnis;

namespace {

const QStringList kSubjects{QStringLiteral("Deutsch"), QStringLiteral("Mathematik"), QStringLiteral("Sport")};

ReportValues valuesOn(const QDate& day) {
    return defaultReportValues(QStringLiteral("Grundschule am Elbufer"), QStringLiteral("3a"),
                               QStringLiteral("Dresden"), QStringLiteral("Herr Dr. Michael Brandt"),
                               QStringLiteral("Frau Sabine Krause"), day);
}

ReportIndex::Row reportRow(const QString& name, const QString& vorname, std::optional<bool> versetzt,
                           QList<double> marks) {
    ReportIndex::Row row{name, vorname, versetzt.value_or(false), std::move(marks)};
    row.versetztUnset = !versetzt.has_value();
    return row;
}

// Each pupil with one thing that would print wrong or doubtful, and one without any.
TEST(ZeugnisReportCheck, NamesWhatEachPupilsReportWouldShow) {
    const struct {
        const char* what;
        CheckedPupil pupil;
        std::optional<ReportIndex::Row> row; // none: the pupil has no report row
        QString line;                        // empty: nothing to say
        bool endangered;
    } cases[] = {
        {"alles gut", {"Bauer", "Marie", "W"}, reportRow("Bauer", "Marie", true, {1, 2, 1}), "", false},
        {"divers", {"Kurz", "Sam", "D"}, reportRow("Kurz", "Sam", true, {2, 2, 2}), "", false},
        {"ohne Zeile",
         {"Lange", "Zoë", "W"},
         std::nullopt,
         "Zoë Lange: keine Noten (Noten und „Versetzt“ bleiben leer)",
         true},
        {"kleines w",
         {"Roth", "Lea", "w"},
         reportRow("Roth", "Lea", true, {1, 1, 1}),
         "Lea Roth: unbekanntes Geschlecht „w“ (das Zeugnis sagt „Der Schüler“)",
         false},
        {"ausgeschrieben",
         {"Wolf", "Emma", "weiblich"},
         reportRow("Wolf", "Emma", true, {1, 1, 1}),
         "Emma Wolf: unbekanntes Geschlecht „weiblich“ (das Zeugnis sagt „Der Schüler“)",
         false},
        {"ohne Geschlecht",
         {"Beck", "Kim", ""},
         reportRow("Beck", "Kim", true, {1, 1, 1}),
         "Kim Beck: kein Geschlecht (das Zeugnis sagt „Der Schüler“)",
         false},
        {"Noten fehlen",
         {"Fischer", "Paul", "M"},
         reportRow("Fischer", "Paul", true, {0, 2, 7}),
         "Paul Fischer: keine Note in Deutsch, Sport",
         false},
        {"nie entschieden",
         {"Hahn", "Tim", "M"},
         reportRow("Hahn", "Tim", std::nullopt, {2, 2, 2}),
         "Tim Hahn: „Versetzt“ ist nicht entschieden",
         true},
        {"nicht versetzt",
         {"Koch", "Ben", "M"},
         reportRow("Koch", "Ben", false, {5, 5, 4}),
         "Ben Koch: „Versetzt“ ist nicht angekreuzt",
         true},
        {"alles zugleich",
         {"Neu", "Ida", "x"},
         reportRow("Neu", "Ida", std::nullopt, {0, 0, 0}),
         "Ida Neu: unbekanntes Geschlecht „x“ (das Zeugnis sagt „Der Schüler“); keine Note in Deutsch, "
         "Mathematik, Sport; „Versetzt“ ist nicht entschieden",
         true},
    };
    QList<CheckedPupil> pupils;
    QList<ReportIndex::Row> rows;
    QStringList expected;
    int endangered = 0;
    for (const auto& c : cases) {
        // Each case alone.
        const ClassMarks one = ClassMarks::fromPupils(
            {{c.pupil.name, c.pupil.vorname}},
            ReportIndex::fromRows(c.row ? QList<ReportIndex::Row>{*c.row} : QList<ReportIndex::Row>{}));
        const ReportCheck alone = checkReports({c.pupil}, &one, kSubjects, valuesOn(QDate(2027, 1, 29)));
        EXPECT_EQ(alone.lines().value(0), c.line.isEmpty() ? QString() : c.line) << c.what;
        EXPECT_EQ(alone.endangeredReports, c.endangered ? 1 : 0) << c.what;
        EXPECT_EQ(alone.isEmpty(), c.line.isEmpty() && !c.endangered) << c.what;
        pupils << c.pupil;
        if (c.row)
            rows << *c.row;
        if (!c.line.isEmpty())
            expected << c.line;
        endangered += c.endangered ? 1 : 0;
    }
    // The whole class: pupil by pupil in the table's order, then the count of the reports that
    // say the promotion is at risk (also those never decided and those without a row).
    const ClassMarks marks = [&] {
        QList<ReportIndex::Pupil> names;
        for (const CheckedPupil& p : pupils)
            names.push_back({p.name, p.vorname});
        return ClassMarks::fromPupils(names, ReportIndex::fromRows(rows));
    }();
    const ReportCheck check = checkReports(pupils, &marks, kSubjects, valuesOn(QDate(2027, 1, 29)));
    EXPECT_EQ(endangered, 4);
    expected << QStringLiteral("4 von 10 Zeugnissen sagen „Die Versetzung ist gefährdet.“");
    EXPECT_EQ(check.lines(), expected);
    EXPECT_EQ(check.heading(), QStringLiteral("Vor dem Druck bitte prüfen (9 Hinweise):"));

    // Without marks every report says promoted and no mark is missing: only the genders remain.
    const ReportCheck withoutMarks = checkReports(pupils, nullptr, kSubjects, valuesOn(QDate(2027, 1, 29)));
    EXPECT_EQ(withoutMarks.endangeredReports, 0);
    EXPECT_EQ(withoutMarks.lines().size(), 4);
    for (const QString& line : withoutMarks.lines())
        EXPECT_TRUE(line.contains(QStringLiteral("Geschlecht"))) << line.toStdString();
}

// The issue date against "Datum ab" and the school year of the dialog.
TEST(ZeugnisReportCheck, AnIssueDateBeforeDatumAbOrOutsideTheSchoolYearIsNamed) {
    const struct {
        const char* datum;
        const char* datumAb;
        const char* schuljahr;
        QStringList findings;
    } cases[] = {
        {"29.01.2027", "29.01.2027", "2026 / 2027", {}},
        {"01.08.2026", "01.08.2026", "2026 / 2027", {}},
        {"31.07.2027", "01.02.2027", "2026 / 2027", {}},
        {"29.01.2027", "  .  .    ", "2026 / 2027", {}}, // no "Datum ab": nothing to compare
        {"28.01.2027",
         "01.02.2027",
         "2026 / 2027",
         {"Das Ausgabedatum 28.01.2027 liegt vor „Datum ab“ (01.02.2027)."}},
        {"01.08.2027",
         "01.02.2027",
         "2026 / 2027",
         {"Das Ausgabedatum 01.08.2027 liegt nicht im Schuljahr 2026 / 2027 (01.08.2026 bis 31.07.2027)."}},
        {"31.07.2026",
         "31.07.2026",
         "2026 / 2027",
         {"Das Ausgabedatum 31.07.2026 liegt nicht im Schuljahr 2026 / 2027 (01.08.2026 bis 31.07.2027)."}},
        {"29.01.2027", "29.01.2027", "2026/27", {"„2026/27“ ist kein Schuljahr wie „2026 / 2027“."}},
        {"  .  .    ",
         "29.01.2027",
         "2026 / 2027",
         {"Das Feld „Datum“ ist leer: die Zeugnisse tragen kein Ausgabedatum."}},
    };
    for (const auto& c : cases) {
        ReportValues v = valuesOn(QDate(2027, 1, 29));
        v.datum = QString::fromUtf8(c.datum);
        v.datumAb = QString::fromUtf8(c.datumAb);
        v.schuljahr = QString::fromUtf8(c.schuljahr);
        const ReportCheck check = checkReports({{"Bauer", "Marie", "W"}}, nullptr, kSubjects, v);
        EXPECT_EQ(check.lines(), c.findings) << c.datum << ' ' << c.datumAb;
    }
}

} // namespace
