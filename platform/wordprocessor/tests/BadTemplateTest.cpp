#include "platform/core/Error.h"
#include "platform/core/SafeFileWriter.h"
#include "platform/wordprocessor/MergeEngine.h"

#include "DocxTestSupport.h"

#include <QFile>
#include <QLocale>
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <testsupport/TestSupport.h>
#include <zip.h>

using namespace platform::word;
using namespace wordtest;

namespace {

class BadTemplate : public ::testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }

    QString mergeError(const MergeLimits& limits = {}) {
        try {
            mergeDocument(tpl(), data, out(), limits);
        } catch (const platform::Error& e) {
            EXPECT_FALSE(QFile::exists(out())) << "output written despite " << e.message().toStdString();
            return e.message();
        }
        return {};
    }

    QString tpl() const { return dir.file(QStringLiteral("vorlage.docx")); }
    QString out() const { return dir.file(QStringLiteral("ergebnis.docx")); }
    testsupport::TempDir dir;
    MergeTable data =
        table(QStringLiteral("Name;Geschlecht"), {QStringLiteral("Meier;W"), QStringLiteral("Abel;M")});
};

QString nested(int depth) {
    QString xml;
    for (int i = 0; i < depth; ++i)
        xml += QStringLiteral(
            R"(<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText xml:space="preserve"> IF 1 = 1 "</w:instrText></w:r>)");
    xml += simpleField(QStringLiteral(" MERGEFIELD Name "));
    for (int i = 0; i < depth; ++i)
        xml += QStringLiteral(
            R"(<w:r><w:instrText xml:space="preserve">" "" </w:instrText></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r>)");
    return para(xml);
}

TEST_F(BadTemplate, FilesThatAreNoDocuments) {
    platform::writeFileSafely(tpl(), "Das ist kein Word-Dokument.");
    EXPECT_TRUE(mergeError().contains(QStringLiteral("kein Word-Dokument"))) << mergeError().toStdString();

    writePackage(tpl(),
                 {{QStringLiteral("[Content_Types].xml"), "<Types/>"}, {QStringLiteral("a.txt"), "x"}});
    EXPECT_TRUE(mergeError().contains(QStringLiteral("Dokumentteil fehlt"))) << mergeError().toStdString();

    writeSimpleTemplate(tpl(), para(run(QStringLiteral("x"))));
    QMap<QString, QByteArray> parts;
    for (const QString& name : packageEntries(tpl()))
        parts.insert(name, packageEntry(tpl(), name));
    parts[QStringLiteral("word/document.xml")].chop(30);
    writePackage(tpl(), parts);
    EXPECT_TRUE(mergeError().contains(QStringLiteral("beschädigt"))) << mergeError().toStdString();

    // A template whose document part is encrypted is reported as encrypted, not as damaged.
    writeSimpleTemplate(tpl(), para(run(QStringLiteral("x"))));
    {
        int code = 0;
        zip_t* z = zip_open(QFile::encodeName(tpl()).constData(), 0, &code);
        ASSERT_NE(z, nullptr);
        const zip_int64_t index = zip_name_locate(z, "word/document.xml", 0);
        ASSERT_GE(index, 0);
        const zip_uint16_t method =
            zip_encryption_method_supported(ZIP_EM_AES_256, 1) ? ZIP_EM_AES_256 : ZIP_EM_TRAD_PKWARE;
        ASSERT_EQ(zip_file_set_encryption(z, zip_uint64_t(index), method, "geheim"), 0);
        ASSERT_EQ(zip_close(z), 0);
    }
    EXPECT_TRUE(mergeError().contains(QStringLiteral("verschlüsselt"))) << mergeError().toStdString();
    EXPECT_TRUE(mergeError().contains(QStringLiteral("Word-Dokument"))) << mergeError().toStdString();

    QFile::remove(tpl());
    EXPECT_TRUE(mergeError().contains(QStringLiteral("nicht gefunden")));
    EXPECT_THROW(mergeDocument(QString(), data, out()), platform::Error);
}

