// The input as a text import file: the file reader and decoder (byte-order marks, UTF-8, ANSI,
// the DOS code page, lines of mixed encodings), then the record reader with the separators a
// user can choose; and the streamed reading the import uses, which must give the records of the
// whole text (a difference aborts).
#include "csv-exchange/core/CsvRecordReader.h"
#include "csv-exchange/core/ImportText.h"
#include "fuzz/FuzzInput.h"
#include "platform/core/Error.h"

#include <cstdlib>

namespace {

// The records of the whole text, as "line:field,field|...", or the message that refused one.
QString recordsOf(const std::function<bool(tavikcsv::CsvRecord&)>& next) {
    QString out;
    tavikcsv::CsvRecord record;
    try {
        while (next(record)) {
            out += QString::number(record.line) + u':';
            for (const tavikcsv::CsvField& field : record.fields)
                out += (field.quoted ? QStringLiteral("*") : QString()) + field.text + u'\x1f';
            out += u'\x1e';
        }
    } catch (const platform::Error& e) {
        out += QStringLiteral("!refused");
    }
    return out;
}

void compareStreamed(const QString& path, const QString& text, QChar separator) {
    tavikcsv::CsvRecordReader reader(text, separator);
    const QString whole = recordsOf([&](tavikcsv::CsvRecord& r) { return reader.next(r); });
    tavikcsv::ImportTextStream stream(path, false, separator);
    tavikcsv::CsvRecordStream records([&](QString& piece) { return stream.next(piece); },
                                      [&] { return stream.closerMayFollow(); }, separator);
    const QString streamed = recordsOf([&](tavikcsv::CsvRecord& r) { return records.next(r); });
    // A quoted field still open after 2 MiB characters is refused by the stream alone.
    if (whole != streamed && !streamed.endsWith(QStringLiteral("!refused")))
        std::abort();
}

void readRecords(const QString& text, QChar separator) {
    tavikcsv::CsvRecordReader reader(text, separator);
    tavikcsv::CsvRecord record;
    qsizetype characters = 0;
    try {
        while (reader.next(record)) {
            for (const tavikcsv::CsvField& field : record.fields)
                characters += field.text.size();
        }
    } catch (const platform::Error&) {
        // A record past the length limit.
    }
    tavikfuzz::keep(characters);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tavikfuzz::startApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString path = tavikfuzz::writeInput(data, size, "schueler.csv");
    try {
        const tavikcsv::ImportText text = tavikcsv::readImportFile(path, false);
        for (QChar separator : {QChar(';'), QChar(','), QChar('\t')})
            readRecords(text.text, separator);
        compareStreamed(path, text.text, QChar(';'));
    } catch (const platform::Error&) {
        // No text (NUL bytes), which the import refuses with a message.
    }
    try {
        readRecords(tavikcsv::decodeImportBytes(
                        QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), true)
                        .text,
                    QChar(';'));
    } catch (const platform::Error&) {
        // The same refusal, for the DOS code page.
    }
    return 0;
}
