/*
 * Recognises a workbook file by its leading bytes and hands its path to the reader for that
 * format. The checks run from firm signatures (ZIP, OLE, BOF record) to looser guesses about XML,
 * HTML and text, and the first match wins, so their order matters. Web pages, plain text,
 * encrypted OLE files and unknown content end in an Error with a German message for the user and a
 * short technical detail. The file is closed before a path is passed on.
 */
#include "platform/spreadsheet/FormatReaders.h"

#include "platform/core/Error.h"
#include "platform/zip/ZipPackage.h"

#include <QFile>
#include <QFileInfo>

namespace platform::sheet {

namespace {

bool startsWith(const QByteArray& head, const char* magic, int size) {
    return head.size() >= size && std::memcmp(head.constData(), magic, size_t(size)) == 0;
}

// An OLE compound file that holds an "EncryptedPackage" stream is a password-protected
// Office Open XML workbook. The directory lies in the first sectors for small files; the
// name is searched in UTF-16.
bool isEncryptedPackage(QFile& file) {
    // The caller has already read the head, so the position must go back to the start.
    file.seek(0);
    const QByteArray head = file.read(4 * 1024 * 1024);
    // The length is given because the literal contains zero bytes: 16 characters of two bytes each
    // make 32.
    const QByteArray name = QByteArray("E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0", 32);
    return head.contains(name);
}

bool looksLikeHtml(QByteArray head) {
    // A UTF-8 byte order mark is not white space, so trimmed() would leave it in front of the
    // first tag.
    if (head.startsWith("\xEF\xBB\xBF"))
        head.remove(0, 3);
    const QByteArray text = head.trimmed().left(512).toLower();
    return text.startsWith("<!doctype") || text.startsWith("<html") || text.startsWith("<table") ||
           text.startsWith("<?xml") || text.contains("<html");
}

// A flat OpenDocument spreadsheet: its root element office:document names the spreadsheet
// type in office:mimetype, within the first bytes.
bool isFlatSpreadsheet(const QByteArray& head) {
    // The space after the name keeps longer element names such as office:document-content from
    // matching.
    const qsizetype root = head.indexOf("<office:document ");
    return root >= 0 && head.indexOf("application/vnd.oasis.opendocument.spreadsheet", root) > root;
}

// A single zero byte rules text out, and at most one byte in a hundred may be another control
// character. In a head of 8192 bytes 81 pass (8100 <= 8192) and 82 do not. Bytes above 127 count
// as text, whatever the encoding.
bool looksLikeText(const QByteArray& head) {
    int control = 0;
    for (char ch : head) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == 0)
            return false;
        if (c < 32 && c != '\t' && c != '\n' && c != '\r')
            ++control;
    }
    return control * 100 <= head.size();
}

} // namespace

Workbook readWorkbookFile(const QString& path, const ReadLimits& limits) {
    QFile file(path);
    if (!QFileInfo(path).isFile())
        throw Error(QStringLiteral("Die Arbeitsmappe \"%1\" wurde nicht gefunden.").arg(path),
                    QStringLiteral("no file"));
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Die Arbeitsmappe \"%1\" kann nicht geöffnet werden.").arg(path),
                    file.errorString());
    const QByteArray head = file.read(8192);
    const QString suffix = QFileInfo(path).suffix().toLower();
    // This must come before the guesses: looksLikeText would accept an empty head, as 0 <= 0.
    if (head.isEmpty())
        throw Error(QStringLiteral("Die Datei \"%1\" ist leer und keine Arbeitsmappe.").arg(path),
                    QStringLiteral("empty"));

    // The second signature is that of a ZIP archive without entries.
    if (startsWith(head, "PK\x03\x04", 4) || startsWith(head, "PK\x05\x06", 4)) {
        file.close();
        const zip::ZipPackage package(
            path, suffix == u"ods" ? zip::openDocumentSpreadsheet() : zip::excelWorkbook(),
            {limits.maxEntryBytes, limits.maxWorkbookBytes});
        // The entries choose the reader here; the suffix only chose the package kind above. An
        // archive with neither layout goes to readXlsx.
        const bool ods = package.contains(QStringLiteral("content.xml")) &&
                         !package.contains(QStringLiteral("xl/workbook.xml")) &&
                         !package.contains(QStringLiteral("_rels/.rels"));
        return ods ? readOds(path, limits) : readXlsx(path, limits);
    }
    if (startsWith(head, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)) {
        // The search reads from the open file, so it has to run before close().
        if (isEncryptedPackage(file))
            throw Error(
                QStringLiteral("Die Arbeitsmappe \"%1\" ist mit einem Kennwort geschützt (verschlüsselt). "
                               "Bitte heben Sie den Kennwortschutz auf und speichern Sie sie erneut.")
                    .arg(path),
                QStringLiteral("OLE file with EncryptedPackage stream"));
        file.close();
        return readXls(path, limits);
    }
    // Excel 2.1 to 4 wrote their records as the file itself, beginning with a BOF record; the
    // .xls reader sends them to a converter or asks for .xlsx.
    if (head.size() >= 8 && head[0] == 0x09 && (head[1] == 0x00 || head[1] == 0x02 || head[1] == 0x04) &&
        head[2] >= 4 && head[2] <= 16 && head[3] == 0) {
        file.close();
        return readXls(path, limits);
    }
    // A flat spreadsheet usually begins with an XML declaration, which looksLikeHtml also accepts,
    // so it has to be tried first.
    if (isFlatSpreadsheet(head)) {
        file.close();
        return readFlatOds(path, limits);
    }
    // HTML would pass as plain text too, so this more precise message comes before the text check.
    if (looksLikeHtml(head))
        throw Error(
            QStringLiteral(
                "Die Datei \"%1\" ist keine Excel-Arbeitsmappe, sondern eine Webseite (HTML), wie sie "
                "manche Web-Programme als .%2 ausgeben. Bitte öffnen Sie sie in einer "
                "Tabellenkalkulation und speichern Sie sie als Excel-Arbeitsmappe (.xlsx).")
                .arg(path, suffix),
            QStringLiteral("HTML/XML content"));
    if (looksLikeText(head))
        throw Error(QStringLiteral(
                        "Die Datei \"%1\" ist keine Excel-Arbeitsmappe, sondern eine Textdatei (etwa CSV). "
                        "Bitte verwenden Sie den Text-Import oder speichern Sie die Datei als "
                        "Excel-Arbeitsmappe (.xlsx).")
                        .arg(path),
                    QStringLiteral("plain text content"));
    throw Error(QStringLiteral(
                    "Die Datei \"%1\" ist keine Arbeitsmappe in einem bekannten Format (.xlsx, .xlsm, .xls, "
                    ".ods).")
                    .arg(path),
                QStringLiteral("unknown magic %1").arg(QString::fromLatin1(head.left(8).toHex())));
}

} // namespace platform::sheet
