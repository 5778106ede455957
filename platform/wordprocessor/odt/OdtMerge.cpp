#include "platform/wordprocessor/odt/OdtMerge.h"

#include "platform/core/Error.h"
#include "platform/core/SafeFileWriter.h"
#include "platform/wordprocessor/DeflatingPart.h"
#include "platform/wordprocessor/DocxPackage.h"
#include "platform/wordprocessor/OutputBudget.h"
#include "platform/wordprocessor/PdfExport.h"
#include "platform/wordprocessor/odt/OdtFields.h"
#include "platform/wordprocessor/odt/OdtPageCount.h"
#include "platform/wordprocessor/odt/OdtTree.h"
#include "platform/zip/ZipPackage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>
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

// The first paragraph or heading below `root` that lies in the body text itself, not in a table
// or a frame (LibreOffice takes no page variable set there); the first one anywhere when there is
// none.
pugi::xml_node firstBodyParagraph(pugi::xml_node root) {
    pugi::xml_node found;
    int enclosing = 0;
    const auto encloses = [](pugi::xml_node node) {
        return named(node, "table:table") || named(node, "draw:frame");
    };
    walkTree(
        root,
        [&](pugi::xml_node node) {
            if (node.type() != pugi::node_element)
                return true;
            if (enclosing == 0 && (named(node, "text:p") || named(node, "text:h"))) {
                found = node;
                return false;
            }
            enclosing += encloses(node);
            return true;
        },
        [&](pugi::xml_node node) {
            if (node.type() == pugi::node_element)
                enclosing -= encloses(node);
        });
    return found ? found : firstBlock(root, false);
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

namespace {

QByteArray recordPage(const QByteArray& page, int number) {
    return page + '_' + QByteArray::number(number);
}

// What the text:page-count fields ("Seite 1 von N") of a record show. LibreOffice counts the
// pages of the whole document; each record's own count comes from laying the merged document
// out once (Layout: every record's start marked by a bookmark) and merging again (Counted).
struct PageCounts {
    enum class Mode { Field, Layout, Counted, Unknown };
    Mode mode = Mode::Field; // Field: the template holds no page count
    std::vector<int> counts; // Counted: the pages of each merged record, in order

    // The count written for record `number` (from 1): 0 shows "?". The layout pass writes 1,
    // about as wide as the counts the final pass writes.
    int of(int number) const {
        if (mode == Mode::Layout)
            return 1;
        if (mode == Mode::Counted && number >= 1 && size_t(number) <= counts.size())
            return counts[size_t(number) - 1];
        return 0;
    }
};

// One merge of a text template: the record's text is taken out of office:text once and written
// once per record (with its own copies of the page styles whose headers or footers hold fields)
// straight into the deflated parts of the new package, so that only one copy is ever in memory.
class OdtMergeRun {
public:
    OdtMergeRun(const QString& templatePath, const MergeTable& data, const QString& tableName,
                const MergeLimits& limits)
        : m_templatePath(templatePath), m_package(openPackage(templatePath, limits.maxEntryBytes)),
          m_total(int(data.rows.size())), m_budget(limits.maxOutputBytes),
          m_fields(data, tableName, limits.maxFieldDepth) {
        checkPackage(*m_package);
        if (data.rows.isEmpty())
            throw Error(
                QStringLiteral("Die Datenquelle enthält keine Datensätze; es wurde kein Dokument erzeugt."),
                QStringLiteral("no records"));
    }

    // Reads the template's parts; run() does it when it has not been done.
    void prepare() {
        if (m_prepared)
            return;
        readContent();
        readStyles();
        takeRecordText();
        m_prepared = true;
    }

    // True when the record's text or a page style holds a text:page-count field.
    bool usesPageCount() {
        prepare();
        return holdsPageCount(m_record) || holdsPageCount(m_masterStyles);
    }

    void setPageCounts(PageCounts counts) { m_pageCounts = std::move(counts); }

    MergeResult run(const QString& outputPath, const std::function<void(int done, int total)>& progress) {
        prepare();
        planFields();
        makeRecordStartStyles();
        writeContentHead();
        writeStylesHead();
        const int merged = writeRecords(progress);
        finishParts();
        writePackage(outputPath);
        MergeResult result;
        result.mergedRecords = merged;
        return result;
    }

private:
    // content.xml as a tree; a text whose copies cannot fit is refused before it is built.
    void readContent() {
        QByteArray contentXml = m_package->read(QStringLiteral("content.xml"));
        m_budget.require(significantXmlBytes(contentXml) * m_total,
                         QStringLiteral("content.xml x %1").arg(m_total));
        parse(m_content, contentXml, m_templatePath, "content.xml");
        contentXml = QByteArray(); // the tree holds its own copy
        m_root = m_content.document_element();
        m_text = m_root.child("office:body").child("office:text");
        if (!m_text)
            throw Error(QStringLiteral("Die Vorlage „%1“ ist kein Textdokument.").arg(shown(m_templatePath)),
                        QStringLiteral("no office:text"));
        m_automatic = m_root.child("office:automatic-styles");
        if (!m_automatic)
            m_automatic = m_root.insert_child_before("office:automatic-styles", m_root.child("office:body"));
    }

    void readStyles() {
        m_stylesName = m_package->find(QStringLiteral("styles.xml"));
        if (!m_stylesName.isEmpty())
            parse(m_styles, m_package->read(m_stylesName), m_templatePath, "styles.xml");
        m_masterStyles = m_styles.document_element().child("office:master-styles");
    }

    // The record's text: everything in office:text but the declarations, which stay once. It
    // stays in the same document, so that its copies share the parsed texts instead of copying
    // them.
    void takeRecordText() {
        m_record = m_content.append_child("record");
        for (pugi::xml_node child = m_text.first_child(); child;) {
            const pugi::xml_node next = child.next_sibling();
            if (child.type() == pugi::node_element && !isDeclaration(child)) {
                if (named(child, "text:soft-page-break")) // a layout hint of the template's pages
                    removeTree(child);
                else
                    m_record.append_move(child);
            } else if (child.type() != pugi::node_element) {
                removeTree(child);
            }
            child = next;
        }
        m_text.append_child("tavik-records");
    }

    // The fields of the record's text and of each page style whose headers or footers hold
    // fields. Every record writes a copy of the record's text (white space between its tags
    // included: it is kept) and of each such page style; what cannot fit is refused before
    // anything is copied.
    void planFields() {
        const qint64 recordBytes = printedBytes(m_record);
        m_budget.require(recordBytes * m_total, QStringLiteral("record text x %1").arg(m_total));
        m_recordFields = m_fields.plan(m_record);
        const bool countPages = m_pageCounts.mode != PageCounts::Mode::Field;
        std::vector<pugi::xml_node> others;
        for (pugi::xml_node page = m_masterStyles.child("style:master-page"); page;
             page = page.next_sibling("style:master-page")) {
            OdtFields::Plan plan = m_fields.plan(page);
            if (plan.empty() && !(countPages && holdsPageCount(page))) {
                others.push_back(page);
                continue;
            }
            addRecordPage(page, std::move(plan));
        }
        // A page style that a copied one follows is copied too, so that a record's later pages
        // (a first page followed by the usual ones) show that record's footer, not the
        // template's.
        for (bool added = true; added;) {
            added = false;
            for (pugi::xml_node& page : others)
                if (page && hasFields(page.attribute("style:next-style-name").value())) {
                    addRecordPage(page, OdtFields::Plan());
                    page = pugi::xml_node();
                    added = true;
                }
        }
        qint64 pageBytes = 0;
        for (pugi::xml_node page : m_fieldPages) {
            CountingWriter counter;
            page.print(counter, "", pugi::format_raw, pugi::encoding_utf8);
            pageBytes += counter.bytes;
        }
        m_budget.require(
            recordBytes * m_total + pageBytes * m_total,
            QStringLiteral("record text and %1 page styles x %2").arg(m_fieldPages.size()).arg(m_total));
        // After the plans: it renames elements, which the plans do not count on.
        m_pageVariables = countPagesPerRecord(m_masterStyles);
    }

    void addRecordPage(pugi::xml_node page, OdtFields::Plan plan) {
        m_fieldPages.push_back(page);
        m_pageFields.push_back(std::move(plan));
        m_fieldPageNames.insert(page.attribute("style:name").value());
    }

    bool hasFields(const QByteArray& page) const { return m_fieldPageNames.contains(page); }

    // The page style record `number` begins on: its own copy where the style holds fields.
    QByteArray pageOfRecord(pugi::xml_node block, int number) {
        if (m_fieldPages.empty())
            return {};
        QByteArray begins = m_startStyles->masterPageOf(block);
        if (begins.isEmpty())
            begins = m_firstPageName;
        return hasFields(begins) ? recordPage(begins, number) : begins;
    }

    // The paragraphs and tables that may begin a record: the first one, and the ones after it
    // as long as those before may be hidden. The walk counts the tables and conditional
    // sections it is in instead of looking upwards from every block, so that deeply nested
    // blocks cost linear time.
    std::vector<pugi::xml_node> recordStartBlocks() const {
        std::vector<pugi::xml_node> starts;
        int openTables = 0;
        int openConditionSections = 0;
        const auto conditionSection = [](pugi::xml_node node) {
            return named(node, "text:section") &&
                   std::strcmp(node.attribute("text:display").value(), "condition") == 0;
        };
        walkTree(
            m_record,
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
        return starts;
    }

    // The styles that begin a record are made before the text is written.
    void makeRecordStartStyles() {
        m_startStyles.emplace(m_automatic, m_styles.document_element().child("office:styles"));
        m_firstPageName = m_masterStyles.child("style:master-page").attribute("style:name").value();
        for (pugi::xml_node block : recordStartBlocks()) {
            if (m_fieldPages.empty())
                m_startStyles->styleFor(block, QByteArray());
            else
                for (int number = 1; number <= m_total; ++number)
                    m_startStyles->styleFor(block, pageOfRecord(block, number));
        }
        m_startStyles->freeze();
    }

    // content.xml: the part before the records, the records, the part after them.
    void writeContentHead() {
        m_whole.text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
        m_root.print(m_whole, "", pugi::format_raw, pugi::encoding_utf8);
        m_marker = m_whole.text.find("<tavik-records");
        m_markerEnd = m_marker == std::string::npos ? m_marker : m_whole.text.find('>', m_marker);
        if (m_markerEnd == std::string::npos)
            damaged(m_templatePath, QStringLiteral("record marker lost"));
        m_deflater.emplace();
        m_out.emplace(*m_deflater, m_budget);
        m_out->write(m_whole.text.data(), m_marker);
    }

    // styles.xml the same way when page styles are copied per record: each record's copies are
    // written and dropped at once, after the template's own page styles (which keep no field).
    // The copies are made from a pristine copy of each page style kept aside.
    void writeStylesHead() {
        for (size_t p = 0; p < m_fieldPages.size(); ++p) {
            m_pageSources.push_back(m_pageSourceTree.append_copy(m_fieldPages[p]));
            int firstRow = 0;
            m_fields.apply(m_fieldPages[p], m_pageFields[p], firstRow);
            // The template's own page styles serve no record's pages: a count is not known.
            if (m_pageCounts.mode != PageCounts::Mode::Field)
                writePageCounts(m_fieldPages[p], 0);
        }
        if (!m_stylesName.isEmpty()) {
            if (!m_fieldPages.empty())
                m_masterStyles.append_child("tavik-pages");
            StringWriter stylesOut;
            m_styles.save(stylesOut, "", pugi::format_raw, pugi::encoding_utf8);
            m_stylesText = std::move(stylesOut.text);
            if (!m_fieldPages.empty()) {
                m_pagesMarker = m_stylesText.find("<tavik-pages");
                if (m_pagesMarker == std::string::npos)
                    damaged(m_templatePath, QStringLiteral("page marker lost"));
            }
        }
        m_stylesDeflater.emplace();
        m_stylesPart.emplace(*m_stylesDeflater, m_budget);
        if (m_pagesMarker != std::string::npos)
            m_stylesPart->write(m_stylesText.data(), m_pagesMarker);
    }

    // This record's copies of the page styles whose headers or footers hold fields.
    void writeRecordPages(int recordRow, int number) {
        for (size_t p = 0; p < m_pageSources.size(); ++p) {
            const pugi::xml_node page = m_pageSources[p];
            pugi::xml_node pageCopy = m_pageSourceTree.append_copy(page);
            pageCopy.attribute("style:name")
                .set_value(recordPage(page.attribute("style:name").value(), number).constData());
            if (pugi::xml_attribute display = pageCopy.attribute("style:display-name"))
                display.set_value(recordPage(display.value(), number).constData());
            if (pugi::xml_attribute next = pageCopy.attribute("style:next-style-name"))
                if (hasFields(next.value()))
                    next.set_value(recordPage(next.value(), number).constData());
            int pageRow = recordRow;
            m_fields.apply(pageCopy, m_pageFields[p], pageRow);
            if (m_pageCounts.mode != PageCounts::Mode::Field)
                writePageCounts(pageCopy, m_pageCounts.of(number));
            pageCopy.print(*m_stylesPart, "", pugi::format_raw, pugi::encoding_utf8);
            removeTree(pageCopy);
        }
    }

    // The first block of a record's copy begins its pages (and a new page after the first).
    void markRecordStart(pugi::xml_node copy, int number) {
        if (pugi::xml_node block = firstBlock(copy, true)) {
            const QByteArray page = pageOfRecord(block, number);
            if (number > 1 || !page.isEmpty()) {
                const char* name = named(block, "table:table") ? "table:style-name" : "text:style-name";
                pugi::xml_attribute style = block.attribute(name);
                if (!style)
                    style = block.append_attribute(name);
                style.set_value(m_startStyles->styleFor(block, page).constData());
            }
        }
        if (m_pageVariables)
            if (pugi::xml_node paragraph = firstBodyParagraph(copy)) {
                pugi::xml_node set = paragraph.prepend_child("text:page-variable-set");
                set.append_attribute("text:active").set_value("true");
                set.append_attribute("text:page-adjust").set_value("0");
            }
        if (m_pageCounts.mode == PageCounts::Mode::Layout)
            if (pugi::xml_node paragraph = firstBlock(copy, false))
                paragraph.prepend_child("text:bookmark")
                    .append_attribute("text:name")
                    .set_value(recordStartBookmark(number).constData());
    }

    int writeRecords(const std::function<void(int done, int total)>& progress) {
        int row = 0;
        int merged = 0;
        while (row < m_total) {
            const int recordRow = row;
            const int number = merged + 1;
            pugi::xml_node copy = m_content.append_copy(m_record);
            m_fields.apply(copy, m_recordFields, row);
            if (m_pageCounts.mode != PageCounts::Mode::Field)
                writePageCounts(copy, m_pageCounts.of(number));
            writeRecordPages(recordRow, number);
            markRecordStart(copy, number);
            for (pugi::xml_node child = copy.first_child(); child; child = child.next_sibling())
                child.print(*m_out, "", pugi::format_raw, pugi::encoding_utf8);
            removeTree(copy);
            ++row;
            ++merged;
            if (progress)
                progress(std::min(row, m_total), m_total);
        }
        return merged;
    }

    // The parts after the records.
    void finishParts() {
        m_out->write(m_whole.text.data() + m_markerEnd + 1, m_whole.text.size() - m_markerEnd - 1);
        m_out->flush();
        m_contentPart = m_deflater->finish();
        if (m_pagesMarker != std::string::npos) {
            const size_t after = m_stylesText.find('>', m_pagesMarker) + 1;
            m_stylesPart->write(m_stylesText.data() + after, m_stylesText.size() - after);
            m_stylesPart->flush();
            m_stylesPartResult = m_stylesDeflater->finish();
        } else {
            m_budget.charge(qint64(m_stylesText.size()));
        }
    }

    void writePackage(const QString& outputPath) {
        SafeFileWriter file(outputPath);
        {
            PackageWriter zip(file.tempPath());
            // The mimetype comes first and stays stored, as the format requires. A template's
            // merged document is a text.
            const QString mimeName = m_package->find(QStringLiteral("mimetype"));
            const bool fromTemplate = m_package->read(mimeName).trimmed() == kTextTemplateMimeType;
            if (fromTemplate)
                zip.addStored(QStringLiteral("mimetype"), QByteArray(kTextMimeType));
            else
                zip.copy(*m_package, mimeName);
            for (const QString& entry : m_package->entries()) {
                if (entry.compare(QLatin1String("mimetype"), Qt::CaseInsensitive) == 0)
                    continue;
                if (fromTemplate && entry == QLatin1String("META-INF/manifest.xml"))
                    zip.add(entry, m_package->read(entry).replace(kTextTemplateMimeType, kTextMimeType));
                else if (entry.compare(QLatin1String("content.xml"), Qt::CaseInsensitive) == 0)
                    zip.addDeflated(QStringLiteral("content.xml"), std::move(*m_contentPart));
                else if (entry == m_stylesName && m_stylesPartResult)
                    zip.addDeflated(entry, std::move(*m_stylesPartResult));
                else if (entry == m_stylesName)
                    zip.add(entry, std::move(m_stylesText));
                else
                    zip.copy(*m_package, entry);
            }
            zip.close();
        }
        file.commit();
    }

    const QString m_templatePath;
    const std::unique_ptr<zip::ZipPackage> m_package;
    const int m_total;
    OutputBudget m_budget;
    OdtFields m_fields;
    bool m_prepared = false;
    PageCounts m_pageCounts;

    pugi::xml_document m_content;
    pugi::xml_node m_root;
    pugi::xml_node m_text;
    pugi::xml_node m_automatic;
    pugi::xml_document m_styles;
    QString m_stylesName;
    pugi::xml_node m_masterStyles;
    pugi::xml_node m_record;

    OdtFields::Plan m_recordFields;
    std::vector<pugi::xml_node> m_fieldPages; // page styles whose headers or footers hold fields
    std::vector<OdtFields::Plan> m_pageFields;
    QSet<QByteArray> m_fieldPageNames;
    bool m_pageVariables = false;
    std::optional<RecordStartStyles> m_startStyles;
    QByteArray m_firstPageName;

    StringWriter m_whole;
    size_t m_marker = std::string::npos;
    size_t m_markerEnd = std::string::npos;
    std::optional<DeflatingPart> m_deflater; // made when its part is written: it starts a thread
    std::optional<ChunkWriter> m_out;
    std::optional<DeflatingPart::Result> m_contentPart;
    pugi::xml_document m_pageSourceTree;
    std::vector<pugi::xml_node> m_pageSources;
    std::string m_stylesText;
    size_t m_pagesMarker = std::string::npos;
    std::optional<DeflatingPart> m_stylesDeflater;
    std::optional<ChunkWriter> m_stylesPart;
    std::optional<DeflatingPart::Result> m_stylesPartResult;
};

} // namespace

namespace {

const QString kPageCountUnknown =
    QStringLiteral(" Im Dokument steht bei „Seite … von …“ daher „?“ statt der Seitenzahl des Zeugnisses.");

// Lays the merge out once with LibreOffice and returns the pages of each record; the run is
// used up then (`layoutRun` set to null). Without LibreOffice, or when it fails, the counts are
// unknown and `notes` says so.
PageCounts countRecordPages(std::unique_ptr<OdtMergeRun>& layoutRun, int total, const MergeLimits& limits,
                            const std::function<void(int done, int total)>& progress, QStringList& notes) {
    PageCounts counts;
    counts.mode = PageCounts::Mode::Unknown;
    if (!limits.countPagesWithLibreOffice)
        return counts;
    if (!libreOfficeAvailable()) {
        notes << QStringLiteral(
                     "„Seite … von …“ kann ohne LibreOffice nicht für jedes Zeugnis einzeln gezählt "
                     "werden. Bitte installieren Sie LibreOffice und erstellen Sie das Dokument "
                     "erneut.") +
                     kPageCountUnknown;
        return counts;
    }
    QTemporaryDir folder;
    if (!folder.isValid()) {
        notes << QStringLiteral("Für das Zählen der Seiten kann kein temporärer Ordner angelegt werden.") +
                     kPageCountUnknown;
        return counts;
    }
    // The window stays alive, the progress shows nothing done until the final merge.
    const auto waiting = [&] {
        if (progress)
            progress(0, total);
    };
    const QString laidOut = QDir(folder.path()).filePath(QStringLiteral("Seiten.odt"));
    layoutRun->setPageCounts(PageCounts{PageCounts::Mode::Layout, {}});
    // Errors of the template itself are the merge's errors: they stop it.
    const MergeResult layout = layoutRun->run(laidOut, [&](int, int) { waiting(); });
    layoutRun.reset();
    try {
        PdfExportOptions options;
        options.bookmarksAsDestinations = true;
        options.waiting = waiting;
        QFile pdf(exportPdf(laidOut, options));
        if (!pdf.open(QIODevice::ReadOnly))
            throw Error(QStringLiteral("Das PDF zum Zählen der Seiten kann nicht gelesen werden."),
                        pdf.errorString());
        counts.counts = recordPageCounts(pdf.readAll(), layout.mergedRecords);
        counts.mode = PageCounts::Mode::Counted;
    } catch (const Error& e) {
        qWarning("counting the pages of each record failed: %s", qPrintable(e.detail()));
        notes << QStringLiteral("Die Seiten jedes Zeugnisses konnten mit LibreOffice nicht gezählt werden.") +
                     kPageCountUnknown;
    }
    return counts;
}

} // namespace

MergeResult mergeOdtDocument(const QString& templatePath, const MergeTable& data, const QString& tableName,
                             const QString& outputPath, const MergeLimits& limits,
                             const std::function<void(int done, int total)>& progress) {
    auto run = std::make_unique<OdtMergeRun>(templatePath, data, tableName, limits);
    if (!run->usesPageCount())
        return run->run(outputPath, progress);
    QStringList notes;
    PageCounts counts = countRecordPages(run, int(data.rows.size()), limits, progress, notes);
    // The final pass reads the template afresh when the layout pass used the first run up.
    if (!run)
        run = std::make_unique<OdtMergeRun>(templatePath, data, tableName, limits);
    run->setPageCounts(std::move(counts));
    MergeResult result = run->run(outputPath, progress);
    result.notes = notes;
    return result;
}

} // namespace platform::word::odt
