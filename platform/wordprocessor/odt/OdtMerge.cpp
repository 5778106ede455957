#include "platform/wordprocessor/odt/OdtMerge.h"

#include "platform/core/Error.h"
#include "platform/core/SafeFileWriter.h"
#include "platform/wordprocessor/DeflatingPart.h"
#include "platform/wordprocessor/DocxPackage.h"
#include "platform/wordprocessor/OutputBudget.h"
#include "platform/wordprocessor/odt/OdtFields.h"
#include "platform/wordprocessor/odt/OdtTree.h"
#include "platform/zip/ZipPackage.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <cstring>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <string>

namespace platform::word::odt {

namespace {

constexpr char kTextMimeType[] = "application/vnd.oasis.opendocument.text";
// A Writer template (.ott): merged like a text; the merged document is a text.
constexpr char kTextTemplateMimeType[] = "application/vnd.oasis.opendocument.text-template";
constexpr size_t kChunkBytes = size_t(1) << 20;

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

bool named(pugi::xml_node node, const char* name) {
    return std::strcmp(node.name(), name) == 0;
}

template <typename Visit> void forEachElement(pugi::xml_node root, Visit visit) {
    pugi::xml_node node = root.first_child();
    while (node && node != root) {
        if (node.type() == pugi::node_element && !visit(node))
            return;
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node != root && !node.next_sibling())
            node = node.parent();
        if (node == root)
            break;
        node = node.next_sibling();
    }
}

// The first paragraph, heading or table below `root`: where a record's pages begin.
pugi::xml_node firstBlock(pugi::xml_node root, bool tables) {
    pugi::xml_node found;
    forEachElement(root, [&](pugi::xml_node node) {
        if (named(node, "text:p") || named(node, "text:h") || (tables && named(node, "table:table"))) {
            found = node;
            return false;
        }
        return true;
    });
    return found;
}

// Elements of office:text that declare things for the whole document; they stay once, before
// the records.
bool isDeclaration(pugi::xml_node node) {
    const char* name = node.name();
    const size_t length = std::strlen(name);
    return (length > 6 && std::strcmp(name + length - 6, "-decls") == 0) || named(node, "office:forms") ||
           named(node, "text:tracked-changes") || named(node, "table:calculation-settings") ||
           named(node, "table:content-validations") || named(node, "table:label-ranges") ||
           named(node, "text:alphabetical-index-auto-mark-file");
}

std::unique_ptr<zip::ZipPackage> openPackage(const QString& path, qint64 maxEntryBytes) {
    if (!QFileInfo(path).isFile())
        throw Error(QStringLiteral("Die Vorlage „%1“ wurde nicht gefunden.").arg(shown(path)),
                    QStringLiteral("missing template %1").arg(path));
    try {
        zip::ZipLimits limits;
        limits.maxEntryBytes = maxEntryBytes;
        return std::make_unique<zip::ZipPackage>(path, zip::openDocumentText(), limits);
    } catch (const Error& e) {
        throw Error(
            QStringLiteral("Die Vorlage „%1“ ist kein OpenDocument-Text (ODT) oder sie ist beschädigt.")
                .arg(shown(path)),
            e.detail());
    }
}

[[noreturn]] void damaged(const QString& path, const QString& detail) {
    throw Error(
        QStringLiteral("Die Vorlage „%1“ ist beschädigt und kann nicht gelesen werden.").arg(shown(path)),
        detail);
}

void checkPackage(const zip::ZipPackage& package) {
    const QString path = package.path();
    if (!package.contains(QStringLiteral("mimetype")) || !package.contains(QStringLiteral("content.xml")))
        throw Error(QStringLiteral("Die Vorlage „%1“ ist kein OpenDocument-Text (ODT).").arg(shown(path)),
                    QStringLiteral("no mimetype or content.xml"));
    const QByteArray mime = package.read(QStringLiteral("mimetype")).trimmed();
    if (mime != kTextMimeType && mime != kTextTemplateMimeType)
        throw Error(
            QStringLiteral("Die Vorlage „%1“ ist kein Textdokument im OpenDocument-Format (ODT), sondern "
                           "„%2“.")
                .arg(shown(path), QString::fromUtf8(mime.left(100))),
            QStringLiteral("mimetype %1").arg(QString::fromUtf8(mime.left(100))));
    // A document saved with a password keeps its parts encrypted and says so in the manifest.
    if (package.contains(QStringLiteral("META-INF/manifest.xml")) &&
        package.read(QStringLiteral("META-INF/manifest.xml")).contains("encryption-data"))
        throw Error(
            QStringLiteral("Die Vorlage „%1“ ist mit einem Kennwort geschützt. Bitte speichern Sie sie "
                           "ohne Kennwort.")
                .arg(shown(path)),
            QStringLiteral("encrypted package"));
}

void parse(pugi::xml_document& doc, const QByteArray& xml, const QString& path, const char* part) {
    // White space between elements is text in ODF paragraphs: it is kept as it is.
    const pugi::xml_parse_result result =
        doc.load_buffer(xml.constData(), size_t(xml.size()), pugi::parse_default | pugi::parse_ws_pcdata,
                        pugi::encoding_utf8);
    if (!result)
        damaged(path, QStringLiteral("%1: %2 at %3")
                          .arg(QLatin1String(part), QLatin1String(result.description()))
                          .arg(result.offset));
}

// Collects serialized XML and hands it to the deflating thread in large chunks, charging the
// output budget.
class ChunkWriter : public pugi::xml_writer {
public:
    ChunkWriter(DeflatingPart& deflater, OutputBudget& budget) : m_deflater(deflater), m_budget(budget) {}
    void write(const void* data, size_t size) override {
        m_buffer.append(static_cast<const char*>(data), size);
        if (m_buffer.size() >= kChunkBytes)
            flush();
    }
    void write(const std::string& text) { write(text.data(), text.size()); }
    void flush() {
        if (m_buffer.empty())
            return;
        m_budget.charge(qint64(m_buffer.size()));
        m_deflater.append(std::move(m_buffer));
        m_buffer = std::string();
        m_buffer.reserve(kChunkBytes + 4096);
    }

private:
    DeflatingPart& m_deflater;
    OutputBudget& m_budget;
    std::string m_buffer;
};

// Counts the bytes a node would be written with, without keeping them.
class CountingWriter : public pugi::xml_writer {
public:
    void write(const void*, size_t size) override { bytes += qint64(size); }
    qint64 bytes = 0;
};

qint64 printedBytes(pugi::xml_node node) {
    CountingWriter counter;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        child.print(counter, "", pugi::format_raw, pugi::encoding_utf8);
    return counter.bytes;
}

class StringWriter : public pugi::xml_writer {
public:
    void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
    std::string text;
};

// Page numbers of headers and footers become page variables, which count from where each
// record sets them. A restart of the page number itself would make LibreOffice insert a blank
// page before every record that begins on an even page.
bool countPagesPerRecord(pugi::xml_node masterStyles) {
    bool any = false;
    forEachElement(masterStyles, [&](pugi::xml_node node) {
        if (named(node, "text:page-number") && !node.attribute("text:page-adjust")) {
            const char* select = node.attribute("text:select-page").value();
            if (*select == 0 || std::strcmp(select, "current") == 0) {
                node.set_name("text:page-variable-get");
                node.remove_attribute("text:select-page");
                any = true;
            }
        }
        return true;
    });
    return any;
}

// The styles a record's first paragraph or table gets: a copy of its own style that begins a
// new page (with the record's own page style when headers or footers hold merge fields).
class RecordStartStyles {
public:
    RecordStartStyles(pugi::xml_node contentAutomatic, pugi::xml_node commonStyles)
        : m_automatic(contentAutomatic) {
        // The template's styles by family and name; the styles made here are never looked up.
        for (pugi::xml_node styles : {commonStyles, contentAutomatic})
            for (pugi::xml_node s = styles.child("style:style"); s; s = s.next_sibling("style:style"))
                (styles == contentAutomatic ? m_ownStyles : m_commonStyles)
                    .insert(styleKey(s.attribute("style:name").value(), s.attribute("style:family").value()),
                            s);
    }