TEST_F(BadTemplate, UnbalancedFieldCharacters) {
    // A field that never ends is refused with a clear message.
    writeSimpleTemplate(
        tpl(),
        para(QStringLiteral(
            R"(<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText> MERGEFIELD Name </w:instrText></w:r>)")));
    EXPECT_TRUE(mergeError().contains(QStringLiteral("nicht abgeschlossen"))) << mergeError().toStdString();
    // Stray separators and ends are left-overs of editing: dropped, the rest merges.
    writeSimpleTemplate(
        tpl(),
        para(
            QStringLiteral(
                R"(<w:r><w:fldChar w:fldCharType="end"/></w:r><w:r><w:fldChar w:fldCharType="separate"/></w:r>)") +
            complexField(QStringLiteral(" MERGEFIELD Name ")) +
            QStringLiteral(R"(<w:r><w:fldChar w:fldCharType="end"/></w:r>)")));
    EXPECT_EQ(mergeError(), QString());
    EXPECT_EQ(allText(out()), QStringLiteral("Meier|Abel"));
    EXPECT_TRUE(remainingInstructions(out()).isEmpty());
}

TEST_F(BadTemplate, DeepNestingIsBoundedWithoutExhaustingTheStack) {
    writeSimpleTemplate(tpl(), nested(1000));
    EXPECT_TRUE(mergeError().contains(QStringLiteral("Ebenen"))) << mergeError().toStdString();
    writeSimpleTemplate(tpl(), nested(40));
    EXPECT_EQ(mergeError(), QString());
    EXPECT_EQ(allText(out()), QStringLiteral("Meier|Abel"));
}

TEST_F(BadTemplate, PartsThatInflatePastTheLimit) {
    // A document part of 3 MB that compresses to a few kilobytes.
    writeSimpleTemplate(tpl(), para(run(QString(3 * 1024 * 1024, QLatin1Char('a')))));
    MergeLimits small;
    small.maxEntryBytes = 1024 * 1024;
    EXPECT_TRUE(mergeError(small).contains(QStringLiteral("größer als 1 MB")))
        << mergeError(small).toStdString();

    // The same part with a size field that claims 100 bytes: the inflated bytes are counted.
    QFile f(tpl());
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    const QByteArray name = "word/document.xml";
    for (const QByteArray& signature : {QByteArray("PK\x01\x02", 4), QByteArray("PK\x03\x04", 4)}) {
        for (qsizetype at = bytes.indexOf(signature); at >= 0; at = bytes.indexOf(signature, at + 4)) {
            const bool central = signature.at(2) == '\x01';
            const qsizetype nameAt = at + (central ? 46 : 30);
            if (bytes.mid(nameAt, name.size()) != name)
                continue;
            const qsizetype sizeAt = at + (central ? 24 : 22);
            bytes[sizeAt] = char(100);
            bytes[sizeAt + 1] = 0;
            bytes[sizeAt + 2] = 0;
            bytes[sizeAt + 3] = 0;
        }
    }
    f.seek(0);
    f.write(bytes);
    f.close();
    const QString message = mergeError(small);
    EXPECT_TRUE(message.contains(QStringLiteral("größer als 1 MB"))) << message.toStdString();
}

