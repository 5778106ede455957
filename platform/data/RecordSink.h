#pragma once

// The one way the imports store records in a class: values of the chosen fields in, one record
// after the other, then commit() or rollback() for all of them. The records go through SQLite's
// own interface, one COPY of a PostgreSQL server or the dataset's fields, chosen once by where
// the table lies; every implementation stores exactly what the dataset path stores and refuses
// what it refuses, with its messages.

#include "platform/data/FieldType.h"
#include "platform/data/RecordSource.h"

#include <QLocale>
#include <QString>
#include <QStringList>
#include <memory>

namespace platform::data {

class Connection;
class DataSet;

class RecordSink {
public:
    // Rolls back unless commit() or rollback() ran.
    virtual ~RecordSink();
    RecordSink(const RecordSink&) = delete;
    RecordSink& operator=(const RecordSink&) = delete;

    // The connection whose transaction holds the records; null for a dataset outside any
    // database.
    Connection* connection() const { return m_connection; }
    // Whether the records go straight into the database; false when they go through the
    // dataset's fields.
    virtual bool bypassesDataSet() const = 0;

    // Sets field c (index into the chosen fields) of the next record from its text as
    // Field::setAsString does with the sink's locale (empty is null); throws the dataset layer's
    // conversion error or its message for a text too long for the field.
    virtual void setText(int c, const QString& text) = 0;
    // Stores the record; throws platform::Error with the database's reason.
    virtual void insert() = 0;
    // Ends the stream of records: a server has them all (still inside the transaction). Throws
    // platform::Error with the database's reason.
    virtual void finish() {}
    // Commits the records inserted in the transaction the sink began (a save point within an
    // outer one) and lets the dataset read its records again; a record begun but not inserted
    // (one of its values or its insert was refused) is dropped. Call finish() first. Throws
    // platform::Error with the database's reason; rollback() then ends what is left of the
    // transaction.
    void commit();
    // Takes back every record of the sink: an unfinished copy is dropped, a record being edited
    // cancelled, the transaction rolled back (a dataset outside any database loses the records
    // appended since the sink opened). Nothing after commit().
    void rollback();

protected:
    // Begins the transaction; the implementations start their stream after it.
    RecordSink(DataSet& dataSet, Connection* connection);
    // Drops what an implementation holds of an unfinished stream. Never throws.
    virtual void discard() noexcept {}
    // Drops the record begun since the last insert(), before a commit.
    virtual void dropPendingRecord() {}

    DataSet& m_dataSet;

private:
    Connection* m_connection;
    int m_countBefore = 0;
    bool m_ended = false;
};

// The sink for the fields `fieldNames` of an open dataset, appending at its end inside one
// transaction of `connection` (null: the table's own; a dataset outside any database has
// none). A table in an SQLite database gets SQLite's interface, one on a PostgreSQL server COPY
// (when no chosen field is binary), any other dataset (and every one with DataSetOnly) its
// fields. Texts are read by the forms of `locale`. While a server's sink is open no other
// statement can run on the connection's session.
std::unique_ptr<RecordSink> openRecordSink(DataSet& dataSet, const QStringList& fieldNames,
                                           const QLocale& locale = QLocale(),
                                           RecordAccess access = RecordAccess::Fastest,
                                           Connection* connection = nullptr);

} // namespace platform::data
