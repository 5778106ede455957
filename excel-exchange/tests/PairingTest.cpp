/*
 * Tests how headings of a sheet are paired with fields of a table, by hand and automatically,
 * without any workbook. A PairingState holds two lists that work against each other: pairing takes
 * a field out of the field list and shows it behind its heading, and undoing puts it back at the
 * end. Positions in the field list are therefore good only until the next change, and many checks
 * compare the whole list after a step. The automatic matching works on the same lists with a
 * TranslationList that gives a field its other heading.
 */
#include "excel-exchange/core/Pairing.h"
#include "excel-exchange/core/TranslationList.h"

#include "host/core/ClassDatabase.h"
#include "platform/data/Connection.h"
#include "platform/data/Table.h"
#include "testsupport/TestSupport.h"

#include "excel-exchange/tests/Printers.h"

#include <gtest/gtest.h>

using namespace tavikexcelimex;

namespace {

// Builds a state in which nothing is paired yet, so both lists stand exactly as given.
PairingState make(const QStringList& fields, const QStringList& headings) {
    PairingState p;
    p.setFields(fields);
    p.setHeadings(headings);
    return p;
}

// The name is compared with case: Nummer is left out, but a field called nummer stays.
TEST(ExcelPairing, TheFieldListLeavesOutExactlyNummer) {
    testsupport::TempDir dir;
    auto db = host::ClassDatabase::open(dir.file("k.db"), true);
    const QStringList fields = PairingState::importFields(db->pupils());
    EXPECT_FALSE(fields.contains(QStringLiteral("Nummer")));
    EXPECT_EQ(fields.first(), QStringLiteral("Name"));
    // One field fewer than the table has, so together with the check above nothing but Nummer is
    // missing.
    EXPECT_EQ(fields.size(), db->pupils().fieldCount() - 1);

    auto conn = platform::data::Connection::openSqlite(dir.file("other.db"), true);
    conn->execute(QStringLiteral("CREATE TABLE t (nummer INTEGER, Name VARCHAR(10))"));
    platform::data::Table t(*conn, QStringLiteral("t"));
    t.open();
    // A plain table outside the class database, to show that the rule depends on the spelling
    // alone.
    EXPECT_EQ(PairingState::importFields(t), (QStringList{"nummer", "Name"}));
}

TEST(ExcelPairing, ByHandAndUndo) {
    PairingState p = make({"Name", "Vorname", "PLZ"}, {"Nachname", "Rufname", "Postleitzahl"});
    EXPECT_EQ(p.pairingCount(), 0);
    // The first number is the heading, the second the field, both counted from 0.
    ASSERT_TRUE(p.pair(1, 1)); // Rufname -> Vorname
    EXPECT_EQ(p.displayText(1), QStringLiteral("Rufname->Vorname"));
    EXPECT_EQ(p.fields(), (QStringList{"Name", "PLZ"}));
    EXPECT_EQ(p.pairingCount(), 1);
    // The refused call must also leave the field list alone; otherwise Name would be lost without
    // being paired.
    EXPECT_FALSE(p.pair(1, 0)) << "a pairing entry cannot be paired again";
    EXPECT_EQ(p.fields(), (QStringList{"Name", "PLZ"}));
    // PLZ has moved up to position 1 by now, but Name is still at 0.
    ASSERT_TRUE(p.pair(0, 0)); // Nachname -> Name
    EXPECT_EQ(p.pairingCount(), 2);

    // Undo puts the heading back in its place and the field at the END of the field list.
    ASSERT_TRUE(p.undo(1));
    EXPECT_EQ(p.displayText(1), QStringLiteral("Rufname"));
    // Vorname stood between Name and PLZ at the start and now comes last; the old order is not
    // restored.
    EXPECT_EQ(p.fields(), (QStringList{"PLZ", "Vorname"}));
    EXPECT_EQ(p.pairingCount(), 1);
    EXPECT_FALSE(p.undo(1)) << "a plain heading has nothing to undo";
    ASSERT_TRUE(p.undo(0));
    EXPECT_EQ(p.pairingCount(), 0);
    EXPECT_EQ(p.fields(), (QStringList{"PLZ", "Vorname", "Name"}));
    // Position 7 lies beyond both lists, once as heading and once as field. Both calls are refused
    // and report it by returning false.
    EXPECT_FALSE(p.pair(7, 0));
    EXPECT_FALSE(p.pair(0, 7));
}

TEST(ExcelPairing, AHeadingWithTheSeparatorIsNoPairing) {
    PairingState p = make({"Name", "Vorname"}, {"Name->Nummer", "Vorname"});
    EXPECT_EQ(p.displayText(0), QStringLiteral("Name->Nummer")); // shown as it stands
    // Whether a heading is paired must be kept apart from its text, because the text alone looks
    // just like a pairing made by pair().
    EXPECT_FALSE(p.isPaired(0));
    EXPECT_TRUE(p.pairedField(0).isEmpty()) << "the file must not choose the target field";
    EXPECT_EQ(p.pairingCount(), 0);
    EXPECT_FALSE(p.undo(0)) << "undo must not put a field named by the file into the list";
    EXPECT_EQ(p.fields(), (QStringList{"Name", "Vorname"}));
    ASSERT_TRUE(p.pair(0, 0)); // the user may pair it like any heading
    EXPECT_EQ(p.pairedField(0), QStringLiteral("Name"));
    // The field is added behind the full heading, so the text holds the separator twice. Splitting
    // it at the first one would give Nummer->Name instead of the field Name.
    EXPECT_EQ(p.displayText(0), QStringLiteral("Name->Nummer->Name"));
}

TEST(ExcelPairing, ReadingTheHeadingsAgainUndoesEveryPairingInHeadingOrder) {
    PairingState p = make({"A", "B", "C", "D"}, {"h1", "h2", "h3"});
    p.pair(2, 0); // h3 -> A
    p.pair(0, 1); // h1 -> C   (fields now B, C, D -> after taking A: B C D; index 1 is C)
    EXPECT_EQ(p.fields(), (QStringList{"B", "D"}));
    // New headings make the old pairings meaningless, so their fields have to become free again or
    // they could no longer be chosen. B and D were still free and stay in front; C and A follow.
    p.setHeadings({"x", "y"});
    EXPECT_EQ(p.pairingCount(), 0);
    EXPECT_EQ(p.fields(), (QStringList{"B", "D", "C", "A"})); // h1's field first, then h3's
    EXPECT_EQ(p.displayTexts(), (QStringList{"x", "y"}));
}

TEST(ExcelPairing, AutomaticMatchingOrder) {
    // Each line has the field on the left and the heading on the right, so Name=Nachname lets the
    // heading Nachname find the field Name.
    const TranslationList translations = TranslationList::fromText(
        QStringLiteral("Name=Nachname\nPLZ=Postleitzahl\nOrt=Wohnort\nLeer=\nTelefon=Telefon privat\n"));
    struct Case {
        const char* what;
        QStringList fields;
        QStringList headings;
        QStringList expected; // display texts after matching
        QStringList unpaired; // field list after matching
    };
    const Case cases[] = {
        {"the field name itself, ignoring case, in any position",
         {"Name", "Vorname"},
         {"VORNAME", "x", "name"},
         {"VORNAME->Vorname", "x", "name->Name"},
         {}},
        {"the translated heading when no heading has the field name",
         {"Name", "PLZ"},
         {"Postleitzahl", "Nachname"},
         {"Postleitzahl->PLZ", "Nachname->Name"},
         {}},
        {"the field name wins over its translation",
         {"Ort"},
         {"Wohnort", "ort"},
         {"Wohnort", "ort->Ort"},
         {}},
        {"two headings with the same text: only the first is paired",
         {"Vorname"},
         {"Vorname", "Vorname"},
         {"Vorname->Vorname", "Vorname"},
         {}},
        {"two fields for one heading: the one further down the list gets it",
         {"Ort", "Wohnort"},
         {"Wohnort"},
         {"Wohnort->Wohnort"},
         {"Ort"}},
        {"no line and no matching heading: unpaired even with empty headings",
         {"Geschwister"},
         {"", "x"},
         {"", "x"},
         {"Geschwister"}},
        {"an empty translation pairs the first empty heading",
         {"Leer"},
         {"a", "", ""},
         {"a", "->Leer", ""},
         {}},
        {"a heading holding the separator is matched as a plain heading",
         {"Telefon"},
         {"Telefon->Nummer", "Telefon privat"},
         {"Telefon->Nummer", "Telefon privat->Telefon"},
         {}},
    };
    // Every case starts from a new state, so the number returned must equal the number of
    // pairings. The unpaired fields are compared too, since a field must not be both paired and
    // free.
    for (const Case& c : cases) {
        PairingState p = make(c.fields, c.headings);
        const int made = p.autoMatch(translations);
        EXPECT_EQ(p.displayTexts(), c.expected) << c.what;
        EXPECT_EQ(p.fields(), c.unpaired) << c.what;
        EXPECT_EQ(made, p.pairingCount()) << c.what;
    }
}

// A pairing made by hand is kept even where the names would fit better. Only the field Vorname is
// left, and the first heading of that name is taken, so it goes to the third.
TEST(ExcelPairing, MatchingAgainOnlyLooksAtWhatIsStillUnpaired) {
    const TranslationList none;
    PairingState p = make({"Name", "Vorname"}, {"Vorname", "Name", "Vorname"});
    p.pair(0, 0); // the first "Vorname" heading -> Name, by hand
    // Returns only the pairings made by this call: 1 here, although there are 2 with the one made
    // by hand.
    EXPECT_EQ(p.autoMatch(none), 1);
    EXPECT_EQ(p.displayTexts(), (QStringList{"Vorname->Name", "Name", "Vorname->Vorname"}));
    // No field is left, so a further call changes nothing.
    EXPECT_EQ(p.autoMatch(none), 0);
    EXPECT_EQ(p.pairingCount(), 2);
}

} // namespace
