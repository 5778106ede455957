#include "csv-exchange/core/CsvImporter.h"
#include "csv-exchange/core/CsvRecordReader.h"
#include "csv-exchange/core/ImportText.h"
#include "csv-exchange/tests/CsvTestData.h"
#include "platform/codepage/Codepage.h"
#include "platform/core/Error.h"
#include "testsupport/TestSupport.h"

#include <gtest/gtest.h>
#include <random>

using namespace tavikcsv;

namespace {

// The fields of every record, quoted ones marked with a leading "*", records joined by "|".
QString splitAll(const QString& text, QChar separator) {
    CsvRecordReader reader(text, separator);
    CsvRecord record;
    QStringList records;
    while (reader.next(record)) {
        QStringList fields;
        for (const CsvField& f : record.fields)
            fields << (f.quoted ? QStringLiteral("*") : QString()) + f.text;
        records << QStringLiteral("%1:").arg(record.line) + fields.join(QLatin1Char(','));
    }
    return records.join(QLatin1Char('|'));
}

TEST(CsvRecordReader, SplitsRecordsAndReadsQuotedFieldsBack) {
    const struct {
        const char* text;
        char separator;
        const char* expected;
    } cases[] = {
        {"a;;c", ';', "1:a,,c"},
        {"Name;Vorname;Ort;\r\nMeier;Jan;Dresden;\r\n", ';', "1:Name,Vorname,Ort,|2:Meier,Jan,Dresden,"},
        {"a;b\n\nc;d\n", ';', "1:a,b|2:|3:c,d"}, // a blank line is a record without fields
        {"  \t \nx", ';', "1:|2:x"},
        {"\"a;b\";c", ';', "1:*a;b,c"},
        {"\"Erste\nZweite\";x\ny", ';', "1:*Erste\nZweite,x|3:y"},      // line break inside quotes
        {"\"Er sagt \"\"ja\"\"\";x", ';', "1:*Er sagt \"ja\",x"},       // doubled quotes
        {"\"Er sagt \"ja\" laut\";x", ';', "1:*Er sagt \"ja\" laut,x"}, // stray quotes of old files
        {"\"\";x", ';', "1:*,x"},
        {"\"offen;x\ny", ';', "1:\"offen,x|2:y"}, // never closed: a plain quote
        // Later fields after one that is never closed still close their own quotes.
        {"\"offen;x\n\"\";y\n\"w", ';', "1:\"offen,x|2:*,y|3:\"w"},
        {"\"a\n\"\"\"\";x", ';', "1:\"a|2:*\",x"},
        {"a\"b;c", ';', "1:a\"b,c"}, // a quote inside a plain field
        {"\"a\"\r\nb", ';', "1:*a|2:b"},
        {"x;\"a\"", ';', "1:x,*a"},
        // CR alone ends a line too (old Mac programs write it), inside quotes it stays.
        {"a\rb;c\r", ';', "1:a|2:b,c"},
        {"Name;Vorname\rMeier;Jan\rKuhn;Ida\r", ';', "1:Name,Vorname|2:Meier,Jan|3:Kuhn,Ida"},
        {"a;b\r\rc", ';', "1:a,b|2:|3:c"},
        {"\"Erste\rZweite\";x\ry", ';', "1:*Erste\rZweite,x|3:y"},
        {"\"a\"\rb\r\n\"c\"", ';', "1:*a|2:b|3:*c"},
        {"@NAME:Meier\r\n", '@', "1:,NAME:Meier"},
        {"a b  c", ' ', "1:a,b,,c"},
        {"a\tb\t", '\t', "1:a,b,"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(splitAll(QString::fromUtf8(c.text), QChar(c.separator)), QString::fromUtf8(c.expected))
            << c.text;
}

TEST(CsvRecordReader, RefusesARecordOfTenMegabytes) {
    const QString text = QStringLiteral("Name;Vorname\n") + QString(10 * 1024 * 1024, QLatin1Char('x')) +
                         QStringLiteral("\nMeier;Jan\n");
    CsvRecordReader reader(text, QLatin1Char(';'));
    CsvRecord record;
    ASSERT_TRUE(reader.next(record));
    try {
        reader.next(record);
        FAIL();
    } catch (const platform::Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("Zeile 2"))) << e.message().toStdString();
    }
    // A quote that closes only megabytes later: the message names where it opens and closes.
    QString late = QStringLiteral("Name;Vorname\nMeier;\"Jan\n");
    for (int i = 0; i < 200000; ++i)
        late += QStringLiteral("Schulze;Anna\n");
    late += QStringLiteral("Ende\";x\n");
    CsvRecordReader lateReader(late, QLatin1Char(';'));
    ASSERT_TRUE(lateReader.next(record));
    try {
        lateReader.next(record);
        FAIL();
    } catch (const platform::Error& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Zeile 2 der Importdatei")));
        EXPECT_TRUE(e.message().contains(QStringLiteral("erst in Zeile 200003")))
            << e.message().toStdString();
    }
    // A line that long is refused also when it begins with a quote that is never closed.
    const QString open = QStringLiteral("\"") + QString(2 * 1024 * 1024, QLatin1Char('y'));
    CsvRecordReader openReader(open, QLatin1Char(';'));
    EXPECT_THROW(openReader.next(record), platform::Error);
}

// Each of these lines opens a quote that is never closed; a search for the closing quote that
// began anew for every line would read the rest of the text each time.
TEST(CsvRecordReader, ManyQuotesNeverClosedAreOrdinaryCharacters) {
    QString text = QStringLiteral("Name;Vorname;Ort\n");
    int lines = 0;
    while (text.size() < 300 * 1024) {
        text += QStringLiteral("\"Meier;\"Jan %1;Dresden\"\"\n").arg(++lines);
    }
    CsvRecordReader reader(text, QLatin1Char(';'));
    CsvRecord record;
    ASSERT_TRUE(reader.next(record));
    int read = 0;
    while (reader.next(record)) {
        ++read;
        ASSERT_EQ(record.fieldCount(), 3) << record.line;
        EXPECT_FALSE(record.fields[0].quoted);
        EXPECT_EQ(record.fields[1].text, QStringLiteral("\"Jan %1").arg(read));
        EXPECT_EQ(record.fields[2].text, QStringLiteral("Dresden\"\""));
        EXPECT_EQ(record.line, read + 1);
    }
    EXPECT_EQ(read, lines);
}

TEST(ImportText, RecognisesTheEncodingOfTheBytes) {
    const struct {
        QByteArray bytes;
        bool dos;
        TextEncoding encoding;
        const char* text;
    } cases[] = {
        {QByteArray("M\xC3\xBCller;\xC5\x81ukasz"), false, TextEncoding::Utf8, "Müller;Łukasz"},
        {QByteArray("\xEF\xBB\xBFM\xC3\xBCller"), false, TextEncoding::Utf8Bom, "Müller"},
        {QByteArray("\xEF\xBB\xBFM\xC3\xBCller"), true, TextEncoding::Utf8Bom, "Müller"}, // the mark wins
        {QByteArray("M\xFCller;Stra\xDF"
                    "e"),
         false, TextEncoding::Ansi, "Müller;Straße"},
        {QByteArray("M\x81ller;Stra\xE1"
                    "e"),
         true, TextEncoding::Dos, "Müller;Straße"},
        {QByteArray("Meier;Jan"), false, TextEncoding::Ansi, "Meier;Jan"},
        {QByteArray("M\xC3\xBCller\nK\xF6nig\n"), false, TextEncoding::Mixed, "Müller\nKönig\n"},
        {QByteArray("\xFF\xFEM\0\xFC\0", 6), false, TextEncoding::Utf16, "Mü"},
        {QByteArray("\xFE\xFF\0M\0\xFC", 6), false, TextEncoding::Utf16, "Mü"},
        {QByteArray(), false, TextEncoding::Ansi, ""},
    };
    for (const auto& c : cases) {
        const ImportText result = decodeImportBytes(c.bytes, c.dos);
        EXPECT_EQ(result.encoding, c.encoding) << c.bytes.toHex().constData();
        EXPECT_EQ(result.text, QString::fromUtf8(c.text)) << c.bytes.toHex().constData();
    }
}

TEST(ImportText, RefusesFilesThatAreNoText) {
    testsupport::TempDir dir;
    // (not "nul.csv": Windows takes that name for its null device)
    csvtest::writeBytes(dir.file("null-byte.csv"), QByteArray("Name;Vorname\nMeier;J\0an\n", 25));
    csvtest::writeBytes(dir.file("bild.png"), QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16));
    csvtest::writeBytes(dir.file("leer.csv"), QByteArray());
    const struct {
        QString path;
        const char* words;
    } cases[] = {
        {dir.file("fehlt.csv"), "nicht gefunden"}, {dir.path(), "Ordner"},
        {dir.file("null-byte.csv"), "Zeile 2"},    {dir.file("bild.png"), "keine Textdatei"},
        {QString(), "Namen der Importdatei"},
    };
    for (const auto& c : cases) {
        try {
            readImportFile(c.path, false);
            ADD_FAILURE() << c.path.toStdString();
        } catch (const platform::Error& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.words))) << e.message().toStdString();
        }
    }
    EXPECT_TRUE(readImportFile(dir.file("leer.csv"), false).text.isEmpty());
}

