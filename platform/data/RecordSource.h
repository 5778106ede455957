#pragma once

// The one way the exchanges and the report workbook read the records of a class: typed rows in
// the dataset's record order (its key), from SQLite's own interface, one COPY of a PostgreSQL
// server or the dataset's fields, chosen once by where the table lies. Every implementation
// gives the same values and text forms as the dataset layer.

#include "platform/data/FieldType.h"

#include <QDate>
#include <QLocale>
#include <QStringView>
#include <QVariant>
#include <QVector>
#include <memory>

namespace platform::data {

class DataSet;

// How records are read and written: straight through the database where the table allows it
// (the same values, several times faster), or always through the dataset's fields.
enum class RecordAccess { Fastest, DataSetOnly };

class RecordSource {
public:
    virtual ~RecordSource() = default;
    RecordSource(const RecordSource&) = delete;
    RecordSource& operator=(const RecordSource&) = delete;

    int columnCount() const { return int(m_types.size()); }
    FieldType type(int c) const { return m_types[c]; }
    // Whether the rows come from the dataset's own cursor (which then ends at the dataset's
    // end); the other sources read the stored rows and leave the cursor where it is.
    virtual bool walksDataSet() const { return false; }

    // Moves to the next record (the first on the first call); false after the last. Throws
    // platform::Error on a read error.
    virtual bool next() = 0;

    // The column c (index into the chosen fields) of the current record. The typed accessors
    // give a value only where the source holds it in that form without conversion; every value
    // also has its held form (value) and its text form (text).
    virtual bool isNull(int c) = 0;
    // A whole-number field holding a number.
    virtual bool integer(int /*c*/, qint64& /*value*/) { return false; }
    // A floating-point field holding a finite number written as the dataset reads it.
    virtual bool real(int /*c*/, double& /*value*/) { return false; }
    // A Boolean field holding a flag.
    virtual bool boolean(int /*c*/, bool& /*value*/) { return false; }
    // A date field holding a valid date.
    virtual bool date(int /*c*/, QDate& /*value*/) { return false; }
    // The UTF-8 bytes of a text field holding text, followed by a NUL byte (a null value of any
    // field: true, no bytes). Valid until the next call of next() or utf8() for the column.
    virtual bool utf8(int /*c*/, const char*& /*data*/, qsizetype& /*size*/) { return false; }
    // The held value, as Field::value gives it (see FieldConversion.h).
    virtual QVariant value(int c) = 0;
    // The text form, as valueToText gives it for the source's locale. Valid until the next
    // call of text() or next().
    virtual QStringView text(int c) = 0;

protected:
    RecordSource() = default;
    QVector<FieldType> m_types;
};

// The source of the fields `fieldIndexes` of an open dataset, from its first record. A table
// in an SQLite database is read through SQLite, one on a PostgreSQL server through COPY (when
// no chosen field is binary), any other dataset (and every one with DataSetOnly) through its
// fields. Text forms follow `locale`. Call first() on the dataset before, so that a pending
// edit is posted before the stored rows are read.
std::unique_ptr<RecordSource> openRecordSource(DataSet& dataSet, const QVector<int>& fieldIndexes,
                                               const QLocale& locale = QLocale(),
                                               RecordAccess access = RecordAccess::Fastest);

// All fields of the dataset in field order.
QVector<int> allFieldIndexes(const DataSet& dataSet);

} // namespace platform::data
