#pragma once

#include "platform/data/DataSetNotifier.h"
#include "platform/data/Field.h"
#include "platform/data/FieldType.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <memory>
#include <vector>

namespace platform::data {

enum class DataSetState { Inactive, Browse, Edit, Insert };

struct LocateOptions {
    bool partialKey = false;      // a text key value may be the start of the field's text
    bool caseInsensitive = false; // text keys are compared without regard to case
};

// A dataset: an ordered set of records with a current record, reached through its fields.
//
// Cursor rules: after open() and first() the first record is current and bof() is true; next()
// on the last record sets eof() and stays there; last() sets eof(), prior() on the first record
// sets bof(). Moving, append(), insert() and close() first finish a pending edit: a record with
// changes is posted, one without is dropped. A post that fails throws and leaves the record in
// its edit or insert state; cancel() drops it.
class DataSet {
public:
    DataSet();
    virtual ~DataSet();
    DataSet(const DataSet&) = delete;
    DataSet& operator=(const DataSet&) = delete;

    // Open state
    void open();
    void close();
    bool active() const { return m_state != DataSetState::Inactive; }
    DataSetState state() const { return m_state; }

    // Fields, in table order
    const QList<FieldDef>& fieldDefs() const { return m_defs; }
    int fieldCount() const { return int(m_fields.size()); }
    QStringList fieldNames() const;
    Field& fields(int index) const;                // throws on an index out of range
    Field& fieldByName(const QString& name) const; // case-insensitive; "Feld 'X' nicht gefunden"
    Field* findField(const QString& name) const;   // nullptr when there is none

    // Navigation
    void first();
    void next();
    void prior();
    void last();
    bool eof() const {
        settle();
        return m_eof;
    }
    bool bof() const {
        settle();
        return m_bof;
    }
    int recordCount() const;
    bool isEmpty() const { return recordCount() == 0; }
    int recNo() const; // 1-based number of the current record, 0 when there is none
    void setRecNo(int recNo);

    // Changes
    void append(); // a new empty record at the end, state Insert
    void insert(); // a new empty record at the current position, state Insert
    void edit();   // state Edit; on an empty dataset the same as insert(); no effect in Insert
    void post();
    void cancel();
    void remove(); // deletes the current record
    bool modified() const { return m_modified; }

    // The values of the current record, in field order.
    QVariantList currentValues() const;
    // Throws the closed-dataset error when the dataset is not open.
    void checkActiveForCopy() const { checkActive(); }

    // Moves to the first record whose key fields ("NAME;VORNAME") equal the values; returns false
    // and stays where it was when there is none. Text keys honour the options; other keys are
    // compared as values of the field's type.
    bool locate(const QString& keyFields, const QVariantList& values, const LocateOptions& options = {});
    bool locate(const QString& keyField, const QVariant& value, const LocateOptions& options = {});

    // View notification
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return m_disableCount > 0; }
    DataSetNotifier* notifier() const { return m_notifier.get(); }

protected:
    // What a kind of dataset supplies. Indexes count records from 0 in dataset order.
    virtual void doOpen() = 0; // fetches the field definitions (setFieldDefs) and the records
    virtual void doClose() = 0;
    virtual int rowCount() const = 0;
    virtual void readRow(int index, QVector<QVariant>& values) = 0;
    // Stores a new record; position is where insert() asked for it (rowCount() for append()).
    // assigned tells which fields were set. Returns the index the record got and may fill in
    // values the store made (auto-increment keys, defaults).
    virtual int insertRow(int position, QVector<QVariant>& values, const QVector<bool>& assigned) = 0;
    // Stores the changed fields (assigned) of record index; returns its index afterwards.
    virtual int updateRow(int index, QVector<QVariant>& values, const QVector<bool>& assigned) = 0;
    virtual void deleteRow(int index) = 0;
    // False while the dataset has not read its record list yet (a table reads it when first
    // needed): opening, first(), last() and a refresh then only note where the cursor goes, and
    // the first question about the records puts it there.
    virtual bool rowsKnown() const { return true; }

    void setFieldDefs(const QList<FieldDef>& defs);
    // Closes without posting a pending record; for the destructors of derived datasets.
    void shutDown();
    // The records changed behind the cursor (a refresh, a rollback): the current record is
    // read again, clamped to the new count.
    void rowsChanged();
    void checkActive() const;
    void checkInactive() const;
    void notifyChanged();

private:
    friend class Field;
    const QVariant& bufferValue(int index) const {
        settle();
        return m_buffer[index];
    }
    void setBufferValue(int index, const QVariant& value);
    void checkEditable(const Field& field) const;
    void beginInsert(int position);

    void finishPendingEdit();
    void moveTo(int index); // loads record index, or an empty buffer when there is none
    // Where the cursor goes once the records are known (see rowsKnown()).
    enum class PendingMove { None, First, Last, Reread };
    void settle() const {
        if (m_pending != PendingMove::None)
            const_cast<DataSet*>(this)->carryOutPendingMove();
    }
    void carryOutPendingMove();
    void clearBuffer();
    void notifyCurrent();
    int fieldIndex(const QString& name) const;

    QList<FieldDef> m_defs;
    std::vector<std::unique_ptr<Field>> m_fields;
    QVector<QVariant> m_buffer;
    QVector<QVariant> m_savedBuffer; // the record before edit(), for cancel()
    QVector<bool> m_assigned;
    DataSetState m_state = DataSetState::Inactive;
    int m_current = -1; // index of the current record, -1 when there is none
    int m_savedCurrent = -1;
    int m_insertPosition = 0;
    bool m_bof = true;
    bool m_eof = true;
    bool m_modified = false;
    int m_disableCount = 0;
    PendingMove m_pending = PendingMove::None;
    std::unique_ptr<DataSetNotifier> m_notifier;
};

} // namespace platform::data
