#include "DocxTestSupport.h"

#include "platform/core/Error.h"
#include "platform/zip/ZipPackage.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>
#include <list>
#include <zip.h>

namespace wordtest {

void writePackage(const QString& docx, const QMap<QString, QByteArray>& parts) {
    QFile::remove(docx);
    int code = 0;
    zip_t* z = zip_open(QFile::encodeName(docx).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(z, nullptr);
    std::list<QByteArray> kept;
    for (auto it = parts.begin(); it != parts.end(); ++it) {
        kept.push_back(it.value());
        zip_source_t* src =
            zip_source_buffer(z, kept.back().constData(), zip_uint64_t(kept.back().size()), 0);
        ASSERT_GE(zip_file_add(z, it.key().toUtf8().constData(), src, ZIP_FL_OVERWRITE), 0);
    }
    ASSERT_EQ(zip_close(z), 0);
}

void zipFolder(const QString& folder, const QString& docx) {
    QMap<QString, QByteArray> parts;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    const QDir base(folder);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        parts.insert(base.relativeFilePath(path), f.readAll());
    }
    ASSERT_FALSE(parts.isEmpty()) << folder.toStdString();
    writePackage(docx, parts);
}

namespace {
const char* const kNamespaces =
    R"(xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" )"
    R"(xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" )"
    R"(xmlns:w14="http://schemas.microsoft.com/office/word/2010/wordml")";
}

void writeSimpleTemplate(const QString& docx, const QString& bodyXml, const QString& headerXml,
                         const QString& settingsXml) {
    QMap<QString, QByteArray> parts;
    QString types = QStringLiteral(
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
        R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
        R"(<Default Extension="xml" ContentType="application/xml"/>)"
        R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)");
    QString rels = QStringLiteral(
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)");
    QString sectRefs;
    if (!headerXml.isEmpty()) {
        types += QStringLiteral(
            R"(<Override PartName="/word/header1.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml"/>)");
        rels += QStringLiteral(
            R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/header" Target="header1.xml"/>)");
        sectRefs = QStringLiteral(R"(<w:headerReference w:type="default" r:id="rId1"/>)");
        parts.insert(
            QStringLiteral("word/header1.xml"),
            QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:hdr %1>%2</w:hdr>)")
                .arg(QLatin1String(kNamespaces), headerXml)
                .toUtf8());
    }
    if (!settingsXml.isEmpty()) {
        types += QStringLiteral(
            R"(<Override PartName="/word/settings.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml"/>)");
        rels += QStringLiteral(
            R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/settings" Target="settings.xml"/>)");
        parts.insert(
            QStringLiteral("word/settings.xml"),
            QStringLiteral(
                R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:settings %1>%2</w:settings>)")
                .arg(QLatin1String(kNamespaces), settingsXml)
                .toUtf8());
    }
    types += QStringLiteral("</Types>");
    rels += QStringLiteral("</Relationships>");
    parts.insert(QStringLiteral("[Content_Types].xml"), types.toUtf8());
    parts.insert(
        QStringLiteral("_rels/.rels"),
        QByteArray(
            R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
            R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
            R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>)"
            R"(</Relationships>)"));
    parts.insert(QStringLiteral("word/_rels/document.xml.rels"), rels.toUtf8());
    parts.insert(
        QStringLiteral("word/document.xml"),
        QStringLiteral(
            R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
            R"(<w:document %1><w:body>%2<w:sectPr>%3<w:pgSz w:w="11906" w:h="16838"/>)"
            R"(<w:pgMar w:top="1417" w:right="1417" w:bottom="1134" w:left="1417" w:header="708" w:footer="708" w:gutter="0"/>)"
            R"(</w:sectPr></w:body></w:document>)")
            .arg(QLatin1String(kNamespaces), bodyXml, sectRefs)
            .toUtf8());
    writePackage(docx, parts);
}

QStringList packageEntries(const QString& docx) {
    try {
        return platform::zip::ZipPackage(docx, platform::zip::wordDocument()).entries();
    } catch (const platform::Error&) {
        return {};
    }
}

QByteArray packageEntry(const QString& docx, const QString& name) {
    try {
        const platform::zip::ZipPackage package(docx, platform::zip::wordDocument());
        return package.contains(name) ? package.read(name) : QByteArray();
    } catch (const platform::Error&) {
        return {};
    }
}