// A file larger than the pieces it is read in gives the text and encoding of the whole bytes
// decoded at once: lines of both encodings in one file (also past the first piece only), a
// line longer than a piece, a byte-order mark, the DOS code page, plain ASCII.
TEST(ImportText, ALargeFileReadInPiecesDecodesAsAWhole) {
    testsupport::TempDir dir;
    const QByteArray utf8Line = QStringLiteral("Müller;Jürgen;Straße 1\r\n").toUtf8();
    const QByteArray ansiLine = platform::codepage::toAnsi(QStringLiteral("Weiß;Zoë;Gasse 2 € …\r\n"));
    auto repeated = [](const QByteArray& line, int bytes) {
        QByteArray out;
        while (out.size() < bytes)
            out += line;
        return out;
    };
    const QByteArray longLine = QByteArray(1536 * 1024, 'x') + "\n";
    const struct {
        QByteArray bytes;
        bool dos;
        TextEncoding encoding;
    } cases[] = {
        {repeated(utf8Line, 3 << 20) + ansiLine + longLine + utf8Line, false, TextEncoding::Mixed},
        {repeated(ansiLine, 3 << 20) + utf8Line, false, TextEncoding::Mixed},
        {repeated(ansiLine, 2 << 20) + longLine, false, TextEncoding::Ansi},
        {"\xEF\xBB\xBF" + repeated(utf8Line, 2 << 20) + longLine, false, TextEncoding::Utf8Bom},
        {repeated(utf8Line, 2 << 20) + "ohne Zeilenende", false, TextEncoding::Utf8},
        {repeated(ansiLine, 2 << 20), true, TextEncoding::Dos},
        {repeated("Name;Ort\n", 2 << 20), false, TextEncoding::Ansi},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(++n);
        const QString path = dir.file(QStringLiteral("gross.csv"));
        csvtest::writeBytes(path, c.bytes);
        const ImportText whole = decodeImportBytes(c.bytes, c.dos);
        const ImportText read = readImportFile(path, c.dos);
        EXPECT_EQ(whole.encoding, c.encoding);
        EXPECT_EQ(read.encoding, whole.encoding);
        EXPECT_TRUE(read.text == whole.text);
    }
}

