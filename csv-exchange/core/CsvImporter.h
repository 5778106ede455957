#pragma once

// The text import: the options that describe the file, reading its header into columns, and
// appending one record per line to the pupil table inside a transaction.

#include "csv-exchange/core/CsvRecordReader.h"
#include "csv-exchange/core/FieldPairing.h"
#include "csv-exchange/core/ImportText.h"
#include "csv-exchange/core/SqliteTableAccess.h"

#include <QString>
#include <QVector>
#include <functional>

namespace platform::data {
class Connection;
class DataSet;
} // namespace platform::data

namespace tavikcsv {

struct ImportOptions {
    QString separatorText = QStringLiteral(";"); // "Feldchar"; its first character separates
    bool paragraphMode = false;                  // "Trennen durch Absatzzeichen": fields split at "@"
    bool trimQuotes = false;                     // "Zeichensätze in Hochkomma"
    bool fieldNamesFirst = true;                 // "Feldnamen in erster Zeile"
    bool dos = false;                            // "Daten im DOS - Format (= ASCII)"
};

// The separator the options describe; throws platform::Error when there is none (an empty
// separator edit) or it cannot separate fields.
QChar importSeparator(const ImportOptions& options);

// The columns of the file's first record. With field names: one column per heading, each with
// the number of the column it stands in; a heading left empty is named "Feld" and its number,
// and only the empty field after a trailing separator is left out. Without field names: "Feld1"
// to "Feldn" for the n fields of the first line. A blank first line gives no columns.
QVector<ImportColumn> readHeader(const QString& text, const ImportOptions& options);

// The start of the import file that holds its first record: a small head, or up to
// kImportHeadBytes when the first record is longer (see readImportHead).
ImportText readHeaderText(const QString& path, const ImportOptions& options);

// The value of one field as it is assigned: an unquoted value is trimmed and, with trimQuotes,
// loses one pair of enclosing single or double quotes; a quoted value stays as it was written.
QString fieldValue(const CsvField& field, const ImportOptions& options);

struct ImportHooks {
    // Called now and then with the number of records appended so far.
    std::function<void(int records)> progress;
    // Called for each blank line below the header, which appends nothing.
    std::function<void()> blankRecord;
};

// Appends one record per record of `text` (after the header line with fieldNamesFirst) to
// `table`, setting each paired field from its column; blank lines append nothing. All or
// nothing: the records go in inside one transaction of `connection` (when null, the table's own
// connection), and a failing line rolls it back, so no record of the file stays. It throws
// platform::Error naming the line, the field and the value ("Zeile 7, Feld „Geburtsdatum“:
// „31.02.2015“ ist kein Datum."). Values are read in the file forms of fileLocale() (and ISO
// dates), the gender in its one form ("W", "M", "D"), texts up to their column's declared length.
// Returns the number of records appended.
int importRecords(const QString& text, const ImportOptions& options, const QVector<ImportColumn>& columns,
                  platform::data::DataSet& table, platform::data::Connection* connection,
                  const ImportHooks& hooks = {}, TableAccess tableAccess = TableAccess::Fastest);
// The same for a file read in pieces: the records are stored as they are read, in constant
// memory whatever the file's size; the same records, lines, messages and all or nothing.
int importRecords(ImportTextStream& text, const ImportOptions& options, const QVector<ImportColumn>& columns,
                  platform::data::DataSet& table, platform::data::Connection* connection,
                  const ImportHooks& hooks = {}, TableAccess tableAccess = TableAccess::Fastest);

} // namespace tavikcsv
