#include "csv-exchange/core/CsvExporter.h"

#include "csv-exchange/core/PostgresTableAccess.h"
#include "csv-exchange/core/SqliteTableAccess.h"
#include "platform/codepage/Codepage.h"
#include "platform/core/Error.h"
#include "platform/core/Pacer.h"
#include "platform/core/SafeFileWriter.h"
#include "platform/data/DataSet.h"
#include "platform/data/Table.h"

namespace tavikcsv {

namespace {

// Lines are collected and encoded in blocks of this many characters, so the file gets few
// large writes.
constexpr qsizetype kBlockChars = 1 << 16;

class BlockWriter {
public:
    BlockWriter(platform::SafeFileWriter& writer, ExportCharset charset)
        : m_writer(writer), m_charset(charset) {
        m_text.reserve(kBlockChars + 4096);
    }
    QString& text() { return m_text; }
    void flushIfFull() {
        if (m_text.size() >= kBlockChars)
            flush();
    }
    void flush() {
        if (m_text.isEmpty())
            return;
        m_writer.write(encodeForFile(m_text, m_charset, m_replaced));
        m_text.clear();
    }
    int replaced() const { return m_replaced; }

private:
    platform::SafeFileWriter& m_writer;
    ExportCharset m_charset;
    QString m_text;
    int m_replaced = 0;
};

} // namespace

QVector<ExportColumn> exportedColumns(const platform::data::DataSet& dataSet) {
    QVector<ExportColumn> columns;
    const auto& defs = dataSet.fieldDefs();
    for (int i = 0; i < defs.size(); ++i) {
        if (isExportedType(defs[i].type))
            columns.push_back({i, defs[i].name, defs[i].type});
    }
    return columns;
}

QByteArray encodeForFile(const QString& text, ExportCharset charset, int& replaced) {
    int count = 0;
    QByteArray bytes;
    switch (charset) {
    case ExportCharset::Utf8:
        return text.toUtf8();
    case ExportCharset::Dos:
        bytes = platform::codepage::toOem(text, &count);
        break;
    case ExportCharset::Ansi: {
        // Windows-1252 agrees with Latin-1 outside 0x80..0x9F: most text needs no table.
        bytes.resize(text.size());
        char* out = bytes.data();
        bool plain = true;
        for (QChar c : text) {
            const char16_t u = c.unicode();
            if (u >= 0x100 || (u >= 0x80 && u < 0xA0)) {
                plain = false;
                break;
            }
            *out++ = char(u);
        }
        if (!plain)
            bytes = platform::codepage::toAnsi(text, &count);
        break;
    }
    }
    replaced += count;
    return bytes;
}

ExportResult exportDataSet(platform::data::DataSet& dataSet, const QString& target,
                           const ExportOptions& options, const ExportHooks& hooks, TableAccess tableAccess) {
    if (!options.linePerField) {
        const QString problem = separatorProblem(options.separator);
        if (!problem.isEmpty())
            throw platform::Error(problem);
    }
    if (!dataSet.active())
        throw platform::Error(QStringLiteral("Die Schülertabelle ist nicht geöffnet."));

    const QVector<ExportColumn> columns = exportedColumns(dataSet);
    QVector<QString> upperNames;
    for (const ExportColumn& column : columns)
        upperNames.push_back(upperAsciiName(column.name));

    platform::SafeFileWriter writer(target);
    BlockWriter out(writer, options.charset);
    ExportResult result;

    if (options.fieldNamesFirst && !options.linePerField) {
        out.text() += headerLine(columns, options);
        out.text() += QLatin1String("\r\n");
    }

    // Progress costs an event round in the dialog: at most every 50 ms.
    platform::Pacer progressPacer{std::chrono::milliseconds(50)};
    // One line per record; valueOf(c) gives the text of column c.
    auto writeRecord = [&](auto&& valueOf) {
        QString& line = out.text();
        for (int c = 0; c < columns.size(); ++c) {
            const QStringView value = valueOf(c);
            if (options.linePerField)
                appendFieldLine(line, upperNames[c], value);
            else
                appendValue(line, value, columns[c].type, options);
        }
        line += QLatin1String("\r\n");
        ++result.records;
        out.flushIfFull();
        if (hooks.progress && progressPacer.due())
            hooks.progress(result.records);
    };
    auto readError = [&](int c, const platform::Error& e) {
        return platform::Error(QStringLiteral("Datensatz %1, Feld \"%2\" kann nicht gelesen werden: %3")
                                   .arg(result.records + 1)
                                   .arg(columns[c].name, e.message()),
                               e.detail());
    };

    dataSet.first(); // also finishes a pending edit of the host's record
    auto* table = dynamic_cast<platform::data::Table*>(&dataSet);
    QVector<int> indexes;
    for (const ExportColumn& column : columns)
        indexes << column.fieldIndex;
    if (tableAccess == TableAccess::Fastest && table && copySuits(*table, indexes)) {
        PostgresTextReader reader(*table, indexes);
        while (reader.next()) {
            writeRecord([&](int c) {
                try {
                    return reader.text(c);
                } catch (const platform::Error& e) {
                    throw readError(c, e);
                }
            });
        }
        dataSet.last(); // the host's table ends at its end, as after walking it
    } else if (tableAccess == TableAccess::Fastest && table && sqliteHandleOf(*table)) {
        SqliteTextReader reader(*table, indexes);
        while (reader.next()) {
            writeRecord([&](int c) {
                try {
                    return reader.text(c);
                } catch (const platform::Error& e) {
                    throw readError(c, e);
                }
            });
        }
        dataSet.last(); // the host's table ends at its end, as after walking it
    } else {
        QString value;
        while (!dataSet.eof()) {
            writeRecord([&](int c) {
                try {
                    value = dataSet.fields(columns[c].fieldIndex).asString();
                } catch (const platform::Error& e) {
                    throw readError(c, e);
                }
                return QStringView(value);
            });
            dataSet.next();
        }
    }
    out.flush();
    result.replacedCharacters = out.replaced();
    if (result.replacedCharacters > 0 && hooks.acceptReplacements &&
        !hooks.acceptReplacements(result.replacedCharacters)) {
        writer.discard();
        return result;
    }
    writer.commit();
    result.written = true;
    if (hooks.progress)
        hooks.progress(result.records);
    return result;
}

} // namespace tavikcsv
