/*
 * Keeps the records as rows of variants in memory and supplies the row operations on which the
 * calls inherited from DataSet work. Field definitions gather in m_definitions while the dataset
 * is closed and pass to the base when it opens; the rows hold their values in that field order.
 * Closing drops the rows but keeps the definitions, so a later open starts empty with the same
 * fields.
 */
#include "platform/data/ClientDataSet.h"

#include "platform/core/Error.h"
#include "platform/data/FieldConversion.h"

#include <algorithm>

namespace platform::data {

ClientDataSet::~ClientDataSet() {
    // Closes here because virtual calls made from the base destructor would no longer reach
    // doClose, and m_rows would already be gone.
    shutDown();
}

void ClientDataSet::addFieldDef(const QString& name, FieldType type, int size, bool required) {
    checkInactive();
    for (const FieldDef& def : m_definitions) {
        if (def.name.compare(name, Qt::CaseInsensitive) == 0) {
            throw Error(QStringLiteral("Feld '%1' ist bereits vorhanden").arg(name));
        }
    }
    if (name.isEmpty()) {
        throw Error(QStringLiteral("Ein Feld braucht einen Namen"));
    }
    m_definitions.append({name, type, size, required});
}

void ClientDataSet::setFieldDefinitions(const QList<FieldDef>& defs) {
    checkInactive();
    m_definitions.clear();
    for (const FieldDef& def : defs) {
        addFieldDef(def.name, def.type, def.size, def.required);
    }
}

void ClientDataSet::emptyDataSet() {
    checkActive();
    if (state() != DataSetState::Browse) {
        cancel();
    }
    m_rows.clear();
    rowsChanged();
}

void ClientDataSet::appendRecord(const QVariantList& values) {
    // Stays outside the try: if append fails there is no new record to cancel.
    append();
    try {
        for (int i = 0; i < fieldCount() && i < int(values.size()); ++i) {
            fields(i).setValue(values[i]);
        }
        post();
    } catch (...) {
        cancel();
        throw;
    }
}

void ClientDataSet::loadFrom(DataSet& source) {
    // Checked before anything is closed, so a source that cannot be copied leaves this dataset as
    // it was.
    source.checkActiveForCopy();
    if (active()) {
        shutDown();
    }
    QList<FieldDef> defs = source.fieldDefs();
    m_definitions = defs;
    m_rows.clear();
    source.disableControls();
    // Read before first() moves the source.
    const int keep = source.recNo();
    try {
        source.first();
        while (!source.eof()) {
            const QVariantList values = source.currentValues();
            m_rows.append(QVector<QVariant>(values.begin(), values.end()));
            source.next();
        }
        if (keep > 0) {
            source.setRecNo(keep);
        }
    } catch (...) {
        source.enableControls();
        m_rows.clear();
        throw;
    }
    source.enableControls();
    open();
}

void ClientDataSet::doOpen() {
    if (m_definitions.isEmpty()) {
        throw Error(QStringLiteral("Die Datenmenge hat keine Felder"),
                    QStringLiteral("Felder vor dem Öffnen festlegen"));
    }
    setFieldDefs(m_definitions);
}

void ClientDataSet::doClose() {
    m_rows.clear();
}

void ClientDataSet::readRow(int index, QVector<QVariant>& values) {
    values = m_rows[index];
}

void ClientDataSet::checkRequired(const QVector<QVariant>& values) const {
    for (int i = 0; i < int(values.size()); ++i) {
        const FieldDef& def = fieldDefs()[i];
        // Auto-increment fields are exempt because insertRow fills them only after this check.
        if (def.required && def.type != FieldType::AutoInc && (!values[i].isValid() || values[i].isNull())) {
            throw Error(QStringLiteral("Feld '%1' muss einen Wert haben").arg(def.name));
        }
    }
}

int ClientDataSet::insertRow(int position, QVector<QVariant>& values, const QVector<bool>& assigned) {
    checkRequired(values);
    for (int i = 0; i < int(values.size()); ++i) {
        if (fieldDefs()[i].type == FieldType::AutoInc && (!values[i].isValid() || values[i].isNull())) {
            // The next number is the highest in the rows plus one: rows with 4 and 9 give 10, an
            // empty dataset gives 1.
            qlonglong highest = 0;
            for (const auto& row : m_rows) {
                highest = std::max(highest, row[i].toLongLong());
            }
            values[i] = highest + 1;
        }
    }
    // Position 7 among 3 rows becomes 3, the end; the caller gets back the place really used.
    const int at = std::clamp(position, 0, int(m_rows.size()));
    m_rows.insert(at, values);
    return at;
}

int ClientDataSet::updateRow(int index, QVector<QVariant>& values, const QVector<bool>& /*assigned*/) {
    checkRequired(values);
    m_rows[index] = values;
    return index;
}

void ClientDataSet::deleteRow(int index) {
    m_rows.removeAt(index);
}

} // namespace platform::data
