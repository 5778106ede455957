#include "platform/wordprocessor/TemplatePackage.h"

#include "DocxTestSupport.h"

#include "testsupport/TestSupport.h"

#include <gtest/gtest.h>

using namespace platform::word;
using namespace platform::word::docx;
using namespace wordtest;

namespace {

const QString kRelType =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");

// A macro-enabled template (.dotm) with settings of a mail merge main document, macros and a
// header with a merge field.
void writeMacroTemplate(const QString& path) {
    writeSimpleTemplate(path, para(simpleField(QStringLiteral(" MERGEFIELD Name "))),
                        para(simpleField(QStringLiteral(" MERGEFIELD Klasse "))));
    QMap<QString, QByteArray> parts;
    for (const QString& name : packageEntries(path))
        parts.insert(name, packageEntry(path, name));
    QByteArray& types = parts[QStringLiteral("[Content_Types].xml")];
    types.replace("wordprocessingml.document.main+xml",
                  "wordprocessingml.template.macroEnabledTemplate.main+xml");
    QByteArray& rels = parts[QStringLiteral("word/_rels/document.xml.rels")];
    rels.replace("</Relationships>",
                 "<Relationship Id=\"rIdS\" Type=\"" + kRelType.toUtf8() +
                     "/settings\" Target=\"settings.xml\"/><Relationship Id=\"rIdV\" Type=\"" +
                     kRelType.toUtf8() + "/vbaProject\" Target=\"vbaProject.bin\"/></Relationships>");
    parts.insert(QStringLiteral("word/settings.xml"),
                 "<w:settings xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                 "<w:mailMerge><w:mainDocumentType w:val=\"formLetters\"/></w:mailMerge></w:settings>");
    parts.insert(QStringLiteral("word/vbaProject.bin"), "macros");
    parts.insert(QStringLiteral("word/vbaData.xml"), "<wne:vbaSuppData/>");
    parts.insert(QStringLiteral("word/media/bild.png"), "png");
    writePackage(path, parts);
}

} // namespace

TEST(TemplatePackage, ReadsThePartsAndWritesAPlainDocument) {
    testsupport::TempDir dir;
    const QString path = dir.file(QStringLiteral("vorlage.dotm"));
    writeMacroTemplate(path);
    OutputBudget budget(qint64(64) * 1024 * 1024);
    TemplatePackage package(path, MergeLimits(), budget);
    package.load(2);

    EXPECT_EQ(package.mainPart(), QStringLiteral("word/document.xml"));
    ASSERT_TRUE(package.body());
    EXPECT_EQ(package.main().summary.mergeFieldNames, QStringList{QStringLiteral("Name")});
    ASSERT_EQ(package.headers().size(), 1);
    const HeaderInfo& header = *package.headers().begin().value();
    EXPECT_TRUE(header.perRecord);
    EXPECT_EQ(header.part->summary.mergeFieldNames, QStringList{QStringLiteral("Klasse")});
    EXPECT_EQ(package.parts().size(), 2u);

    const QString out = dir.file(QStringLiteral("ergebnis.docx"));
    {
        PackageWriter writer(out);
        const QString id = package.addHeaderCopy(*header.part, header.type,
                                                 "<w:hdr xmlns:w=\"http://schemas.openxmlformats.org/"
                                                 "wordprocessingml/2006/main\"/>",
                                                 header.rels, writer);
        EXPECT_FALSE(id.isEmpty());
        package.write(writer, deflatePart("<w:document/>", 13), nullptr, nullptr);
        writer.close();
    }
    const QStringList entries = packageEntries(out);
    EXPECT_TRUE(entries.contains(QStringLiteral("word/media/bild.png")));
    EXPECT_TRUE(entries.contains(QStringLiteral("word/header1_m1.xml"))) << entries.join(u' ').toStdString();
    // The template's header with its merge field, the macros and their data stay behind.
    for (const char* gone : {"word/header1.xml", "word/vbaProject.bin", "word/vbaData.xml"})
        EXPECT_FALSE(entries.contains(QString::fromUtf8(gone))) << gone;
    EXPECT_EQ(packageEntry(out, QStringLiteral("word/document.xml")), QByteArray("<w:document/>"));

    const QByteArray types = packageEntry(out, QStringLiteral("[Content_Types].xml"));
    EXPECT_TRUE(types.contains("wordprocessingml.document.main+xml")) << types.constData();
    EXPECT_FALSE(types.contains("macroEnabled")) << types.constData();
    EXPECT_TRUE(types.contains("/word/header1_m1.xml")) << types.constData();
    const QByteArray rels = packageEntry(out, QStringLiteral("word/_rels/document.xml.rels"));
    EXPECT_FALSE(rels.contains("vbaProject")) << rels.constData();
    EXPECT_TRUE(rels.contains("Target=\"header1_m1.xml\"")) << rels.constData();
    EXPECT_FALSE(rels.contains("Target=\"header1.xml\"")) << rels.constData();
    EXPECT_FALSE(packageEntry(out, QStringLiteral("word/settings.xml")).contains("mailMerge"));
}
