#include "platform/wordprocessor/DocumentTitle.h"

#include "platform/core/Error.h"
#include "platform/core/SafeFileWriter.h"
#include "platform/wordprocessor/DocxPackage.h"
#include "platform/zip/ZipPackage.h"

#include <QDir>
#include <QFileInfo>
#include <pugixml.hpp>

namespace platform::word {

namespace {

class StringWriter : public pugi::xml_writer {
public:
    void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
    std::string text;
};

} // namespace

void setDocumentTitle(const QString& document, const QString& title) {
    const bool odt = QFileInfo(document).suffix().compare(QLatin1String("odt"), Qt::CaseInsensitive) == 0;
    zip::ZipLimits limits;
    limits.maxEntryBytes = qint64(64) * 1024 * 1024;
    const zip::ZipPackage package(document, odt ? zip::openDocumentText() : zip::wordDocument(), limits);
    const QString part = package.find(odt ? QStringLiteral("meta.xml") : QStringLiteral("docProps/core.xml"));
    if (part.isEmpty())
        throw Error(QStringLiteral("Im Dokument „%1“ kann kein Titel eingetragen werden: es hat keine "
                                   "Dokumenteigenschaften.")
                        .arg(QDir::toNativeSeparators(document)),
                    QStringLiteral("no properties part"));
    const QByteArray xml = package.read(part);
    pugi::xml_document doc;
    if (!doc.load_buffer(xml.constData(), size_t(xml.size()), pugi::parse_default, pugi::encoding_utf8))
        throw Error(QStringLiteral("Die Dokumenteigenschaften von „%1“ sind beschädigt.")
                        .arg(QDir::toNativeSeparators(document)),
                    QStringLiteral("properties not well-formed"));
    pugi::xml_node holder = odt ? doc.document_element().child("office:meta") : doc.document_element();
    if (!holder)
        holder = doc.document_element().append_child("office:meta");
    if (!doc.document_element().attribute("xmlns:dc"))
        doc.document_element().append_attribute("xmlns:dc").set_value("http://purl.org/dc/elements/1.1/");
    pugi::xml_node node = holder.child("dc:title");
    if (!node)
        node = holder.prepend_child("dc:title");
    node.text().set(title.toUtf8().constData());
    StringWriter out;
    doc.save(out, "", pugi::format_raw, pugi::encoding_utf8);

    SafeFileWriter file(document);
    {
        PackageWriter zip(file.tempPath());
        for (const QString& entry : package.entries()) {
            if (entry == part)
                zip.add(entry, std::move(out.text));
            else
                zip.copy(package, entry);
        }
        zip.close();
    }
    file.commit();
}

} // namespace platform::word
