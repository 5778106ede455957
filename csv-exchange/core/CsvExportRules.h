#pragma once

// The rules of the delimited-text export, without any file or widget: which fields take part,
// how a value is protected, how the header and the record lines are built.

#include "platform/data/FieldType.h"

#include <QLocale>
#include <QString>
#include <QStringList>
#include <QVector>

namespace tavikcsv {

// The character set of the export file.
enum class ExportCharset {
    Ansi, // Windows-1252, the default
    Dos,  // code page 850 ("Daten im ASCII-Format (für DOS)")
    Utf8, // UTF-8 without byte-order mark: every character survives
};

struct ExportOptions {
    QChar separator = QChar(59); // ';'
    bool quoteStrings = false;   // "Zeichenketten in Hochkommas"
    bool fieldNamesFirst = true; // "Feldnamen in der ersten Zeile"
    bool linePerField = false;   // "Felder trennen durch Absatzmarkierung"
    ExportCharset charset = ExportCharset::Ansi;
};

// The text forms of the values in an exchange file, the same on every machine: dates
// DD.MM.YYYY, decimals with a comma, booleans "Wahr"/"Falsch" (the German forms). The export
// writes them; the import reads them and, for dates, also ISO 8601 (2016-03-15).
QLocale fileLocale();

// The separator for a value of the spin edit: the value taken as one UTF-16 code unit.
QChar separatorFromCode(int code);

// A German reason why `separator` cannot separate fields of a readable file (a double quote, a
// line break, a lone surrogate), or an empty text when it can.
QString separatorProblem(QChar separator);

// The field types that take part in the export (string, numbers, boolean, dates and times,
// auto-increment, memo, formatted memo, wide string); every other type is left out.
bool isExportedType(platform::data::FieldType type);
// The types whose values are enclosed in quotes when quoting is chosen.
bool isQuotedType(platform::data::FieldType type);

// One exported column.
struct ExportColumn {
    int fieldIndex = 0;
    QString name;
    platform::data::FieldType type = platform::data::FieldType::Unknown;
};

// Appends `value` enclosed in double quotes, with every quote inside doubled.
void appendQuoted(QString& line, QStringView value);

// True when a value written as it stands would not read back as the same single field: it
// holds the separator or a line break, begins with a double quote, or begins or ends with a
// blank (a character up to 32, which the import trims from values that are not quoted).
bool breaksLine(QStringView value, QChar separator);

// Separator mode: the header line (each name followed by the separator), without line end.
QString headerLine(const QVector<ExportColumn>& columns, const ExportOptions& options);

// Separator mode: appends one value of a record and the separator. Strings, memos and
// formatted memos are quoted when quoting is chosen; any other value only when it would break
// the line.
void appendValue(QString& line, QStringView value, platform::data::FieldType type,
                 const ExportOptions& options);

// Line-per-field mode: appends "@", the upper-cased name, ":", the value and CR LF. A value with
// a line break (or a leading quote) is quoted so that it keeps to its line.
void appendFieldLine(QString& line, const QString& upperName, QStringView value);

// The name as the line-per-field mode writes it: ASCII letters upper-cased, umlauts unchanged.
QString upperAsciiName(const QString& name);

} // namespace tavikcsv
