#include "platform/wordprocessor/DocumentTitle.h"

#include "platform/core/Error.h"
#include "platform/core/SafeFileWriter.h"
#include "platform/wordprocessor/DocxPackage.h"
#include "platform/zip/ZipPackage.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <map>
#include <optional>
#include <pugixml.hpp>

namespace platform::word {

namespace {

class StringWriter : public pugi::xml_writer {
public:
    void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
    std::string text;
};

} // namespace

// Where a package has no properties part yet, one is made with the title, and the package's
// index (content types and relationships, or the manifest) is told of it.
namespace {

constexpr char kCoreProperties[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<cp:coreProperties "
    "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
    "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"/>";
constexpr char kMeta[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<office:document-meta xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" office:version=\"1.3\">"
    "<office:meta/></office:document-meta>";

[[noreturn]] void damagedIndex(const QString& document, const QString& part) {
    throw Error(QStringLiteral("Im Dokument „%1“ kann kein Titel eingetragen werden: „%2“ ist beschädigt.")
                    .arg(QDir::toNativeSeparators(document), part),
                QStringLiteral("%1 not well-formed").arg(part));
}

void load(pugi::xml_document& doc, const QByteArray& xml, const QString& document, const QString& part) {
    if (!doc.load_buffer(xml.constData(), size_t(xml.size()), pugi::parse_default, pugi::encoding_utf8) ||
        !doc.document_element())
        damagedIndex(document, part);
}

std::string print(const pugi::xml_document& doc) {
    StringWriter out;
    doc.save(out, "", pugi::format_raw, pugi::encoding_utf8);
    return std::move(out.text);
}

// The parts of a .docx index that name a new docProps/core.xml.
void registerCoreProperties(const zip::ZipPackage& package, const QString& document,
                            std::map<QString, std::string>& replaced) {
    const QString typesName = package.find(QStringLiteral("[Content_Types].xml"));
    const QString relsName = package.find(QStringLiteral("_rels/.rels"));
    if (typesName.isEmpty())
        damagedIndex(document, QStringLiteral("[Content_Types].xml"));
    pugi::xml_document types;
    load(types, package.read(typesName), document, typesName);
    pugi::xml_node override = types.document_element().append_child("Override");
    override.append_attribute("PartName") = "/docProps/core.xml";
    override.append_attribute("ContentType") = "application/vnd.openxmlformats-package.core-properties+xml";
    replaced[typesName] = print(types);

    pugi::xml_document rels;
    if (relsName.isEmpty())
        rels.append_child("Relationships").append_attribute("xmlns") =
            "http://schemas.openxmlformats.org/package/2006/relationships";
    else
        load(rels, package.read(relsName), document, relsName);
    QSet<QString> ids;
    for (pugi::xml_node rel : rels.document_element().children())
        ids.insert(QString::fromUtf8(rel.attribute("Id").value()));
    int number = 1;
    while (ids.contains(QStringLiteral("rId%1").arg(number)))
        ++number;
    pugi::xml_node rel = rels.document_element().append_child("Relationship");
    rel.append_attribute("Id") = QStringLiteral("rId%1").arg(number).toUtf8().constData();
    rel.append_attribute("Type") =
        "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties";
    rel.append_attribute("Target") = "docProps/core.xml";
    replaced[relsName.isEmpty() ? QStringLiteral("_rels/.rels") : relsName] = print(rels);
}

// The manifest entry of a new meta.xml.
void registerMeta(const zip::ZipPackage& package, const QString& document,
                  std::map<QString, std::string>& replaced) {
    const QString manifestName = package.find(QStringLiteral("META-INF/manifest.xml"));
    if (manifestName.isEmpty())
        return; // a package without a manifest lists nothing
    pugi::xml_document manifest;
    load(manifest, package.read(manifestName), document, manifestName);
    pugi::xml_node entry = manifest.document_element().append_child("manifest:file-entry");
    entry.append_attribute("manifest:full-path") = "meta.xml";
    entry.append_attribute("manifest:media-type") = "text/xml";
    replaced[manifestName] = print(manifest);
}

} // namespace

void setDocumentTitle(const QString& document, const QString& title) {
    const bool odt = QFileInfo(document).suffix().compare(QLatin1String("odt"), Qt::CaseInsensitive) == 0;
    zip::ZipLimits limits;
    limits.maxEntryBytes = qint64(64) * 1024 * 1024;
    // Closed before the new file replaces it: Windows replaces no file that is still open.
    std::optional<zip::ZipPackage> opened;
    opened.emplace(document, odt ? zip::openDocumentText() : zip::wordDocument(), limits);
    const zip::ZipPackage& package = *opened;
    QString part = package.find(odt ? QStringLiteral("meta.xml") : QStringLiteral("docProps/core.xml"));
    // Parts written in place of the package's own, or added.
    std::map<QString, std::string> replaced;
    QByteArray xml;
    if (part.isEmpty()) {
        part = odt ? QStringLiteral("meta.xml") : QStringLiteral("docProps/core.xml");
        xml = odt ? QByteArray(kMeta) : QByteArray(kCoreProperties);
        if (odt)
            registerMeta(package, document, replaced);
        else
            registerCoreProperties(package, document, replaced);
    } else {
        xml = package.read(part);
    }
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
    replaced[part] = print(doc);

    SafeFileWriter file(document);
    {
        PackageWriter zip(file.tempPath());
        for (const QString& entry : package.entries()) {
            const auto own = replaced.find(entry);
            if (own != replaced.end()) {
                zip.add(entry, std::move(own->second));
                replaced.erase(own);
            } else {
                zip.copy(package, entry);
            }
        }
        for (auto& [entry, text] : replaced)
            zip.add(entry, std::move(text));
        zip.close();
    }
    opened.reset();
    file.commit();
}

} // namespace platform::word
