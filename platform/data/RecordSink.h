#pragma once

// The one way the imports store records in a class: values of the chosen fields in, one record
// after the other, then finish() or discard() for the whole stream. The records go through
// SQLite's own interface, one COPY of a PostgreSQL server or the dataset's fields, chosen once
// by where the table lies; every implementation stores exactly what the dataset path stores
// and refuses what it refuses, with its messages. The caller's transaction (Connection's
// beginTrans/commitTrans/rollbackTrans) makes the stream all or nothing: begin it before the
// sink is opened, discard() and roll back on a failure, finish() before the commit.

#include "platform/data/FieldType.h"
#include "platform/data/RecordSource.h"

#include <QLocale>
#include <QString>
#include <QStringList>
#include <memory>

namespace platform::data {

class DataSet;

class RecordSink {
public:
    virtual ~RecordSink() = default;
    RecordSink(const RecordSink&) = delete;
    RecordSink& operator=(const RecordSink&) = delete;

    // Whether the records go straight into the database (the dataset then reads them again
    // after the commit: refresh()); false when they go through the dataset's fields.
    virtual bool bypassesDataSet() const = 0;
    // Sets field c (index into the chosen fields) of the next record from its text as
    // Field::setAsString does with the sink's locale (empty is null); throws the dataset layer's
    // conversion error or its message for a text too long for the field.
    virtual void setText(int c, const QString& text) = 0;
    // Stores the record; throws platform::Error with the database's reason.
    virtual void insert() = 0;
    // Ends the stream: every record inserted is with the database (inside the caller's
    // transaction). Throws platform::Error with the database's reason.
    virtual void finish() {}
    // Abandons the stream after a failure: an unfinished copy is dropped, a record being
    // edited is cancelled. Never throws.
    virtual void discard() noexcept {}

protected:
    RecordSink() = default;
};

// The sink for the fields `fieldNames` of an open dataset, appending at its end. A table in an
// SQLite database gets SQLite's interface, one on a PostgreSQL server COPY (when no chosen field
// is binary), any other dataset (and every one with DataSetOnly) its fields. Texts are read by
// the forms of `locale`.
std::unique_ptr<RecordSink> openRecordSink(DataSet& dataSet, const QStringList& fieldNames,
                                           const QLocale& locale = QLocale(),
                                           RecordAccess access = RecordAccess::Fastest);

} // namespace platform::data