// The records of a text read in pieces are those of the whole text, wherever the pieces end
// (never between CR and LF): quoted fields over several lines and pieces, doubled and stray
// quotes, quotes never closed, blank lines, all three line ends.
TEST(CsvRecordStream, PiecesGiveTheRecordsOfTheWholeText) {
    const char* const texts[] = {
        "Name;Vorname\r\nMeier;\"Jan\r\nJo\";x\r\n\r\nKuhn;\"Er sagt \"\"ja\"\"\"\r\n",
        "a;b\rc;\"d\re\";f\r\"offen;g\rh;i\r",
        "\"offen;x\n\"\";y\n\"w",
        "x;\"a\"\nb;\"zu \"spät\" da\";c\n  \n\"\"\n",
        "\"a\n\"\"\"\";x",
    };
    const auto closerIn = [](QStringView rest) {
        for (qsizetype i = 0; i < rest.size(); ++i)
            if (rest[i] == u'"' &&
                (i + 1 == rest.size() || rest[i + 1] == u';' || rest[i + 1] == u'\n' || rest[i + 1] == u'\r'))
                return true;
        return false;
    };
    for (const char* t : texts) {
        const QString text = QString::fromUtf8(t);
        const QString expected = splitAll(text, QLatin1Char(';'));
        for (qsizetype a = 0; a <= text.size(); ++a)
            for (qsizetype b = a; b <= text.size(); b += 3) {
                if ((a > 0 && a < text.size() && text[a - 1] == u'\r' && text[a] == u'\n') ||
                    (b > 0 && b < text.size() && text[b - 1] == u'\r' && text[b] == u'\n'))
                    continue;
                const QStringList pieces{text.left(a), text.mid(a, b - a), text.mid(b)};
                int given = 0;
                qsizetype offset = 0;
                CsvRecordStream stream(
                    [&](QString& piece) {
                        if (given == pieces.size())
                            return false;
                        piece = pieces[given++];
                        offset += piece.size();
                        return true;
                    },
                    [&] { return closerIn(QStringView(text).mid(offset)); }, QLatin1Char(';'));
                CsvRecord record;
                QStringList records;
                while (stream.next(record)) {
                    QStringList fields;
                    for (const CsvField& f : record.fields)
                        fields << (f.quoted ? QStringLiteral("*") : QString()) + f.text;
                    records << QStringLiteral("%1:").arg(record.line) + fields.join(QLatin1Char(','));
                }
                ASSERT_EQ(records.join(QLatin1Char('|')), expected) << t << " split at " << a << ", " << b;
            }
    }
}

