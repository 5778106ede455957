#include "report-cards/tests/ZeugnisTestSupport.h"

#include "host/core/ClassDatabase.h"
#include "host/core/DemoClass.h"
#include "platform/core/Error.h"
#include "platform/spreadsheet/CellValue.h"
#include "platform/spreadsheet/Workbook.h"
#include "platform/zip/ZipPackage.h"
#include "testsupport/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <zip.h>

namespace zeugnistest {

QString templateFolder() {
    return QStringLiteral(TAVIK_ZEUGNIS_TEMPLATE_DIR);
}

QString templatePath(const QString& caption) {
    return QDir(templateFolder()).filePath(QStringLiteral("Zeugnis %1.docx").arg(caption));
}

std::unique_ptr<host::ClassDatabase> demoClass(const QString& path) {
    host::createDemoClass(path);
    return host::ClassDatabase::open(path, false);
}

QList<QStringList> sheetRows(const QString& workbook) {
    const platform::sheet::Workbook book = platform::sheet::Workbook::open(workbook);
    const platform::sheet::Worksheet& sheet = book.worksheet(QStringLiteral("Tabelle1"));
    const auto used = sheet.usedRange();
    QList<QStringList> rows;
    for (int r = 1; r <= used.lastRow; ++r) {
        QStringList row;
        for (int c = 1; c <= used.lastColumn; ++c) {
            const QVariant v = sheet.cell(r, c);
            EXPECT_TRUE(!v.isValid() || v.typeId() == QMetaType::QString) << "cell " << r << "," << c;
            row << v.toString();
        }
        rows << row;
    }
    return rows;
}

QByteArray docxPart(const QString& docx, const QString& part) {
    try {
        const platform::zip::ZipPackage package(docx, platform::zip::wordDocument());
        return package.contains(part) ? package.read(part) : QByteArray();
    } catch (const platform::Error&) {
        return {};
    }
}

QStringList docxParts(const QString& docx) {
    try {
        return platform::zip::ZipPackage(docx, platform::zip::wordDocument()).entries();
    } catch (const platform::Error&) {
        return {};
    }
}

void writeDocx(const QString& docx, const QMap<QString, QByteArray>& parts) {
    QFile::remove(docx);
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(docx).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_TRUE(archive);
    std::vector<QByteArray> keep;
    for (auto it = parts.begin(); it != parts.end(); ++it) {
        keep.push_back(it.value());
        zip_source_t* src = zip_source_buffer(archive, keep.back().constData(), keep.back().size(), 0);
        ASSERT_GE(zip_file_add(archive, it.key().toUtf8().constData(), src, ZIP_FL_OVERWRITE), 0);
    }
    ASSERT_EQ(zip_close(archive), 0);
}

void writeTemplate(const QString& docx, const QString& bodyXml) {
    const QByteArray types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default "
        "Extension=\"xml\" "
        "ContentType=\"application/xml\"/><Override PartName=\"/word/document.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></"
        "Types>";
    const QByteArray rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
        "Target=\"word/document.xml\"/></Relationships>";
    const QByteArray document =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document "
        "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
        bodyXml.toUtf8() + "<w:sectPr/></w:body></w:document>";
    writeDocx(docx, {{QStringLiteral("[Content_Types].xml"), types},
                     {QStringLiteral("_rels/.rels"), rels},
                     {QStringLiteral("word/document.xml"), document}});
}

QString documentText(const QString& docx) {
    const QByteArray xml = docxPart(docx, QStringLiteral("word/document.xml"));
    pugi::xml_document doc;
    // Spaces alone in a text run are text too.
    EXPECT_TRUE(
        doc.load_buffer(xml.constData(), size_t(xml.size()), pugi::parse_default | pugi::parse_ws_pcdata));
    QString text;
    for (const auto& p : doc.select_nodes("//w:p")) {
        for (const auto& t : p.node().select_nodes(".//w:t"))
            text += QString::fromUtf8(t.node().text().get());
        text += u'\n';
    }
    return text;
}

QStringList referencedParts(const QString& docx, const QString& referenceElement) {
    const QByteArray relsXml = docxPart(docx, QStringLiteral("word/_rels/document.xml.rels"));
    pugi::xml_document rels;
    rels.load_buffer(relsXml.constData(), size_t(relsXml.size()));
    QHash<QString, QString> targets;
    for (pugi::xml_node r : rels.document_element().children("Relationship"))
        targets.insert(QString::fromUtf8(r.attribute("Id").value()),
                       QStringLiteral("word/") + QString::fromUtf8(r.attribute("Target").value()));
    const QByteArray xml = docxPart(docx, QStringLiteral("word/document.xml"));
    pugi::xml_document doc;
    doc.load_buffer(xml.constData(), size_t(xml.size()));
    QStringList parts;
    const std::string query = "//w:" + referenceElement.toStdString();
    for (const auto& ref : doc.select_nodes(query.c_str()))
        parts << targets.value(QString::fromUtf8(ref.node().attribute("r:id").value()));
    return parts;
}

int sectionCount(const QString& docx) {
    const QByteArray xml = docxPart(docx, QStringLiteral("word/document.xml"));
    pugi::xml_document doc;
    doc.load_buffer(xml.constData(), size_t(xml.size()));
    return int(doc.select_nodes("//w:sectPr").size());
}

WithoutLibreOffice::WithoutLibreOffice(const QString& emptyFolder) {
    const auto set = [&](const char* name, const QString& value) {
        m_values.push_back(std::make_unique<testsupport::EnvironmentValue>(name, value));
    };
#ifdef Q_OS_WIN
    QStringList kept;
    for (const QString& folder : qEnvironmentVariable("PATH").split(u';', Qt::SkipEmptyParts))
        if (!QFileInfo::exists(QDir(folder).filePath(QStringLiteral("soffice.exe"))) &&
            !QFileInfo::exists(QDir(folder).filePath(QStringLiteral("soffice.com"))))
            kept << folder;
    set("PATH", kept.join(u';'));
    for (const char* programs : {"ProgramW6432", "ProgramFiles", "ProgramFiles(x86)"})
        set(programs, emptyFolder);
#else
    set("PATH", emptyFolder);
#endif
}

WithoutLibreOffice::~WithoutLibreOffice() {
    // Back in the order opposite to the setting.
    while (!m_values.empty())
        m_values.pop_back();
}

} // namespace zeugnistest