void parseEntry(pugi::xml_document& doc, const QString& docx, const QString& name) {
    const QByteArray bytes = packageEntry(docx, name);
    ASSERT_FALSE(bytes.isEmpty()) << "missing part " << name.toStdString();
    const auto result =
        doc.load_buffer(bytes.constData(), size_t(bytes.size()), pugi::parse_default | pugi::parse_ws_pcdata);
    ASSERT_TRUE(result) << name.toStdString() << ": " << result.description();
}

QStringList paragraphTexts(const pugi::xml_node& root) {
    QStringList out;
    for (const pugi::xpath_node& p : root.select_nodes(".//w:p")) {
        // Only the paragraph's own text: paragraphs of text boxes inside it are listed on their own.
        QString text;
        const pugi::xml_node para = p.node();
        pugi::xml_node node = para.first_child();
        while (node) {
            const std::string name = node.name();
            bool descend = name != "w:p";
            if (name == "w:t")
                text += QString::fromUtf8(node.text().get());
            else if (name == "w:tab")
                text += QLatin1Char('\t');
            else if (name == "w:br")
                text += QLatin1Char('\n');
            if (descend && node.first_child()) {
                node = node.first_child();
                continue;
            }
            while (node && node != para && !node.next_sibling())
                node = node.parent();
            if (!node || node == para)
                break;
            node = node.next_sibling();
        }
        out << text;
    }
    return out;
}

QString allText(const QString& docx, const QString& part) {
    pugi::xml_document doc;
    parseEntry(doc, docx, part);
    return paragraphTexts(doc.document_element()).join(QLatin1Char('|'));
}

QStringList remainingInstructions(const QString& docx, const QString& part) {
    pugi::xml_document doc;
    parseEntry(doc, docx, part);
    QStringList out;
    QString current;
    pugi::xpath_node_set nodes = doc.select_nodes("//w:instrText | //w:fldChar | //w:fldSimple");
    nodes.sort();
    for (const pugi::xpath_node& x : nodes) {
        const std::string name = x.node().name();
        if (name == "w:fldSimple") {
            out << QString::fromUtf8(x.node().attribute("w:instr").value()).trimmed();
        } else if (name == "w:instrText") {
            current += QString::fromUtf8(x.node().text().get());
        } else if (std::string(x.node().attribute("w:fldCharType").value()) != "begin" &&
                   !current.isEmpty()) {
            out << current.trimmed();
            current.clear();
        }
    }
    return out;
}

platform::word::MergeTable table(const QString& headings, const QStringList& rows) {
    platform::word::MergeTable t;
    t.headings = headings.split(QLatin1Char(';'));
    for (const QString& row : rows) {
        QVariantList values;
        for (const QString& cell : row.split(QLatin1Char(';')))
            values << cell;
        t.rows << values;
    }
    return t;
}

QString para(const QString& innerRuns) {
    return QStringLiteral("<w:p>%1</w:p>").arg(innerRuns);
}

QString run(const QString& text, const QString& rPr) {
    return QStringLiteral(R"(<w:r>%1<w:t xml:space="preserve">%2</w:t></w:r>)")
        .arg(rPr.isEmpty() ? QString() : QStringLiteral("<w:rPr>%1</w:rPr>").arg(rPr), text.toHtmlEscaped());
}

QString simpleField(const QString& instruction, const QString& shownText) {
    return QStringLiteral(R"(<w:fldSimple w:instr="%1"><w:r><w:t>%2</w:t></w:r></w:fldSimple>)")
        .arg(instruction.toHtmlEscaped(), shownText.toHtmlEscaped());
}

QString complexField(const QString& instruction, const QString& shownText) {
    return QStringLiteral(R"(<w:r><w:fldChar w:fldCharType="begin"/></w:r>)"
                          R"(<w:r><w:instrText xml:space="preserve">%1</w:instrText></w:r>)"
                          R"(<w:r><w:fldChar w:fldCharType="separate"/></w:r>)"
                          R"(<w:r><w:t>%2</w:t></w:r>)"
                          R"(<w:r><w:fldChar w:fldCharType="end"/></w:r>)")
        .arg(instruction.toHtmlEscaped(), shownText.toHtmlEscaped());
}

} // namespace wordtest
