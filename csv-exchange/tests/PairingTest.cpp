#include "csv-exchange/core/FieldPairing.h"

#include <gtest/gtest.h>

using namespace tavikcsv;

namespace {

QVector<ImportColumn> columns(const QStringList& names) {
    QVector<ImportColumn> out;
    int n = 0;
    for (const QString& name : names)
        out.push_back({name, ++n, {}});
    return out;
}

QStringList shown(const FieldPairing& p) {
    QStringList out;
    for (const ImportColumn& c : p.columns())
        out << c.displayText();
    return out;
}

TEST(FieldPairing, TableFieldsAreSortedAndNummerIsNeverOffered) {
    FieldPairing p;
    p.setTableFields({"Nummer", "Vorname", "Name", "ort", "nummer", "Geschwister"});
    EXPECT_EQ(p.tableFields(), QStringList({"Geschwister", "Name", "nummer", "ort", "Vorname"}));
    p.setColumns(columns({"Nummer", "Name"}));
    EXPECT_FALSE(p.pair(0, QStringLiteral("Nummer")));
    p.autoMatch();
    EXPECT_EQ(shown(p), QStringList({"Nummer->nummer", "Name->Name"}));
}

TEST(FieldPairing, AutomaticMatchingPairsEqualNamesWithoutRegardToCase) {
    FieldPairing p;
    p.setTableFields({"Name", "Ort", "Vorname"});
    p.setColumns(columns({"NAME", "Strasse", "Ort", "ort", " Vorname\t"})); // blanks around do not count
    EXPECT_EQ(p.autoMatch(), 3);
    EXPECT_EQ(shown(p), QStringList({"NAME->Name", "Strasse", "Ort->Ort", "ort", " Vorname\t->Vorname"}));
    EXPECT_EQ(p.pairedCount(), 3);
    EXPECT_TRUE(p.tableFields().isEmpty());
    EXPECT_EQ(p.autoMatch(), 0); // nothing left to match
}

// A school office's export: its headings pair with the table's fields; a heading with the
// field's own name wins over a usual heading for it, and what names no field stays unpaired.
TEST(FieldPairing, AutomaticMatchingKnowsTheHeadingsOfSchoolOfficeExports) {
    FieldPairing p;
    p.setTableFields({"Nummer", "Name", "Vorname", "Geburtsdatum", "Geschlecht", "Strasse", "PLZ", "Ort",
                      "Religion", "Fahrschueler"});
    p.setColumns(columns({"Nachname", "Vorname", "Geburtsdatum", "Geschlecht", "Straße", "PLZ", "Wohnort",
                          "Ort", "Konfession", "Fahrschüler", "Klasse"}));
    EXPECT_EQ(p.autoMatch(), 9);
    EXPECT_EQ(shown(p),
              QStringList({"Nachname->Name", "Vorname->Vorname", "Geburtsdatum->Geburtsdatum",
                           "Geschlecht->Geschlecht", "Straße->Straße", "PLZ->PLZ", "Wohnort", "Ort->Ort",
                           "Konfession->Religion", "Fahrschüler->Fahrschüler", "Klasse"}));
    // The pairing keeps the stored names.
    EXPECT_EQ(p.columns()[4].target, QStringLiteral("Strasse"));
    EXPECT_EQ(p.columns()[9].target, QStringLiteral("Fahrschueler"));
}

TEST(FieldPairing, UndoReturnsTheFieldInAlphabeticalOrder) {
    FieldPairing p;
    p.setTableFields({"Name", "Ort", "Vorname", "Bemerkung"});
    p.setColumns(columns({"Name", "Ort"}));
    p.autoMatch();
    ASSERT_EQ(p.tableFields(), QStringList({"Bemerkung", "Vorname"}));
    EXPECT_TRUE(p.unpair(1));
    EXPECT_EQ(p.tableFields(), QStringList({"Bemerkung", "Ort", "Vorname"}));
    EXPECT_EQ(shown(p), QStringList({"Name->Name", "Ort"}));
    EXPECT_FALSE(p.unpair(1)); // not paired any more
    EXPECT_EQ(p.pairedCount(), 1);
}

TEST(FieldPairing, ByHandNeedsAFreeColumnAndAFreeField) {
    FieldPairing p;
    p.setTableFields({"Name", "Ort"});
    p.setColumns(columns({"Nachname", "Wohnort"}));
    EXPECT_TRUE(p.pair(0, QStringLiteral("Name")));
    EXPECT_FALSE(p.pair(0, QStringLiteral("Ort")));  // column paired already
    EXPECT_FALSE(p.pair(1, QStringLiteral("Name"))); // field used already
    EXPECT_FALSE(p.pair(5, QStringLiteral("Ort")));
    EXPECT_EQ(shown(p), QStringList({"Nachname->Name", "Wohnort"}));
}

TEST(FieldPairing, AHeadingWithAnArrowIsShownAsItStandsButIsNoPairing) {
    FieldPairing p;
    p.setTableFields({"Name", "Ort"});
    p.setColumns(columns({"Alt->Name", "Ort->Name"}));
    EXPECT_EQ(p.pairedCount(), 0);
    EXPECT_FALSE(p.unpair(0)); // nothing to undo: it only looks like a pairing
    EXPECT_EQ(p.tableFields(), QStringList({"Name", "Ort"}));
    EXPECT_TRUE(p.pair(0, QStringLiteral("Ort")));
    EXPECT_EQ(shown(p), QStringList({"Alt->Name->Ort", "Ort->Name"}));
    EXPECT_TRUE(p.unpair(0));
    EXPECT_EQ(shown(p), QStringList({"Alt->Name", "Ort->Name"}));
}

TEST(FieldPairing, ReadingTheHeaderAgainReturnsEveryPairedField) {
    FieldPairing p;
    p.setTableFields({"Name", "Ort", "Vorname"});
    p.setColumns(columns({"Name", "Ort"}));
    p.autoMatch();
    ASSERT_EQ(p.pairedCount(), 2);
    p.setColumns(columns({"Feld1", "Feld2"}));
    EXPECT_EQ(p.pairedCount(), 0);
    EXPECT_EQ(p.tableFields(), QStringList({"Name", "Ort", "Vorname"}));
}

} // namespace