// The same for many short texts of separators, quotes, blanks and line ends, cut at random
// places (a fixed seed, so every run checks the same cases).
TEST(CsvRecordStream, RandomTextsInRandomPiecesGiveTheRecordsOfTheWholeText) {
    std::mt19937 random(20270103);
    const char16_t alphabet[] = {u'a', u';', u'"', u'"', u'\r', u'\n', u' '};
    for (int n = 0; n < 20000; ++n) {
        QString text;
        const int length = int(random() % 40);
        for (int i = 0; i < length; ++i)
            text += QChar(alphabet[random() % std::size(alphabet)]);
        QStringList pieces;
        qsizetype at = 0;
        while (at < text.size()) {
            qsizetype next = std::min<qsizetype>(text.size(), at + 1 + qsizetype(random() % 8));
            if (next < text.size() && text[next - 1] == u'\r' && text[next] == u'\n')
                ++next; // never between CR and LF
            pieces << text.mid(at, next - at);
            at = next;
        }
        int given = 0;
        qsizetype offset = 0;
        CsvRecordStream stream(
            [&](QString& piece) {
                if (given == pieces.size())
                    return false;
                piece = pieces[given++];
                offset += piece.size();
                return true;
            },
            [&] {
                // The rule of ImportTextStream: the last quote of an odd run before ; CR LF or the end.
                qsizetype last = -1;
                for (qsizetype i = 0; i < text.size();) {
                    if (text[i] != u'"') {
                        ++i;
                        continue;
                    }
                    qsizetype j = i;
                    while (j < text.size() && text[j] == u'"')
                        ++j;
                    if ((j - i) % 2 == 1 &&
                        (j == text.size() || text[j] == u';' || text[j] == u'\r' || text[j] == u'\n'))
                        last = j - 1;
                    i = j;
                }
                return last >= offset;
            },
            QLatin1Char(';'));
        CsvRecord record;
        QStringList records;
        while (stream.next(record)) {
            QStringList fields;
            for (const CsvField& f : record.fields)
                fields << (f.quoted ? QStringLiteral("*") : QString()) + f.text;
            records << QStringLiteral("%1:").arg(record.line) + fields.join(QLatin1Char(','));
        }
        ASSERT_EQ(records.join(QLatin1Char('|')), splitAll(text, QLatin1Char(';')))
            << QString(text).replace(u'\r', u'R').replace(u'\n', u'N').toStdString() << " in "
            << pieces.size() << " pieces";
    }
}

