#include "platform/data/DataSet.h"

#include "platform/core/Error.h"
#include "platform/data/FieldConversion.h"

#include <algorithm>
#include <limits>

namespace platform::data {

namespace {

bool sameDefs(const QList<FieldDef>& a, const QList<FieldDef>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].name != b[i].name || a[i].type != b[i].type || a[i].size != b[i].size ||
            a[i].required != b[i].required) {
            return false;
        }
    }
    return true;
}

// One key field of a locate with the value it is compared against.
struct LocateKey {
    int field = 0;
    FieldType type = FieldType::Unknown;
    QVariant value; // held form of the field's type; null matches null
    QString text;   // for text fields
};

} // namespace

DataSet::DataSet() : m_notifier(std::make_unique<DataSetNotifier>()) {}

DataSet::~DataSet() = default;

void DataSet::open() {
    if (active()) {
        return;
    }
    doOpen();
    m_state = DataSetState::Browse;
    m_modified = false;
    m_pending = PendingMove::None;
    if (!rowsKnown()) {
        m_pending = PendingMove::First;
        notifyChanged();
        return;
    }
    const int count = rowCount();
    moveTo(count > 0 ? 0 : -1);
    m_bof = true;
    m_eof = count == 0;
    notifyChanged();
}

void DataSet::close() {
    if (!active()) {
        return;
    }
    finishPendingEdit();
    shutDown();
    notifyChanged();
}

void DataSet::shutDown() {
    if (!active()) {
        return;
    }
    m_state = DataSetState::Inactive;
    m_modified = false;
    m_pending = PendingMove::None;
    doClose();
    clearBuffer();
    m_current = -1;
    m_bof = m_eof = true;
}

void DataSet::rowsChanged() {
    if (!active()) {
        return;
    }
    if (m_state == DataSetState::Browse && !rowsKnown()) {
        // The current record is read again when the records are known; a cursor still on its
        // way to the first or last record stays on that one.
        if (m_pending == PendingMove::First)
            m_current = 0;
        else if (m_pending == PendingMove::Last)
            m_current = std::numeric_limits<int>::max();
        m_pending = PendingMove::Reread;
        notifyChanged();
        return;
    }
    settle();
    const int count = rowCount();
    if (m_state == DataSetState::Browse) {
        moveTo(std::min(std::max(m_current, 0), count - 1));
        m_bof = m_eof = count == 0;
    } else {
        m_current = std::min(m_current, count - 1);
    }
    notifyChanged();
}

QStringList DataSet::fieldNames() const {
    QStringList names;
    for (const FieldDef& def : m_defs) {
        names << def.name;
    }
    return names;
}

Field& DataSet::fields(int index) const {
    if (index < 0 || index >= fieldCount()) {
        throw Error(QStringLiteral("Feldindex %1 außerhalb des gültigen Bereichs").arg(index),
                    QStringLiteral("Die Datenmenge hat %1 Felder").arg(fieldCount()));
    }
    return *m_fields[size_t(index)];
}

