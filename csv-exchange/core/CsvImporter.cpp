#include "csv-exchange/core/CsvImporter.h"

#include "addon-base/PupilValues.h"
#include "csv-exchange/core/CsvExportRules.h"
#include "platform/core/Error.h"
#include "platform/core/Pacer.h"
#include "platform/core/Strings.h"
#include "platform/data/Connection.h"
#include "platform/data/DataSet.h"
#include "platform/data/FieldConversion.h"
#include "platform/data/RecordSink.h"
#include "platform/data/Table.h"

#include <QFileInfo>
#include <memory>

namespace tavikcsv {

namespace {

// Codes 0 to 32 count as blank, so tabs and control characters go too, while a no-break space
// (160) stays. CsvRecordReader uses the same limit to recognise a blank line.
bool isBlankChar(QChar c) {
    return c.unicode() <= 32;
}

// Blanks inside the text stay: "  a b " gives begin 2 and end 5, hence "a b". For a text of blanks
// only, begin runs up to end and the result is empty.
QString trimmedBlank(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlankChar(text[begin]))
        ++begin;
    while (end > begin && isBlankChar(text[end - 1]))
        --end;
    return begin == 0 && end == text.size() ? text : text.mid(begin, end - begin);
}

// What is wrong with a value the field refused, as the end of a sentence that names the value.
QString refusal(const platform::data::Field& field, const QString& value) {
    using platform::data::FieldType;
    const FieldType type = field.type();
    if (tavik::isGenderField(field.name()) && !tavik::canonicalGender(value))
        return tavik::genderRefusal();
    if (platform::data::isTextType(type) && !platform::data::fitsTextLength(value, field.size()))
        return platform::data::tooLongRefusal(field.size());
    if (platform::data::isIntegerType(type)) {
        bool whole = false;
        value.trimmed().toLongLong(&whole);
        return whole ? QStringLiteral("liegt außerhalb dessen, was das Feld aufnehmen kann")
                     : QStringLiteral("ist keine ganze Zahl");
    }
    if (platform::data::isFloatType(type))
        return QStringLiteral("ist keine Zahl");
    switch (type) {
    case FieldType::Date:
        return QStringLiteral("ist kein Datum");
    case FieldType::Time:
        return QStringLiteral("ist keine Uhrzeit");
    case FieldType::DateTime:
    case FieldType::TimeStamp:
        return QStringLiteral("ist kein Zeitpunkt (Datum und Uhrzeit)");
    case FieldType::Boolean:
        return QStringLiteral("ist weder „Wahr“ noch „Falsch“");
    default:
        return QStringLiteral("passt nicht in das Feld");
    }
}

} // namespace

// Paragraph mode is tested first, so an empty or unsuitable separator text does no harm there.
// Otherwise only the first character counts: ";x" separates at ";".
QChar importSeparator(const ImportOptions& options) {
    if (options.paragraphMode)
        return QLatin1Char('@');
    if (options.separatorText.isEmpty())
        throw platform::Error(
            QStringLiteral("Bitte geben Sie ein Feldtrennzeichen ein; ohne Feldtrennzeichen "
                           "kann die Datei nicht gelesen werden."));
    const QChar separator = options.separatorText.front();
    const QString problem = separatorProblem(separator);
    if (!problem.isEmpty())
        throw platform::Error(problem);
    return separator;
}

// With field names, "Name;;Vorname;" has four fields and gives Name (1), Feld2 (2) and Vorname
// (3); the empty fourth is dropped. Column numbers count from 1 and are what importRecords later
// uses to find the value in a record.
QVector<ImportColumn> readHeader(const QString& text, const ImportOptions& options) {
    CsvRecordReader reader(text, importSeparator(options));
    CsvRecord first;
    QVector<ImportColumn> columns;
    if (!reader.next(first))
        return columns;
    const int n = first.fieldCount();
    for (int i = 1; i <= n; ++i) {
        if (!options.fieldNamesFirst) {
            columns.push_back({QStringLiteral("Feld%1").arg(i), i, {}});
            continue;
        }
        const CsvField& field = first.fields[i - 1];
        // Blanks around an unquoted heading are no part of it ("Name ; Vorname").
        QString name = field.quoted ? field.text : trimmedBlank(field.text);
        // The length test leaves headings of one or two characters alone, so a heading that
        // consists only of a pair of quotes is not reduced to nothing.
        if (!field.quoted && options.trimQuotes && name.size() > 2)
            name = platform::strTrimQuotes(name);
        if (name.isEmpty()) {
            // A lone empty heading (i is 1) is kept as Feld1, since no separator precedes it.
            if (i == n && i > 1)
                continue; // the field after the trailing separator
            name = QStringLiteral("Feld%1").arg(i);
        }
        columns.push_back({name, i, {}});
    }
    return columns;
}