// A file read by ImportTextStream gives the text of readImportFile, piece after piece, and its
// records the records of the whole; a line without end longer than a record is refused after a
// few pieces, not after the file.
TEST(ImportTextStream, AFileInPiecesGivesTheWholeTextAndItsRecords) {
    testsupport::TempDir dir;
    QByteArray bytes = "Name;Vorname;Bemerkung\r\n";
    for (int i = 0; bytes.size() < 5 << 20; ++i)
        bytes += QStringLiteral("Müller %1;Zoë;\"Zeile eins\r\nZeile \"\"zwei\"\"\"\r\n").arg(i).toUtf8();
    bytes += QString(900000, u'ä').toUtf8() + "\r\n"; // a line longer than a piece
    bytes += "Ende;\"offen\r\n";                      // a quote never closed
    const QString path = dir.file(QStringLiteral("gross.csv"));
    csvtest::writeBytes(path, bytes);
    const ImportText whole = readImportFile(path, false);
    ImportTextStream stream(path, false, QLatin1Char(';'));
    EXPECT_EQ(stream.encoding(), TextEncoding::Utf8);
    QString joined;
    QString piece;
    int pieces = 0;
    while (stream.next(piece)) {
        joined += piece;
        ++pieces;
    }
    EXPECT_GT(pieces, 4);
    EXPECT_TRUE(joined == whole.text);

    // The records, read again from the start (the long line is a record of its own here).
    ImportTextStream again(path, false, QLatin1Char(';'));
    CsvRecordStream records([&](QString& p) { return again.next(p); },
                            [&] { return again.closerMayFollow(); }, QLatin1Char(';'));
    CsvRecordReader reader(whole.text, QLatin1Char(';'));
    CsvRecord fromStream;
    CsvRecord fromWhole;
    int count = 0;
    for (;;) {
        const bool a = records.next(fromStream);
        const bool b = reader.next(fromWhole);
        ASSERT_EQ(a, b) << count;
        if (!a)
            break;
        ++count;
        ASSERT_EQ(fromStream.line, fromWhole.line);
        ASSERT_EQ(fromStream.fieldCount(), fromWhole.fieldCount()) << fromWhole.line;
        for (int f = 0; f < fromWhole.fieldCount(); ++f)
            ASSERT_TRUE(fromStream.fields[f].text == fromWhole.fields[f].text) << fromWhole.line;
    }
    EXPECT_GT(count, 50000);

    // Quotes that are never closed, in more lines than a record may hold: ordinary characters,
    // as in the whole text (their doubled quotes at the line ends close nothing).
    QByteArray open = "Name;Vorname;Ort\n";
    for (int i = 1; open.size() < 5 << 20; ++i)
        open += "\"Meier;\"Jan " + QByteArray::number(i) + ";Dresden\"\"\n";
    csvtest::writeBytes(path, open);
    ImportTextStream openStream(path, false, QLatin1Char(';'));
    CsvRecordStream openRecords([&](QString& p) { return openStream.next(p); },
                                [&] { return openStream.closerMayFollow(); }, QLatin1Char(';'));
    const QString openText = readImportFile(path, false).text;
    CsvRecordReader openReader(openText, QLatin1Char(';'));
    int openCount = 0;
    while (openReader.next(fromWhole)) {
        ASSERT_TRUE(openRecords.next(fromStream)) << fromWhole.line;
        ASSERT_EQ(fromStream.fieldCount(), 3) << fromWhole.line;
        ASSERT_TRUE(fromStream.fields[1].text == fromWhole.fields[1].text) << fromWhole.line;
        ++openCount;
    }
    EXPECT_FALSE(openRecords.next(fromStream));
    EXPECT_GT(openCount, 100000);

    // Ten megabytes without a line end: refused once a record passes its limit.
    csvtest::writeBytes(path, QByteArray(10 << 20, 'y'));
    ImportTextStream endless(path, false, QLatin1Char(';'));
    CsvRecordStream endlessRecords([&](QString& p) { return endless.next(p); },
                                   [&] { return endless.closerMayFollow(); }, QLatin1Char(';'));
    CsvRecord record;
    EXPECT_THROW(endlessRecords.next(record), platform::Error);
    EXPECT_LT(endless.done(), 8 << 20);
}

QString headerText(const QString& text, const ImportOptions& options);

// The header is read from the start of the file only, ending with a whole line.
TEST(ImportText, TheHeadOfALargeFileEndsWithAWholeLine) {
    testsupport::TempDir dir;
    QString text = QStringLiteral("Name;Vorname;Straße;\r\n");
    while (text.size() < 5 * 1024 * 1024)
        text += QStringLiteral("Müller;Jürgen;Hauptstraße 1;\r\n");
    QByteArray utf16le("\xFF\xFE");
    QByteArray utf16be("\xFE\xFF");
    for (QChar c : text) {
        utf16le += char(c.unicode() & 0xFF);
        utf16le += char(c.unicode() >> 8);
        utf16be += char(c.unicode() >> 8);
        utf16be += char(c.unicode() & 0xFF);
    }
    const QByteArray files[] = {text.toUtf8(), utf16le, utf16be, platform::codepage::toAnsi(text)};
    for (const QByteArray& bytes : files) {
        const QString path = dir.file(QStringLiteral("gross.csv"));
        csvtest::writeBytes(path, bytes);
        const ImportText head = readImportHead(path, false);
        EXPECT_LT(head.text.size(), text.size());
        EXPECT_TRUE(head.text.endsWith(QStringLiteral(";\r\n")));
        EXPECT_TRUE(text.startsWith(head.text)) << bytes.left(4).toHex().constData();
        EXPECT_EQ(headerText(head.text, ImportOptions{}), QStringLiteral("Name=1 Vorname=2 Straße=3"));
    }
    csvtest::writeBytes(dir.file(QStringLiteral("klein.csv")), "Name;Ort");
    EXPECT_EQ(readImportHead(dir.file(QStringLiteral("klein.csv")), false).text, QStringLiteral("Name;Ort"));
    EXPECT_THROW(readImportHead(dir.file(QStringLiteral("fehlt.csv")), false), platform::Error);
}

