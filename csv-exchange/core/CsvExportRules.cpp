#include "csv-exchange/core/CsvExportRules.h"

namespace tavikcsv {

using platform::data::FieldType;

QLocale fileLocale() {
    return QLocale(QLocale::German, QLocale::Germany);
}

QChar separatorFromCode(int code) {
    return QChar(static_cast<char16_t>(static_cast<quint32>(code) & 0xFFFFu));
}

QString separatorProblem(QChar separator) {
    if (separator == QLatin1Char('"'))
        return QStringLiteral(
            "Das Anführungszeichen kann kein Feldtrennzeichen sein, es schließt Texte ein.");
    if (separator == QLatin1Char('\r') || separator == QLatin1Char('\n'))
        return QStringLiteral("Ein Zeilenumbruch kann kein Feldtrennzeichen sein, er trennt die Datensätze.");
    if (separator.isSurrogate())
        return QStringLiteral("Der Code %1 ist kein einzelnes Zeichen und kann kein Feldtrennzeichen sein.")
            .arg(separator.unicode());
    return {};
}

bool isExportedType(FieldType type) {
    const int code = static_cast<int>(type);
    return (code >= 1 && code <= 11) || code == 14 || code == 16 || code == 18 || code == 24;
}

bool isQuotedType(FieldType type) {
    return type == FieldType::String || type == FieldType::Memo || type == FieldType::FmtMemo;
}

void appendQuoted(QString& line, QStringView value) {
    line += QLatin1Char('"');
    if (value.contains(QLatin1Char('"'))) {
        for (QChar c : value) {
            if (c == QLatin1Char('"'))
                line += QLatin1Char('"');
            line += c;
        }
    } else {
        line += value;
    }
    line += QLatin1Char('"');
}

bool breaksLine(QStringView value, QChar separator) {
    if (value.isEmpty())
        return false;
    // The import trims blanks (characters up to 32) around a value that is not quoted.
    if (value.front() == QLatin1Char('"') || value.front().unicode() <= 32 || value.back().unicode() <= 32)
        return true;
    for (QChar c : value) {
        if (c == separator || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            return true;
    }
    return false;
}

QString headerLine(const QVector<ExportColumn>& columns, const ExportOptions& options) {
    QString line;
    for (const ExportColumn& column : columns) {
        // Names stay unquoted unless one would break the line.
        if (breaksLine(column.name, options.separator))
            appendQuoted(line, column.name);
        else
            line += column.name;
        line += options.separator;
    }
    return line;
}

void appendValue(QString& line, QStringView value, FieldType type, const ExportOptions& options) {
    if ((options.quoteStrings && isQuotedType(type)) || breaksLine(value, options.separator))
        appendQuoted(line, value);
    else
        line += value;
    line += options.separator;
}

void appendFieldLine(QString& line, const QString& upperName, QStringView value) {
    line += QLatin1Char('@');
    line += upperName;
    line += QLatin1Char(':');
    bool protect = !value.isEmpty() && value.front() == QLatin1Char('"');
    for (QChar c : value) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            protect = true;
            break;
        }
    }
    if (protect)
        appendQuoted(line, value);
    else
        line += value;
    line += QLatin1String("\r\n");
}

QString upperAsciiName(const QString& name) {
    QString out = name;
    for (QChar& c : out) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 32);
    }
    return out;
}

} // namespace tavikcsv
