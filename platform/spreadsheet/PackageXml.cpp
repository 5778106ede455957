/*
 * Pushes the chunks of a package entry through one of two XML parsers and turns parse errors into
 * a damage report that names the entry. Both functions keep their parser alive across chunks, so a
 * tag may be split between two of them.
 */
#include "platform/spreadsheet/PackageXml.h"

#include <QXmlStreamReader>

namespace platform::sheet {

void streamFastXml(const zip::ZipPackage& package, const QString& name, FastXmlScanner::Handler& handler) {
    FastXmlScanner scanner(handler);
    try {
        package.stream(name, [&](const char* data, qint64 size) { scanner.feed(data, size_t(size)); });
        // Only after the last chunk can the scanner tell that the document is incomplete.
        scanner.finish();
    } catch (const FastXmlError& e) {
        package.damaged(name, QStringLiteral("XML: %1").arg(QString::fromUtf8(e.what())));
    }
}

void streamXml(const zip::ZipPackage& package, const QString& name,
               const std::function<void(QXmlStreamReader&)>& onToken) {
    QXmlStreamReader xml;
    bool ended = false;
    auto drain = [&] {
        while (!ended) {
            const auto token = xml.readNext();
            // Invalid stands for a real error as well as for a chunk that is used up; the check
            // after the loop tells them apart.
            if (token == QXmlStreamReader::Invalid)
                break;
            onToken(xml);
            ended = token == QXmlStreamReader::EndDocument;
        }
        // Running out of data only means the next chunk is needed.
        if (xml.hasError() && xml.error() != QXmlStreamReader::PrematureEndOfDocumentError)
            package.damaged(name,
                            QStringLiteral("XML line %1: %2").arg(xml.lineNumber()).arg(xml.errorString()));
    };
    package.stream(name, [&](const char* data, qint64 size) {
        if (ended)
            return;
        xml.addData(QByteArray(data, size));
        drain();
    });
    // An entry without any data also ends here, since EndDocument was never reached.
    if (!ended)
        package.damaged(name, QStringLiteral("XML ends early at line %1").arg(xml.lineNumber()));
}

} // namespace platform::sheet