QString headerText(const QString& text, const ImportOptions& options) {
    QStringList out;
    for (const ImportColumn& c : readHeader(text, options))
        out << QStringLiteral("%1=%2").arg(c.name).arg(c.column);
    return out.join(QLatin1Char(' '));
}

TEST(ImportHeader, EachEntryKeepsTheColumnItCameFrom) {
    ImportOptions names;
    ImportOptions numbered;
    numbered.fieldNamesFirst = false;
    ImportOptions trimming;
    trimming.trimQuotes = true;
    ImportOptions tab;
    tab.separatorText = QStringLiteral("\t");
    ImportOptions paragraphs;
    paragraphs.paragraphMode = true;
    const struct {
        const char* text;
        const ImportOptions& options;
        const char* expected;
    } cases[] = {
        {"Name;Vorname;Ort;\nMeier;Jan;Dresden;", names, "Name=1 Vorname=2 Ort=3"},
        {" Name ; Vorname\t;  ;\n", names, "Name=1 Vorname=2 Feld3=3"}, // blanks around are no part
        {"\" Name \";x", names, " Name =1 x=2"},                        // unless quoted
        {"Name;Vorname;Ort;\n", numbered, "Feld1=1 Feld2=2 Feld3=3 Feld4=4"},
        {"Name;;Ort", names, "Name=1 Feld2=2 Ort=3"}, // later names keep their own columns
        {";Name", names, "Feld1=1 Name=2"},
        {"'Name';\"Ort\";''", trimming, "Name=1 Ort=2 ''=3"},
        {"'Name';\"Ort\"", names, "'Name'=1 Ort=2"}, // a quoted field is read back always
        {"\"Na;me\";x", names, "Na;me=1 x=2"},
        {"Alt->Name;Ort", names, "Alt->Name=1 Ort=2"},
        {"Name\tOrt\t", tab, "Name=1 Ort=2"},
        {"@NAME:Meier", paragraphs, "Feld1=1 NAME:Meier=2"},
        {"", names, ""},
        {"   \nName", names, ""},
        {"Name", names, "Name=1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(headerText(QString::fromUtf8(c.text), c.options), QString::fromUtf8(c.expected)) << c.text;
}

TEST(ImportOptionsTest, AnEmptySeparatorIsRefused) {
    ImportOptions options;
    options.separatorText.clear();
    EXPECT_THROW(readHeader(QStringLiteral("a;b"), options), platform::Error);
    options.paragraphMode = true; // "@" needs no separator edit
    EXPECT_EQ(importSeparator(options), QChar('@'));
    options.paragraphMode = false;
    options.separatorText = QStringLiteral("\"");
    EXPECT_THROW(importSeparator(options), platform::Error);
}

TEST(ImportValues, UnquotedValuesAreTrimmedQuotedOnesStayAsWritten) {
    ImportOptions plain;
    ImportOptions trimming;
    trimming.trimQuotes = true;
    const struct {
        CsvField field;
        const ImportOptions& options;
        const char* expected;
    } cases[] = {
        {{QStringLiteral("  Meier \t"), false}, plain, "Meier"},
        {{QStringLiteral("  Meier "), true}, plain, "  Meier "},
        {{QStringLiteral("'Meier'"), false}, plain, "'Meier'"},
        {{QStringLiteral(" 'Meier' "), false}, trimming, "Meier"},
        {{QStringLiteral("\"\""), false}, trimming, ""}, // two quotes become empty in the data
        {{QStringLiteral("''"), false}, trimming, ""},
        {{QStringLiteral("'x\""), false}, trimming, "'x\""},
        {{QStringLiteral("'x'"), true}, trimming, "'x'"}, // its one pair of quotes is already gone
        {{QString(), false}, trimming, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fieldValue(c.field, c.options), QString::fromUtf8(c.expected))
            << c.field.text.toStdString();
}

} // namespace