    // After freeze() no style is added (the part holding them is written): a style not made
    // before is replaced by the first one made for the same page style.
    void freeze() { m_frozen = true; }

    // The style name for `block` (text:p, text:h or table:table); `masterPage` empty for a
    // plain page break.
    QByteArray styleFor(pugi::xml_node block, const QByteArray& masterPage) {
        const bool table = named(block, "table:table");
        const char* attribute = table ? "table:style-name" : "text:style-name";
        const QByteArray original = block.attribute(attribute).value();
        const QByteArray key = original + '\x1f' + (table ? "t" : "p") + '\x1f' + masterPage;
        const auto found = m_names.constFind(key);
        if (found != m_names.constEnd())
            return *found;
        if (m_frozen)
            return m_firstForPage.value(masterPage, original);
        const char* family = table ? "table" : "paragraph";
        const QByteArray name = "Tavik_Datensatz_" + QByteArray::number(m_names.size() + 1);
        pugi::xml_node style;
        if (const pugi::xml_node own = m_ownStyles.value(styleKey(original, family))) {
            style = m_automatic.append_copy(own);
            style.attribute("style:name").set_value(name.constData());
        } else {
            style = m_automatic.append_child("style:style");
            style.append_attribute("style:name").set_value(name.constData());
            style.append_attribute("style:family").set_value(family);
            if (!original.isEmpty() || !table)
                style.append_attribute("style:parent-style-name")
                    .set_value(original.isEmpty() ? "Standard" : original.constData());
        }
        const char* propertiesName = table ? "style:table-properties" : "style:paragraph-properties";
        pugi::xml_node properties = style.child(propertiesName);
        if (!properties)
            properties = style.prepend_child(propertiesName);
        // The record's own numbering comes from page variables; a restart would add blank pages.
        properties.remove_attribute("style:page-number");
        if (!masterPage.isEmpty()) {
            pugi::xml_attribute master = style.attribute("style:master-page-name");
            if (!master)
                master = style.append_attribute("style:master-page-name");
            master.set_value(masterPage.constData());
        } else if (*style.attribute("style:master-page-name").value() == 0) {
            pugi::xml_attribute breakBefore = properties.attribute("fo:break-before");
            if (!breakBefore)
                breakBefore = properties.append_attribute("fo:break-before");
            breakBefore.set_value("page");
        }
        m_names.insert(key, name);
        if (!m_firstForPage.contains(masterPage))
            m_firstForPage.insert(masterPage, name);
        return name;
    }

