#include "excel-exchange/core/Pairing.h"

#include "addon-base/FieldHeadings.h"

#include "excel-exchange/core/TranslationList.h"
#include "platform/data/DataSet.h"

#include <algorithm>

namespace tavikexcelimex {

QStringList PairingState::importFields(const platform::data::DataSet& table) {
    QStringList names;
    for (const QString& name : table.fieldNames())
        if (name != keyField())
            names << name;
    return names;
}

void PairingState::setFields(const QStringList& fields) {
    m_fields = fields;
    for (Entry& e : m_entries)
        e = {e.heading, {}, false};
    m_count = 0;
}

void PairingState::setHeadings(const QStringList& headings) {
    for (int i = 0; i < headingCount(); ++i)
        undo(i);
    m_entries.clear();
    m_entries.reserve(headings.size());
    for (const QString& h : headings)
        m_entries.append({h, {}, false});
}

QString PairingState::displayText(int index) const {
    const Entry& e = m_entries.at(index);
    return e.paired ? e.heading + Zfeldtrenner() + tavik::headings::shownName(e.field) : e.heading;
}

QStringList PairingState::displayTexts() const {
    QStringList texts;
    texts.reserve(headingCount());
    for (int i = 0; i < headingCount(); ++i)
        texts << displayText(i);
    return texts;
}

QString PairingState::pairedField(int index) const {
    return isPaired(index) ? m_entries.at(index).field : QString();
}

void PairingState::makePairing(int headingIndex, int fieldIndex) {
    Entry& e = m_entries[headingIndex];
    e.field = m_fields.takeAt(fieldIndex);
    e.paired = true;
    ++m_count;
}

bool PairingState::pair(int headingIndex, int fieldIndex) {
    if (headingIndex < 0 || headingIndex >= headingCount() || fieldIndex < 0 || fieldIndex >= m_fields.size())
        return false;
    if (m_entries.at(headingIndex).paired)
        return false;
    makePairing(headingIndex, fieldIndex);
    return true;
}

bool PairingState::undo(int headingIndex) {
    if (!isPaired(headingIndex))
        return false;
    Entry& e = m_entries[headingIndex];
    m_fields.append(e.field);
    e.field.clear();
    e.paired = false;
    m_count = std::max(0, m_count - 1);
    return true;
}

int PairingState::findUnpaired(const QString& text) const {
    for (int i = 0; i < headingCount(); ++i)
        if (!m_entries.at(i).paired && m_entries.at(i).heading.compare(text, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int PairingState::autoMatch(const TranslationList& translations) {
    int made = 0;
    for (int f = int(m_fields.size()) - 1; f >= 0; --f) {
        const QString field = m_fields.at(f);
        int found = findUnpaired(field);
        if (found < 0) {
            if (const auto heading = translations.value(field))
                found = findUnpaired(*heading);
        }
        if (found >= 0) {
            makePairing(found, f);
            ++made;
        }
    }
    // Then the fields still free: a heading that names them when compared without case, blanks,
    // hyphens and umlaut spellings, or one of the usual headings of school office exports.
    for (const bool usual : {false, true}) {
        for (int f = int(m_fields.size()) - 1; f >= 0; --f) {
            const QString field = m_fields.at(f);
            const QString fieldKey = tavik::headings::comparisonKey(field);
            for (int i = 0; i < headingCount(); ++i) {
                const Entry& e = m_entries.at(i);
                if (e.paired)
                    continue;
                if (usual ? tavik::headings::namesField(e.heading, field)
                          : tavik::headings::comparisonKey(e.heading) == fieldKey) {
                    makePairing(i, f);
                    ++made;
                    break;
                }
            }
        }
    }
    return made;
}

} // namespace tavikexcelimex