ImportText readHeaderText(const QString& path, const ImportOptions& options) {
    constexpr qint64 kSmallHead = 64 * 1024;
    ImportText head = readImportHead(path, options.dos, kSmallHead);
    if (QFileInfo(path).size() <= kSmallHead)
        return head;
    // The first record must end within the head, before its last line.
    CsvRecordReader reader(head.text, importSeparator(options), 1, true, true);
    CsvRecord first;
    if (reader.next(first) && reader.position() < head.text.size())
        return head;
    return readImportHead(path, options.dos);
}

QString fieldValue(const CsvField& field, const ImportOptions& options) {
    if (field.quoted)
        return field.text;
    // Blanks must go before the quotes: in " 'Anna' " the quotes enclose the value only once the
    // outer blanks are gone.
    QString value = field.text.isEmpty() ? field.text : trimmedBlank(field.text);
    if (options.trimQuotes)
        value = platform::strTrimQuotes(value);
    return value;
}

namespace {

// The connection whose transaction holds an import: the one given, else the table's own.
platform::data::Connection* connectionOf(platform::data::DataSet& table,
                                         platform::data::Connection* connection) {
    if (connection)
        return connection;
    if (auto* inDatabase = dynamic_cast<platform::data::Table*>(&table))
        return &inDatabase->connection();
    return nullptr;
}

// A server that went away took the transaction with it: nothing of the file is stored.
void throwIfConnectionLost(platform::data::Connection* connection, const platform::Error& e) {
    if (connection && connection->connectionLost())
        throw platform::Error(QStringLiteral("Der Import wurde nicht ausgeführt, es wurde nichts "
                                             "gespeichert: Die Verbindung zum Schulserver ist "
                                             "abgebrochen."),
                              e.message() + QStringLiteral(" (") + e.detail() + QLatin1Char(')'));
}

// The end of the records sent straight to the database: a server may still refuse one.
void finishStream(platform::data::RecordSink& sink) {
    if (!sink.bypassesDataSet())
        return;
    try {
        sink.finish();
    } catch (const platform::Error& e) {
        throw platform::Error(
            QStringLiteral("Der Import wurde abgebrochen, es wurde nichts übernommen: %1").arg(e.message()),
            e.detail());
    }
}

void commitImport(platform::data::RecordSink& sink) {
    try {
        sink.commit();
    } catch (const platform::Error& e) {
        const bool lost = sink.connection() && sink.connection()->connectionLost();
        sink.rollback();
        // The server may or may not have stored the records before it went away.
        if (lost)
            throw platform::Error(
                QStringLiteral("Die Verbindung zum Schulserver ist beim Abschließen des Imports "
                               "abgebrochen. Ob die Datensätze gespeichert wurden, lässt sich nicht "
                               "sagen: Bitte öffnen Sie die Klasse neu und sehen Sie nach, bevor Sie "
                               "die Datei noch einmal importieren."),
                e.message() + QStringLiteral(" (") + e.detail() + QLatin1Char(')'));
        throw;
    } catch (...) {
        sink.rollback();
        throw;
    }
}

// A paired column of the file and the field it goes into.
struct ImportTarget {
    int column;
    platform::data::Field* field;
    bool gender; // stored in its one form ("W", "M", "D")
};

// The paired columns; the record number is the table's own and never imported.
QVector<ImportTarget> importTargets(const QVector<ImportColumn>& columns, platform::data::DataSet& table) {
    QVector<ImportTarget> targets;
    for (const ImportColumn& column : columns) {
        if (!column.paired())
            continue;
        if (column.target == kRecordNumberField)
            throw platform::Error(
                QStringLiteral("Das Feld \"Nummer\" vergibt die Tabelle selbst; es wird nicht "
                               "importiert."));
        platform::data::Field& field = table.fieldByName(column.target);
        targets.push_back({column.column, &field, tavik::isGenderField(field.name())});
    }
    if (targets.isEmpty())
        throw platform::Error(
            QStringLiteral("Es ist keine Spalte der Importdatei einem Feld der Schülerdaten "
                           "zugeordnet."));
    return targets;
}

// The import from any source of records: a whole text or one read in pieces.
template <typename Records>
int importFrom(Records& reader, const ImportOptions& options, const QVector<ImportColumn>& columns,
               platform::data::DataSet& table, platform::data::Connection* connection,
               const ImportHooks& hooks, TableAccess tableAccess) {
    const QVector<ImportTarget> targets = importTargets(columns, table);

    CsvRecord record;
    if (options.fieldNamesFirst)
        reader.next(record);

    QStringList targetNames;
    for (const ImportTarget& target : targets)
        targetNames << target.field->name();

    // All or nothing: the records go in inside one transaction (a save point within the host's
    // own), which a failing line rolls back, so the corrected file can be imported again
    // without doubling the records before it. A dataset outside any database loses the records
    // appended so far instead.
    std::unique_ptr<platform::data::RecordSink> sink;
    int appended = 0;
    // Progress costs an event round in the dialog: at most every 50 ms.
    platform::Pacer progressPacer{std::chrono::milliseconds(50)};
    static const CsvField kMissing;
    // One record of the file into the sink; a refused value names its line and field.
    auto store = [&] {
        for (int t = 0; t < targets.size(); ++t) {
            const int column = targets[t].column;
            const QString value =
                fieldValue(column <= record.fieldCount() ? record.fields[column - 1] : kMissing, options);
            try {
                sink->setText(t, targets[t].gender ? tavik::storedGender(value) : value);
            } catch (const platform::Error& e) {
                const platform::data::Field& field = *targets[t].field;
                throw platform::Error(
                    QStringLiteral("Zeile %1, Feld „%2“: „%3“ %4.")
                        .arg(record.line)
                        .arg(field.name(), platform::shownValue(value), refusal(field, value)),
                    e.message() + QStringLiteral(" (") + e.detail() + QLatin1Char(')'));
            }
        }
        try {
            sink->insert();
        } catch (const platform::Error& e) {
            throw platform::Error(QStringLiteral("Zeile %1: Der Datensatz kann nicht gespeichert werden: %2")
                                      .arg(record.line)
                                      .arg(e.message()),
                                  e.detail());
        }
    };
    try {
        sink = platform::data::openRecordSink(table, targetNames, fileLocale(), tableAccess, connection);
        while (reader.next(record)) {
            if (record.fields.isEmpty()) {
                if (hooks.blankRecord)
                    hooks.blankRecord();
                continue; // a blank line is no pupil
            }
            store();
            ++appended;
            if (hooks.progress && progressPacer.due())
                hooks.progress(appended);
        }
        finishStream(*sink);
    } catch (const platform::Error& e) {
        if (sink)
            sink->rollback();
        throwIfConnectionLost(connectionOf(table, connection), e);
        throw;
    } catch (...) {
        if (sink)
            sink->rollback();
        throw;
    }
    commitImport(*sink);
    if (hooks.progress)
        hooks.progress(appended);
    return appended;
}

} // namespace

int importRecords(const QString& text, const ImportOptions& options, const QVector<ImportColumn>& columns,
                  platform::data::DataSet& table, platform::data::Connection* connection,
                  const ImportHooks& hooks, TableAccess tableAccess) {
    CsvRecordReader reader(text, importSeparator(options));
    return importFrom(reader, options, columns, table, connection, hooks, tableAccess);
}

int importRecords(ImportTextStream& text, const ImportOptions& options, const QVector<ImportColumn>& columns,
                  platform::data::DataSet& table, platform::data::Connection* connection,
                  const ImportHooks& hooks, TableAccess tableAccess) {
    CsvRecordStream records([&text](QString& piece) { return text.next(piece); },
                            [&text] { return text.closerMayFollow(); }, importSeparator(options));
    return importFrom(records, options, columns, table, connection, hooks, tableAccess);
}

} // namespace tavikcsv
