#include "platform/wordprocessor/TemplatePackage.h"

#include "platform/core/Error.h"
#include "platform/wordprocessor/BookmarkReferences.h"

#include <QDir>
#include <QFileInfo>
#include <cstring>

namespace platform::word::docx {

namespace {

constexpr const char* kOfficeDocumentRel =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
constexpr const char* kDocumentMainType =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";

} // namespace

QString relsPathOf(const QString& part) {
    const int slash = int(part.lastIndexOf(QLatin1Char('/')));
    return part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
}

QString resolveTarget(const QString& sourcePart, const QString& target) {
    if (target.startsWith(QLatin1Char('/')))
        return target.mid(1);
    const int slash = int(sourcePart.lastIndexOf(QLatin1Char('/')));
    QString path = sourcePart.left(slash + 1) + target;
    return QDir::cleanPath(path);
}

TemplatePackage::TemplatePackage(const QString& path, const MergeLimits& limits, OutputBudget& budget)
    : m_path(path), m_limits(limits), m_budget(budget),
      m_zip(path, zip::wordDocument(), zip::ZipLimits{.maxEntryBytes = limits.maxEntryBytes}) {}

std::vector<const TemplatePart*> TemplatePackage::parts() const {
    std::vector<const TemplatePart*> parts{m_main.get()};
    for (const auto& h : m_headers)
        parts.push_back(h->part.get());
    if (m_footnotes)
        parts.push_back(m_footnotes.get());
    if (m_endnotes)
        parts.push_back(m_endnotes.get());
    return parts;
}

void TemplatePackage::load(qint64 records) {
    m_records = records;
    loadMainPart();
    loadMainRelationships();
    readMergeSettings();
    for (const QString& entry : m_zip.entries())
        if (entry.endsWith(QLatin1String("vbaData.xml"), Qt::CaseInsensitive))
            m_dropParts.insert(entry);
    markHeadersPerRecord();
}

// The content types and the main document part the package relationships name.
void TemplatePackage::loadMainPart() {
    if (!m_zip.contains(QStringLiteral("[Content_Types].xml")))
        throw Error(QStringLiteral("Die Datei „%1“ ist kein Word-Dokument (DOCX).").arg(shown(m_path)),
                    QStringLiteral("no [Content_Types].xml"));
    parsePart(m_contentTypes, m_zip.read(QStringLiteral("[Content_Types].xml")),
              QStringLiteral("[Content_Types].xml"), m_path);
    m_mainPart = QStringLiteral("word/document.xml");
    if (m_zip.contains(QStringLiteral("_rels/.rels"))) {
        pugi::xml_document rels;
        parsePart(rels, m_zip.read(QStringLiteral("_rels/.rels")), QStringLiteral("_rels/.rels"), m_path);
        for (pugi::xml_node rel : rels.document_element().children())
            if (std::strcmp(rel.attribute("Type").value(), kOfficeDocumentRel) == 0)
                m_mainPart = resolveTarget(QString(), QString::fromUtf8(rel.attribute("Target").value()));
    }
    m_mainPart = m_zip.find(m_mainPart);
    if (m_mainPart.isEmpty())
        throw Error(QStringLiteral("Die Datei „%1“ ist kein Word-Dokument (DOCX): der Dokumentteil fehlt.")
                        .arg(shown(m_path)),
                    QStringLiteral("no main document part"));
    m_main = loadPart(m_mainPart);
    m_body = m_main->doc.document_element().child(m_main->names.body.c_str());
    if (!m_body)
        throw Error(QStringLiteral("Die Datei „%1“ ist kein Word-Dokument (DOCX): der Dokumentinhalt fehlt.")
                        .arg(shown(m_path)),
                    QStringLiteral("no w:body"));
}

// The main part's relationships: headers, footers, notes and settings loaded, macros dropped.
void TemplatePackage::loadMainRelationships() {
    m_mainRelsPart = relsPathOf(m_mainPart);
    if (m_zip.contains(m_mainRelsPart)) {
        m_mainRelsPart = m_zip.find(m_mainRelsPart);
        parsePart(m_mainRels, m_zip.read(m_mainRelsPart), m_mainRelsPart, m_path);
    } else {
        m_mainRels.append_child("Relationships").append_attribute("xmlns") =
            "http://schemas.openxmlformats.org/package/2006/relationships";
    }
    for (pugi::xml_node rel : m_mainRels.document_element().children()) {
        const QString type = QString::fromUtf8(rel.attribute("Type").value());
        const QString id = QString::fromUtf8(rel.attribute("Id").value());
        m_relIds.insert(id);
        if (QString::fromUtf8(rel.attribute("TargetMode").value()) == QLatin1String("External"))
            continue;
        const QString target =
            m_zip.find(resolveTarget(m_mainPart, QString::fromUtf8(rel.attribute("Target").value())));
        if (target.isEmpty())
            continue;
        if (type.endsWith(QLatin1String("/header")) || type.endsWith(QLatin1String("/footer"))) {
            HeaderInfo info{type, loadPart(target), {}};
            if (m_zip.contains(relsPathOf(target)))
                info.rels = m_zip.read(relsPathOf(target));
            m_headers.insert(id, std::make_shared<HeaderInfo>(std::move(info)));
        } else if (type.endsWith(QLatin1String("/footnotes"))) {
            m_footnotes = loadPart(target);
        } else if (type.endsWith(QLatin1String("/endnotes"))) {
            m_endnotes = loadPart(target);
        } else if (type.endsWith(QLatin1String("/settings"))) {
            m_settingsPart = target;
        } else if (type.endsWith(QLatin1String("/vbaProject"))) {
            // The merged document is a plain .docx: macros of a .docm/.dotm stay behind.
            m_dropParts.insert(target);
            m_dropParts.insert(relsPathOf(target));
            m_dropRelIds.insert(id);
        }
    }
}

// Whether the merge keeps the blank lines of empty merge fields (the settings part says so).
void TemplatePackage::readMergeSettings() {
    if (m_settingsPart.isEmpty())
        return;
    pugi::xml_document settings;
    parsePart(settings, m_zip.read(m_settingsPart), m_settingsPart, m_path);
    const Names sn = namesOf(settings.document_element());
    const pugi::xml_node keep =
        settings.document_element().child(sn.mailMerge.c_str()).child(sn.doNotSuppressBlankLines.c_str());
    const QString value = QString::fromUtf8(keep.attribute(sn.val.c_str()).as_string("true"));
    m_keepBlankLines = keep && value != QLatin1String("false") && value != QLatin1String("0") &&
                       value != QLatin1String("off");
}

// Headers and footers are merged per record when they hold merge fields or name a bookmark of
// the body.
void TemplatePackage::markHeadersPerRecord() {
    QSet<QString> bodyBookmarks;
    for (pugi::xml_node node = m_body.first_child(); node; node = nextNode(node, m_body))
        if (is(node, m_main->names.bookmarkStart))
            bodyBookmarks.insert(
                QString::fromUtf8(node.attribute(m_main->names.name.c_str()).value()).toLower());
    bodyBookmarks.unite(m_main->summary.setBookmarks);
    for (const auto& header : std::as_const(m_headers))
        header->perRecord =
            header->part->summary.hasMergeFields ||
            refersToBookmarks(header->part->doc.document_element(), header->part->names, bodyBookmarks);
}

std::unique_ptr<TemplatePart> TemplatePackage::loadPart(const QString& name) {
    auto part = std::make_unique<TemplatePart>();
    part->name = name;
    const QByteArray bytes = m_zip.read(name);
    if (name == m_mainPart)
        requireRoomForCopies(bytes);
    parsePart(part->doc, bytes, name, m_path);
    part->names = namesOf(part->doc.document_element());
    isolateFieldChars(part->doc.document_element(), part->names);
    FieldScanner scanner(part->names, m_limits.maxFieldDepth, name);
    const auto trees = scanner.scan(part->doc.document_element());
    summarize(trees, part->names, part->summary);
    return part;
}

void TemplatePackage::requireRoomForCopies(const QByteArray& bytes) const {
    const qint64 nexts = bytes.count("NEXT");
    const qint64 copies = (m_records + nexts) / (nexts + 1);
    const qint64 perCopy = significantXmlBytes(bytes);
    m_budget.require(perCopy * copies,
                     QStringLiteral("%1 copies of %2 bytes of %3").arg(copies).arg(perCopy).arg(m_mainPart));
}

QString TemplatePackage::newRelId() {
    QString id;
    do {
        id = QStringLiteral("rIdM%1").arg(++m_relCounter);
    } while (m_relIds.contains(id));
    m_relIds.insert(id);
    return id;
}

QString TemplatePackage::newPartName(const QString& original) {
    const QFileInfo info(original);
    const QString folder = m_mainPart.left(m_mainPart.lastIndexOf(QLatin1Char('/')) + 1);
    QString name;
    do {
        name = folder + QStringLiteral("%1_m%2.xml").arg(info.completeBaseName()).arg(++m_partCounter);
    } while (m_zip.contains(name));
    return name;
}

QString TemplatePackage::contentTypeOf(const QString& part, const QString& relType) const {
    for (pugi::xml_node o : m_contentTypes.document_element().children("Override"))
        if (QString::fromUtf8(o.attribute("PartName").value())
                .compare(QLatin1Char('/') + part, Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(o.attribute("ContentType").value());
    return relType.endsWith(QLatin1String("/footer"))
               ? QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml")
               : QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml");
}

QString TemplatePackage::addHeaderCopy(const TemplatePart& part, const QString& relType, std::string xml,
                                       const QByteArray& rels, PackageWriter& out) {
    const QString name = newPartName(part.name);
    out.add(name, std::move(xml));
    if (!rels.isEmpty()) {
        m_budget.charge(rels.size());
        out.add(relsPathOf(name), rels);
    }
    const QString id = newRelId();
    pugi::xml_node rel = m_mainRels.document_element().append_child("Relationship");
    rel.append_attribute("Id") = id.toUtf8().constData();
    rel.append_attribute("Type") = relType.toUtf8().constData();
    rel.append_attribute("Target") = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1).toUtf8().constData();
    pugi::xml_node o = m_contentTypes.document_element().append_child("Override");
    o.append_attribute("PartName") = (QLatin1Char('/') + name).toUtf8().constData();
    o.append_attribute("ContentType") = contentTypeOf(part.name, relType).toUtf8().constData();
    return id;
}

void TemplatePackage::write(PackageWriter& out, DeflatingPart::Result document,
                            const pugi::xml_document* footnotes, const pugi::xml_document* endnotes) {
    // Headers and footers merged per record replace the template's own in every section:
    // the originals, with their unmerged fields and their relationships, stay behind.
    for (auto it = m_headers.cbegin(); it != m_headers.cend(); ++it)
        if ((*it)->perRecord) {
            m_dropParts.insert((*it)->part->name);
            m_dropParts.insert(relsPathOf((*it)->part->name));
            m_dropRelIds.insert(it.key());
        }
    QSet<QString> written{m_mainPart, m_mainRelsPart, QStringLiteral("[Content_Types].xml")};
    out.addDeflated(m_mainPart, std::move(document));
    // The merged document is an ordinary document: no longer a main document of a merge,
    // no longer a template, without macros.
    pugi::xml_node types = m_contentTypes.document_element();
    for (pugi::xml_node o = types.first_child(); o;) {
        pugi::xml_node next = o.next_sibling();
        const QString partName = QString::fromUtf8(o.attribute("PartName").value()).mid(1);
        if (partName.compare(m_mainPart, Qt::CaseInsensitive) == 0)
            o.attribute("ContentType").set_value(kDocumentMainType);
        for (const QString& drop : m_dropParts)
            if (partName.compare(drop, Qt::CaseInsensitive) == 0) {
                types.remove_child(o);
                break;
            }
        o = next;
    }
    pugi::xml_node rels = m_mainRels.document_element();
    for (pugi::xml_node rel = rels.first_child(); rel;) {
        pugi::xml_node next = rel.next_sibling();
        if (m_dropRelIds.contains(QString::fromUtf8(rel.attribute("Id").value())))
            rels.remove_child(rel);
        rel = next;
    }
    if (!m_settingsPart.isEmpty()) {
        pugi::xml_document settings;
        parsePart(settings, m_zip.read(m_settingsPart), m_settingsPart, m_path);
        const Names sn = namesOf(settings.document_element());
        settings.document_element().remove_child(sn.mailMerge.c_str());
        out.add(m_settingsPart, printDocument(settings, m_budget));
        written.insert(m_settingsPart);
    }
    if (m_footnotes) {
        out.add(m_footnotes->name, printDocument(footnotes ? *footnotes : m_footnotes->doc, m_budget));
        written.insert(m_footnotes->name);
    }
    if (m_endnotes) {
        out.add(m_endnotes->name, printDocument(endnotes ? *endnotes : m_endnotes->doc, m_budget));
        written.insert(m_endnotes->name);
    }
    out.add(m_mainRelsPart, printDocument(m_mainRels, m_budget));
    out.add(QStringLiteral("[Content_Types].xml"), printDocument(m_contentTypes, m_budget));
    for (const QString& entry : m_zip.entries()) {
        if (entry.isEmpty() || entry.endsWith(QLatin1Char('/')) || written.contains(entry) ||
            m_dropParts.contains(entry))
            continue;
        out.copy(m_zip, entry);
    }
}

} // namespace platform::word::docx
