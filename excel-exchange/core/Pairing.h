#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

namespace platform::data {
class DataSet;
}

namespace tavikexcelimex {

class TranslationList;

// The separator between heading and field in the text of a pairing entry.
inline QString Zfeldtrenner() {
    return QStringLiteral("->");
}

// The pairing of sheet headings with fields of the pupil table. A pairing is state held beside
// the text of the heading list: entry j belongs to column ASpalte+j (records in rows) or row
// AZeile+j (records in columns) and either is a plain heading or carries the field it was
// paired with. A heading that itself contains "->" is shown as it stands and stays a plain
// heading; only pairings made by the user or by the automatic matching reach the transfer.
//
// Invariant: every field given to setFields() is either in fields() or in exactly one pairing.
class PairingState {
public:
    // The field that is never offered and never written (the table's own key).
    static QString keyField() { return QStringLiteral("Nummer"); }
    // The names of a dataset's fields in table order without "Nummer" (compared exactly, so
    // a field that differs only in case is offered).
    static QStringList importFields(const platform::data::DataSet& table);

    void setFields(const QStringList& fields);
    // Undoes every pairing (each field goes back to the end of the field list, in heading
    // order), then takes `headings` as the new heading list.
    void setHeadings(const QStringList& headings);

    int headingCount() const { return int(m_entries.size()); }
    // The text the heading list shows: heading, or heading + "->" + field (as a teacher reads it,
    // tavik::headings::shownName) for a pairing.
    QString displayText(int index) const;
    QStringList displayTexts() const;
    const QString& heading(int index) const { return m_entries.at(index).heading; }
    bool isPaired(int index) const {
        return index >= 0 && index < headingCount() && m_entries.at(index).paired;
    }
    // The paired field of an entry; empty for a plain heading or an index past the end.
    QString pairedField(int index) const;

    // The fields not paired yet, in list order.
    const QStringList& fields() const { return m_fields; }
    // The number of pairings (the start button needs at least one).
    int pairingCount() const { return m_count; }

    // Pairs heading `headingIndex` with field `fieldIndex` of fields(). Returns false and changes
    // nothing when the heading is already paired or an index is out of range.
    bool pair(int headingIndex, int fieldIndex);
    // Returns a pairing's heading to a plain heading and its field to the end of fields();
    // false when the entry is no pairing.
    bool undo(int headingIndex);
    // For each field from the last to the first: the first unpaired heading whose whole text
    // equals the field name (ignoring case), else, when the translation list has a line for the
    // field, the first unpaired heading equal to that line's value. The fields still free then
    // take the first unpaired heading that names them without regard to case, blanks, hyphens
    // and umlaut spellings, and after that one of their usual headings
    // (tavik::headings::namesField). Returns the pairings made.
    int autoMatch(const TranslationList& translations);

private:
    struct Entry {
        QString heading;
        QString field;
        bool paired = false;
    };
    int findUnpaired(const QString& text) const;
    void makePairing(int headingIndex, int fieldIndex);

    QVector<Entry> m_entries;
    QStringList m_fields;
    int m_count = 0;
};

} // namespace tavikexcelimex