    // The page style a block begins with: its style's, or empty for the document's first one.
    QByteArray masterPageOf(pugi::xml_node block) const {
        const bool table = named(block, "table:table");
        const QByteArray original = block.attribute(table ? "table:style-name" : "text:style-name").value();
        const char* family = table ? "table" : "paragraph";
        for (const auto* styles : {&m_ownStyles, &m_commonStyles})
            if (const pugi::xml_node style = styles->value(styleKey(original, family)))
                return style.attribute("style:master-page-name").value();
        return {};
    }

private:
    static QByteArray styleKey(const QByteArray& name, const char* family) { return name + '\x1f' + family; }

    pugi::xml_node m_automatic;
    QHash<QByteArray, pugi::xml_node> m_ownStyles;
    QHash<QByteArray, pugi::xml_node> m_commonStyles;
    QHash<QByteArray, QByteArray> m_names;
    QHash<QByteArray, QByteArray> m_firstForPage; // the first style made for each page style
    bool m_frozen = false;
};

} // namespace

bool isOdtTemplate(const QString& path) {
    const QString suffix = QFileInfo(path).suffix();
    return suffix.compare(QLatin1String("odt"), Qt::CaseInsensitive) == 0 ||
           suffix.compare(QLatin1String("ott"), Qt::CaseInsensitive) == 0;
}

void checkOdtTemplate(const QString& path) {
    checkPackage(*openPackage(path, MergeLimits{}.maxEntryBytes));
}