int DataSet::fieldIndex(const QString& name) const {
    for (int i = 0; i < fieldCount(); ++i) {
        if (m_defs[i].name.compare(name, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return -1;
}

Field* DataSet::findField(const QString& name) const {
    const int i = fieldIndex(name);
    return i < 0 ? nullptr : m_fields[size_t(i)].get();
}

Field& DataSet::fieldByName(const QString& name) const {
    if (Field* f = findField(name)) {
        return *f;
    }
    throw Error(QStringLiteral("Feld '%1' nicht gefunden").arg(name),
                QStringLiteral("Felder: %1").arg(fieldNames().join(QStringLiteral(", "))));
}

void DataSet::first() {
    checkActive();
    finishPendingEdit();
    if (!rowsKnown()) {
        m_pending = PendingMove::First;
        notifyCurrent();
        return;
    }
    m_pending = PendingMove::None;
    const int count = rowCount();
    moveTo(count > 0 ? 0 : -1);
    m_bof = true;
    m_eof = count == 0;
    notifyCurrent();
}

void DataSet::next() {
    checkActive();
    finishPendingEdit();
    settle();
    const int count = rowCount();
    if (m_current + 1 < count) {
        moveTo(m_current + 1);
        m_bof = m_eof = false;
        notifyCurrent();
    } else {
        m_eof = true;
        m_bof = count == 0;
    }
}

void DataSet::prior() {
    checkActive();
    finishPendingEdit();
    settle();
    const int count = rowCount();
    if (m_current > 0 && count > 0) {
        moveTo(std::min(m_current, count) - 1);
        m_bof = m_eof = false;
        notifyCurrent();
    } else {
        m_bof = true;
        m_eof = count == 0;
    }
}

void DataSet::last() {
    checkActive();
    finishPendingEdit();
    if (!rowsKnown()) {
        m_pending = PendingMove::Last;
        notifyCurrent();
        return;
    }
    m_pending = PendingMove::None;
    const int count = rowCount();
    moveTo(count - 1);
    m_eof = true;
    m_bof = count == 0;
    notifyCurrent();
}

int DataSet::recordCount() const {
    return active() ? rowCount() : 0;
}

int DataSet::recNo() const {
    settle();
    return active() && m_state != DataSetState::Insert ? m_current + 1 : 0;
}

void DataSet::setRecNo(int recNo) {
    checkActive();
    finishPendingEdit();
    settle();
    const int count = rowCount();
    if (count == 0) {
        return;
    }
    moveTo(std::clamp(recNo, 1, count) - 1);
    m_bof = m_eof = false;
    notifyCurrent();
}

void DataSet::beginInsert(int position) {
    checkActive();
    finishPendingEdit();
    settle();
    m_savedCurrent = m_current;
    m_savedBuffer = m_buffer;
    m_insertPosition = position;
    clearBuffer();
    m_state = DataSetState::Insert;
    m_modified = false;
    m_bof = m_eof = false;
    notifyCurrent();
}

void DataSet::append() {
    checkActive();
    finishPendingEdit();
    settle();
    beginInsert(rowCount());
}

void DataSet::insert() {
    checkActive();
    finishPendingEdit();
    settle();
    beginInsert(std::max(m_current, 0));
}

void DataSet::edit() {
    checkActive();
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert) {
        return;
    }
    settle();
    if (rowCount() == 0 || m_current < 0) {
        beginInsert(rowCount());
        return;
    }
    m_savedBuffer = m_buffer;
    m_assigned.fill(false);
    m_state = DataSetState::Edit;
    m_modified = false;
}

void DataSet::post() {
    checkActive();
    if (m_state == DataSetState::Insert) {
        // A failure throws here and leaves the record in insert state.
        m_current = insertRow(m_insertPosition, m_buffer, m_assigned);
    } else if (m_state == DataSetState::Edit) {
        if (m_modified) {
            m_current = updateRow(m_current, m_buffer, m_assigned);
        }
    } else {
        return;
    }
    m_state = DataSetState::Browse;
    m_modified = false;
    m_assigned.fill(false);
    m_bof = m_eof = false;
    notifyChanged();
}

void DataSet::cancel() {
    checkActive();
    if (m_state == DataSetState::Insert) {
        m_state = DataSetState::Browse;
        m_current = std::min(m_savedCurrent, rowCount() - 1);
        m_buffer = m_savedBuffer;
        if (m_current < 0) {
            clearBuffer();
        }
        m_bof = m_eof = m_current < 0;
    } else if (m_state == DataSetState::Edit) {
        m_state = DataSetState::Browse;
        m_buffer = m_savedBuffer;
    } else {
        return;
    }
    m_modified = false;
    m_assigned.fill(false);
    notifyCurrent();
}

void DataSet::remove() {
    checkActive();
    settle();
    if (m_state == DataSetState::Insert) {
        cancel();
        return;
    }
    if (m_state == DataSetState::Edit) {
        cancel();
    }
    if (rowCount() == 0 || m_current < 0) {
        throw Error(QStringLiteral("Operation bei leerer Datenmenge nicht möglich"));
    }
    deleteRow(m_current);
    const int count = rowCount();
    moveTo(std::min(m_current, count - 1));
    m_bof = m_eof = count == 0;
    notifyChanged();
}

QVariantList DataSet::currentValues() const {
    settle();
    return QVariantList(m_buffer.begin(), m_buffer.end());
}

bool DataSet::locate(const QString& keyField, const QVariant& value, const LocateOptions& options) {
    return locate(keyField, QVariantList{value}, options);
}

bool DataSet::locate(const QString& keyFields, const QVariantList& values, const LocateOptions& options) {
    checkActive();
    finishPendingEdit();
    settle();
    QList<LocateKey> keys;
    const QStringList names = keyFields.split(';', Qt::SkipEmptyParts);
    for (const QString& rawName : names) {
        const QString name = rawName.trimmed();
        if (name.isEmpty()) {
            continue;
        }
        const Field& field = fieldByName(name);
        keys.append({field.index(), field.type(), {}, {}});
    }
    if (keys.isEmpty() || keys.size() != values.size()) {
        throw Error(QStringLiteral("Die Zahl der Suchwerte passt nicht zu den Schlüsselfeldern"),
                    QStringLiteral("Schlüsselfelder '%1', %2 Werte").arg(keyFields).arg(values.size()));
    }
    for (qsizetype k = 0; k < keys.size(); ++k) {
        LocateKey& key = keys[k];
        const QVariant& v = values[k];
        if (!v.isValid() || v.isNull()) {
            continue;
        }
        if (isTextType(key.type)) {
            key.text = v.typeId() == QMetaType::QString ? v.toString() : valueToText(key.type, v);
            key.value = key.text;
            continue;
        }
        try {
            key.value = coerceValue(key.type, v, m_defs[key.field].name);
        } catch (const Error&) {
            return false; // a value the field cannot hold matches no record
        }
    }
    const Qt::CaseSensitivity cs = options.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    const int count = rowCount();
    QVector<QVariant> row;
    for (int i = 0; i < count; ++i) {
        readRow(i, row);
        bool match = true;
        for (const LocateKey& key : keys) {
            const QVariant& have = row[key.field];
            const bool haveNull = !have.isValid() || have.isNull();
            if (!key.value.isValid()) {
                match = haveNull;
            } else if (haveNull) {
                match = false;
            } else if (isTextType(key.type)) {
                const QString text = valueToText(key.type, have);
                match = options.partialKey ? text.startsWith(key.text, cs) : text.compare(key.text, cs) == 0;
            } else {
                match = have == key.value;
            }
            if (!match) {
                break;
            }
        }
        if (match) {
            m_current = i;
            m_buffer = row;
            m_bof = m_eof = false;
            notifyCurrent();
            return true;
        }
    }
    return false;
}

void DataSet::disableControls() {
    ++m_disableCount;
}

void DataSet::enableControls() {
    if (m_disableCount == 0) {
        return;
    }
    if (--m_disableCount == 0) {
        emit m_notifier->changed();
    }
}

void DataSet::setFieldDefs(const QList<FieldDef>& defs) {
    // Field objects stay the same when a dataset is opened again with the same fields, so
    // references callers hold remain valid.
    if (!sameDefs(defs, m_defs) || m_fields.size() != size_t(defs.size())) {
        m_defs = defs;
        m_fields.clear();
        for (int i = 0; i < int(defs.size()); ++i) {
            m_fields.push_back(std::make_unique<Field>(*this, i, defs[i]));
        }
    }
    clearBuffer();
    m_savedBuffer = m_buffer;
    m_assigned = QVector<bool>(defs.size(), false);
}

void DataSet::checkActive() const {
    if (!active()) {
        throw Error(QStringLiteral("Operation bei geschlossener Datenmenge nicht möglich"));
    }
}

void DataSet::checkInactive() const {
    if (active()) {
        throw Error(QStringLiteral("Operation bei geöffneter Datenmenge nicht möglich"));
    }
}

void DataSet::checkEditable(const Field& field) const {
    checkActive();
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert) {
        throw Error(QStringLiteral("Datenmenge befindet sich nicht im Bearbeitungs- oder Einfügemodus"),
                    QStringLiteral("Feld '%1'").arg(field.name()));
    }
}

void DataSet::notifyChanged() {
    if (m_disableCount == 0) {
        emit m_notifier->changed();
    }
}

void DataSet::notifyCurrent() {
    if (m_disableCount == 0) {
        emit m_notifier->currentChanged();
    }
}

void DataSet::setBufferValue(int index, const QVariant& value) {
    checkEditable(*m_fields[size_t(index)]);
    m_buffer[index] = value;
    m_assigned[index] = true;
    m_modified = true;
}

void DataSet::finishPendingEdit() {
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert) {
        if (m_modified) {
            post();
        } else {
            cancel();
        }
    }
}

void DataSet::carryOutPendingMove() {
    const PendingMove move = m_pending;
    m_pending = PendingMove::None;
    const int count = rowCount(); // reads the record list
    switch (move) {
    case PendingMove::First:
        moveTo(count > 0 ? 0 : -1);
        m_bof = true;
        m_eof = count == 0;
        break;
    case PendingMove::Last:
        moveTo(count - 1);
        m_eof = true;
        m_bof = count == 0;
        break;
    case PendingMove::Reread:
        moveTo(std::min(std::max(m_current, 0), count - 1));
        m_bof = m_eof = count == 0;
        break;
    case PendingMove::None:
        break;
    }
}

void DataSet::moveTo(int index) {
    if (index < 0 || index >= rowCount()) {
        m_current = -1;
        clearBuffer();
        return;
    }
    readRow(index, m_buffer);
    m_current = index;
}

void DataSet::clearBuffer() {
    m_buffer = QVector<QVariant>(m_defs.size());
    m_assigned = QVector<bool>(m_defs.size(), false);
}

} // namespace platform::data