TEST_F(BadTemplate, OutputPastTheBudgetStopsWithTheRealLimit) {
    MergeLimits small;
    small.maxOutputBytes = 1024 * 1024;
    // Forty records of a body of about 100 KB: refused before the body is parsed.
    QString body;
    for (int i = 0; i < 2000; ++i)
        body += para(run(QStringLiteral("Absatz %1 mit etwas Text").arg(i)));
    body += para(simpleField(QStringLiteral(" MERGEFIELD Name ")));
    QStringList rows;
    for (int i = 0; i < 40; ++i)
        rows << QStringLiteral("Name%1;W").arg(i);
    data = table(QStringLiteral("Name;Geschlecht"), rows);
    writeSimpleTemplate(tpl(), body);
    EXPECT_EQ(mergeError(small),
              QStringLiteral("Das Seriendruck-Ergebnis würde größer als 1 MB; der Seriendruck "
                             "wird abgebrochen."));
    // A small body whose values grow the document record by record: stopped on the way, the
    // message still names the whole limit, not what was left of it.
    writeSimpleTemplate(tpl(), para(simpleField(QStringLiteral(" MERGEFIELD Name "))));
    rows.clear();
    for (int i = 0; i < 40; ++i)
        rows << QString(40 * 1024, QLatin1Char('a' + i % 26)) + QStringLiteral(";W");
    data = table(QStringLiteral("Name;Geschlecht"), rows);
    EXPECT_EQ(mergeError(small),
              QStringLiteral("Das Seriendruck-Ergebnis würde größer als 1 MB; der Seriendruck "
                             "wird abgebrochen."));
    // Within the limit the same merge goes through.
    data.rows.resize(10);
    EXPECT_EQ(mergeError(small), QString());
}

TEST_F(BadTemplate, LargeTemplateWithPicturesIsCopiedWithoutInflating) {
    writeSimpleTemplate(tpl(), para(simpleField(QStringLiteral(" MERGEFIELD Name "))));
    // 50 MB of picture data, stored as pictures are (already compressed, so not deflated again).
    QByteArray picture(50 * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator gen(7);
    gen.fillRange(reinterpret_cast<quint32*>(picture.data()), picture.size() / 4);
    int code = 0;
    zip_t* z = zip_open(QFile::encodeName(tpl()).constData(), 0, &code);
    ASSERT_NE(z, nullptr);
    zip_source_t* src = zip_source_buffer(z, picture.constData(), zip_uint64_t(picture.size()), 0);
    const zip_int64_t index = zip_file_add(z, "word/media/image1.png", src, 0);
    ASSERT_GE(index, 0);
    zip_set_file_compression(z, zip_uint64_t(index), ZIP_CM_STORE, 0);
    ASSERT_EQ(zip_close(z), 0);
    EXPECT_EQ(mergeError(), QString());
    EXPECT_EQ(allText(out()), QStringLiteral("Meier|Abel"));
    EXPECT_EQ(packageEntry(out(), QStringLiteral("word/media/image1.png")).size(), picture.size());
}

TEST_F(BadTemplate, FieldsThatCannotBeMerged) {
    const struct {
        QString body;
        QString expected;
    } cases[] = {
        {para(simpleField(QStringLiteral(" IF [Steuerdatei.Tabelle1$.Geschlecht] == \"W\" \"a\" \"b\" "))),
         QStringLiteral("IF [Steuerdatei.Tabelle1$.Geschlecht] == \"W\" \"a\" \"b\"")},
        {para(simpleField(QStringLiteral(" MERGEFIELD "))), QStringLiteral("keinen Feldnamen")},
        {para(simpleField(QStringLiteral(" SKIPIF 1 = 1 "))), QStringLiteral("übersprungen")},
        // A field that begins in a table cell and ends outside the table.
        {QStringLiteral(
             R"(<w:tbl><w:tr><w:tc><w:p><w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText> IF 1 = 1 "a" "b" </w:instrText></w:r><w:r><w:fldChar w:fldCharType="separate"/></w:r></w:p></w:tc></w:tr></w:tbl>)") +
             para(QStringLiteral(R"(<w:r><w:fldChar w:fldCharType="end"/></w:r>)")),
         QStringLiteral("Tabellengrenze")},
    };
    for (const auto& c : cases) {
        writeSimpleTemplate(tpl(), c.body);
        const QString message = mergeError();
        EXPECT_TRUE(message.contains(c.expected))
            << message.toStdString() << " / " << c.expected.toStdString();
    }
    data.rows.clear();
    writeSimpleTemplate(tpl(), para(simpleField(QStringLiteral(" MERGEFIELD Name "))));
    EXPECT_TRUE(mergeError().contains(QStringLiteral("keine Datensätze")));
}

} // namespace