MergeResult mergeOdtDocument(const QString& templatePath, const MergeTable& data, const QString& tableName,
                             const QString& outputPath, const MergeLimits& limits,
                             const std::function<void(int done, int total)>& progress) {
    const std::unique_ptr<zip::ZipPackage> package = openPackage(templatePath, limits.maxEntryBytes);
    checkPackage(*package);
    if (data.rows.isEmpty())
        throw Error(
            QStringLiteral("Die Datenquelle enthält keine Datensätze; es wurde kein Dokument erzeugt."),
            QStringLiteral("no records"));
    const int total = int(data.rows.size());

    QByteArray contentXml = package->read(QStringLiteral("content.xml"));
    OutputBudget budget(limits.maxOutputBytes);
    // A text whose copies cannot fit is refused before its tree is built.
    budget.require(significantXmlBytes(contentXml) * total, QStringLiteral("content.xml x %1").arg(total));
    pugi::xml_document content;
    parse(content, contentXml, templatePath, "content.xml");
    contentXml = QByteArray(); // the tree holds its own copy
    pugi::xml_node root = content.document_element();
    pugi::xml_node text = root.child("office:body").child("office:text");
    if (!text)
        throw Error(QStringLiteral("Die Vorlage „%1“ ist kein Textdokument.").arg(shown(templatePath)),
                    QStringLiteral("no office:text"));
    pugi::xml_node automatic = root.child("office:automatic-styles");
    if (!automatic)
        automatic = root.insert_child_before("office:automatic-styles", root.child("office:body"));

    pugi::xml_document styles;
    const QString stylesName = package->find(QStringLiteral("styles.xml"));
    if (!stylesName.isEmpty())
        parse(styles, package->read(stylesName), templatePath, "styles.xml");
    pugi::xml_node masterStyles = styles.document_element().child("office:master-styles");

    // The record's text: everything in office:text but the declarations, which stay once. It
    // stays in the same document, so that its copies share the parsed texts instead of copying
    // them.
    pugi::xml_node record = content.append_child("record");
    for (pugi::xml_node child = text.first_child(); child;) {
        const pugi::xml_node next = child.next_sibling();
        if (child.type() == pugi::node_element && !isDeclaration(child)) {
            if (named(child, "text:soft-page-break")) // a layout hint of the template's pages
                removeTree(child);
            else
                record.append_move(child);
        } else if (child.type() != pugi::node_element) {
            removeTree(child);
        }
        child = next;
    }
    text.append_child("tavik-records");

    // Every record writes a copy of the record's text (white space between its tags included:
    // it is kept) and of each page style whose headers or footers hold fields; what cannot fit
    // is refused before anything is copied.
    const qint64 recordBytes = printedBytes(record);
    budget.require(recordBytes * total, QStringLiteral("record text x %1").arg(total));

    OdtFields fields(data, tableName, limits.maxFieldDepth);
    const OdtFields::Plan recordFields = fields.plan(record);
    std::vector<pugi::xml_node> fieldPages; // page styles whose headers or footers hold fields
    std::vector<OdtFields::Plan> pageFields;
    QSet<QByteArray> fieldPageNames;
    qint64 pageBytes = 0;
    for (pugi::xml_node page = masterStyles.child("style:master-page"); page;
         page = page.next_sibling("style:master-page")) {
        OdtFields::Plan plan = fields.plan(page);
        if (!plan.empty()) {
            fieldPages.push_back(page);
            pageFields.push_back(std::move(plan));
            fieldPageNames.insert(page.attribute("style:name").value());
            CountingWriter counter;
            page.print(counter, "", pugi::format_raw, pugi::encoding_utf8);
            pageBytes += counter.bytes;
        }
    }
    budget.require(recordBytes * total + pageBytes * total,
                   QStringLiteral("record text and %1 page styles x %2").arg(fieldPages.size()).arg(total));
    // After the plans: it renames elements, which the plans do not count on.
    const bool pageVariables = countPagesPerRecord(masterStyles);

    RecordStartStyles startStyles(automatic, styles.document_element().child("office:styles"));
    const QByteArray firstPageName = masterStyles.child("style:master-page").attribute("style:name").value();
    auto recordPage = [&](const QByteArray& page, int number) {
        return page + '_' + QByteArray::number(number);
    };
    auto hasFields = [&](const QByteArray& page) { return fieldPageNames.contains(page); };
    auto pageOfRecord = [&](pugi::xml_node block, int number) -> QByteArray {
        if (fieldPages.empty())
            return {};
        QByteArray begins = startStyles.masterPageOf(block);
        if (begins.isEmpty())
            begins = firstPageName;
        return hasFields(begins) ? recordPage(begins, number) : begins;
    };
    // The styles that begin a record are made before the text is written: for the first
    // paragraph or table, and for the ones after it as long as those before may be hidden.
    // The walk counts the tables and conditional sections it is in instead of looking upwards
    // from every block, so that deeply nested blocks cost linear time.
    std::vector<pugi::xml_node> starts;
    int openTables = 0;
    int openConditionSections = 0;
    const auto conditionSection = [](pugi::xml_node node) {
        return named(node, "text:section") &&
               std::strcmp(node.attribute("text:display").value(), "condition") == 0;
    };
    walkTree(
        record,
        [&](pugi::xml_node node) {
            if (node.type() != pugi::node_element)
                return true;
            const bool table = named(node, "table:table");
            const bool block = table || named(node, "text:p") || named(node, "text:h");
            const bool inTable = openTables > 0; // a table begins the record as a whole
            openTables += table;
            openConditionSections += conditionSection(node);
            if (!block || inTable)
                return true;
            starts.push_back(node);
            return openConditionSections > 0 || (!table && bool(node.child("text:hidden-paragraph")));
        },
        [&](pugi::xml_node node) {
            if (node.type() != pugi::node_element)
                return;
            openTables -= named(node, "table:table");
            openConditionSections -= conditionSection(node);
        });
    for (pugi::xml_node block : starts) {
        if (fieldPages.empty())
            startStyles.styleFor(block, QByteArray());
        else
            for (int number = 1; number <= total; ++number)
                startStyles.styleFor(block, pageOfRecord(block, number));
    }
    startStyles.freeze();

    // content.xml: the part before the records, the records, the part after them.
    StringWriter whole;
    whole.text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    root.print(whole, "", pugi::format_raw, pugi::encoding_utf8);
    const size_t marker = whole.text.find("<tavik-records");
    const size_t markerEnd = marker == std::string::npos ? marker : whole.text.find('>', marker);
    if (markerEnd == std::string::npos)
        damaged(templatePath, QStringLiteral("record marker lost"));
    DeflatingPart deflater;
    ChunkWriter out(deflater, budget);
    out.write(whole.text.data(), marker);

    // styles.xml the same way when page styles are copied per record: each record's copies are
    // written and dropped at once, after the template's own page styles (which keep no field).
    // The copies are made from a pristine copy of each page style kept aside.
    pugi::xml_document pageSources;
    std::vector<pugi::xml_node> sources;
    for (size_t p = 0; p < fieldPages.size(); ++p) {
        sources.push_back(pageSources.append_copy(fieldPages[p]));
        int firstRow = 0;
        fields.apply(fieldPages[p], pageFields[p], firstRow);
    }
    std::string stylesText;
    size_t pagesMarker = std::string::npos;
    if (!stylesName.isEmpty()) {
        if (!fieldPages.empty())
            masterStyles.append_child("tavik-pages");
        StringWriter stylesOut;
        styles.save(stylesOut, "", pugi::format_raw, pugi::encoding_utf8);
        stylesText = std::move(stylesOut.text);
        if (!fieldPages.empty()) {
            pagesMarker = stylesText.find("<tavik-pages");
            if (pagesMarker == std::string::npos)
                damaged(templatePath, QStringLiteral("page marker lost"));
        }
    }
    DeflatingPart stylesDeflater;
    ChunkWriter stylesPart(stylesDeflater, budget);
    if (pagesMarker != std::string::npos)
        stylesPart.write(stylesText.data(), pagesMarker);

    int row = 0;
    int merged = 0;
    while (row < total) {
        const int recordRow = row;
        const int number = merged + 1;
        pugi::xml_node copy = content.append_copy(record);
        fields.apply(copy, recordFields, row);
        // This record's copies of the page styles whose headers or footers hold fields.
        for (size_t p = 0; p < sources.size(); ++p) {
            const pugi::xml_node page = sources[p];
            pugi::xml_node pageCopy = pageSources.append_copy(page);
            pageCopy.attribute("style:name")
                .set_value(recordPage(page.attribute("style:name").value(), number).constData());
            if (pugi::xml_attribute display = pageCopy.attribute("style:display-name"))
                display.set_value(recordPage(display.value(), number).constData());
            if (pugi::xml_attribute next = pageCopy.attribute("style:next-style-name"))
                if (hasFields(next.value()))
                    next.set_value(recordPage(next.value(), number).constData());
            int pageRow = recordRow;
            fields.apply(pageCopy, pageFields[p], pageRow);
            pageCopy.print(stylesPart, "", pugi::format_raw, pugi::encoding_utf8);
            removeTree(pageCopy);
        }
        if (pugi::xml_node block = firstBlock(copy, true)) {
            const QByteArray page = pageOfRecord(block, number);
            if (merged > 0 || !page.isEmpty()) {
                const char* name = named(block, "table:table") ? "table:style-name" : "text:style-name";
                pugi::xml_attribute style = block.attribute(name);
                if (!style)
                    style = block.append_attribute(name);
                style.set_value(startStyles.styleFor(block, page).constData());
            }
        }
        if (pageVariables)
            if (pugi::xml_node paragraph = firstBlock(copy, false)) {
                pugi::xml_node set = paragraph.prepend_child("text:page-variable-set");
                set.append_attribute("text:active").set_value("true");
                set.append_attribute("text:page-adjust").set_value("0");
            }
        for (pugi::xml_node child = copy.first_child(); child; child = child.next_sibling())
            child.print(out, "", pugi::format_raw, pugi::encoding_utf8);
        removeTree(copy);
        ++row;
        ++merged;
        if (progress)
            progress(std::min(row, total), total);
    }
    out.write(whole.text.data() + markerEnd + 1, whole.text.size() - markerEnd - 1);
    out.flush();
    DeflatingPart::Result contentPart = deflater.finish();

    std::optional<DeflatingPart::Result> stylesPartResult;
    if (pagesMarker != std::string::npos) {
        const size_t after = stylesText.find('>', pagesMarker) + 1;
        stylesPart.write(stylesText.data() + after, stylesText.size() - after);
        stylesPart.flush();
        stylesPartResult = stylesDeflater.finish();
    } else {
        budget.charge(qint64(stylesText.size()));
    }

    SafeFileWriter file(outputPath);
    {
        PackageWriter zip(file.tempPath());
        // The mimetype comes first and stays stored, as the format requires. A template's
        // merged document is a text.
        const QString mimeName = package->find(QStringLiteral("mimetype"));
        const bool fromTemplate = package->read(mimeName).trimmed() == kTextTemplateMimeType;
        if (fromTemplate)
            zip.addStored(QStringLiteral("mimetype"), QByteArray(kTextMimeType));
        else
            zip.copy(*package, mimeName);
        for (const QString& entry : package->entries()) {
            if (entry.compare(QLatin1String("mimetype"), Qt::CaseInsensitive) == 0)
                continue;
            if (fromTemplate && entry == QLatin1String("META-INF/manifest.xml"))
                zip.add(entry, package->read(entry).replace(kTextTemplateMimeType, kTextMimeType));
            else if (entry.compare(QLatin1String("content.xml"), Qt::CaseInsensitive) == 0)
                zip.addDeflated(QStringLiteral("content.xml"), std::move(contentPart));
            else if (entry == stylesName && stylesPartResult)
                zip.addDeflated(entry, std::move(*stylesPartResult));
            else if (entry == stylesName)
                zip.add(entry, std::move(stylesText));
            else
                zip.copy(*package, entry);
        }
        zip.close();
    }
    file.commit();
    MergeResult result;
    result.mergedRecords = merged;
    return result;
}

} // namespace platform::word::odt
