#include "host/core/ClassDatabase.h"
#include "platform/core/Error.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Connection.h"
#include "platform/data/Table.h"
#include "platform/spreadsheet/Workbook.h"
#include "platform/wordprocessor/WordApplication.h"
#include "report-cards/core/ReportMerge.h"
#include "report-cards/core/ReportWorkbook.h"
#include "report-cards/core/TemplateChoice.h"
#include "report-cards/core/wordtools.h"
#include "report-cards/tests/ZeugnisTestSupport.h"
#include "testsupport/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace tavikzeugnis;
using platform::word::Dispatch;
using platform::word::DispatchPtr;
using platform::word::isOmitted;

namespace {

// A word processor that only writes down what it is asked, in the form "Class.member(args)".
class Recorder : public Dispatch {
public:
    Recorder(QString name, QStringList& log) : m_name(std::move(name)), m_log(log) {}
    QString className() const override { return m_name; }

    void record(const QString& member, const QVariantList& args) {
        QStringList shown;
        for (const QVariant& a : args)
            shown << (isOmitted(a)                    ? QStringLiteral("-")
                      : platform::word::toDispatch(a) ? QStringLiteral("<doc>")
                                                      : a.toString());
        m_log << QStringLiteral("%1.%2(%3)").arg(m_name, member, shown.join(u','));
    }
    void method(const QString& member, DispatchPtr result = {}) {
        addMethod(member, [this, member, result](const QVariantList& args) {
            record(member, args);
            return result ? platform::word::toVariant(result) : QVariant();
        });
    }
    // A member that returns a fixed value.
    void addValue(const QString& member, const QVariant& value) {
        addMethod(member, [this, member, value](const QVariantList& args) {
            record(member, args);
            return value;
        });
    }
    void property(const QString& member) {
        addProperty(
            member,
            [this, member](const QVariantList& args) {
                record(member, args);
                return QVariant(m_value);
            },
            [this, member](const QVariant& v) {
                m_value = v.toBool();
                m_log << QStringLiteral("%1.%2=%3").arg(m_name, member, v.toString());
            });
    }

private:
    QString m_name;
    QStringList& m_log;
    bool m_value = false;
};

struct FakeWord {
    QStringList log;
    std::shared_ptr<Recorder> app = std::make_shared<Recorder>(QStringLiteral("Application"), log);
    std::shared_ptr<Recorder> documents = std::make_shared<Recorder>(QStringLiteral("Documents"), log);
    std::shared_ptr<Recorder> document = std::make_shared<Recorder>(QStringLiteral("Document"), log);
    std::shared_ptr<Recorder> mailMerge = std::make_shared<Recorder>(QStringLiteral("MailMerge"), log);
    QVariantList openDataSourceArgs;

    FakeWord() {
        app->property(QStringLiteral("Visible"));
        app->method(QStringLiteral("Documents"), documents);
        app->method(QStringLiteral("ActiveDocument"), document);
        documents->method(QStringLiteral("Open"), document);
        documents->method(QStringLiteral("Item"), document);
        document->method(QStringLiteral("MailMerge"), mailMerge);
        document->method(QStringLiteral("Close"));
        document->addValue(QStringLiteral("FullName"), QStringLiteral("/d/Steuer - Vorlage (2).docx"));
        mailMerge->method(QStringLiteral("Execute"));
        mailMerge->method(QStringLiteral("OpenDataSource"));
    }
};

// The merge and the template dialog's start (which runs the merge) send exactly these calls; the
// merged document's name is the one the word processor reports.
TEST(ZeugnisTword, MakesExactlyTheCallsOfTheMergeSequence) {
    const QString omitted12 = QStringLiteral("-,-,-,-,-,-,-,-,-,-,-,-");
    const QStringList expected = {
        QStringLiteral("Application.visible=true"),
        QStringLiteral("Application.documents()"),
        QStringLiteral("Documents.open(%1)").arg(zeugnistest::templatePath(QStringLiteral("2. Klasse"))),
        QStringLiteral("Application.ActiveDocument()"),
        QStringLiteral("Document.MailMerge()"),
        QStringLiteral("MailMerge.OpenDataSource(/d/Steuer.xlsx,%1,SELECT * FROM `Tabelle1$` ORDER BY "
                       "Geschlecht,Name,-,-)")
            .arg(omitted12),
        QStringLiteral("Application.activedocument()"),
        QStringLiteral("Document.mailmerge()"),
        QStringLiteral("MailMerge.execute(false)"),
        QStringLiteral("Application.ActiveDocument()"),
        QStringLiteral("Document.FullName()"),
        QStringLiteral("Application.documents()"),
        QStringLiteral("Documents.item(<doc>)"),
        QStringLiteral("Document.close(0,-,-)"),
    };
    const TemplateSlot chosen{2, QStringLiteral("2. Klasse"),
                              zeugnistest::templatePath(QStringLiteral("2. Klasse"))};
    for (bool throughStart : {false, true}) {
        FakeWord word;
        Tword tword(nullptr, word.app);
        EXPECT_TRUE(tword.iswordassigned());
        const QString merged = throughStart
                                   ? startMerge(tword, &chosen, QStringLiteral("/d/Steuer.xlsx"),
                                                QStringLiteral("Geschlecht,Name"))
                                   : mergeReports(tword, chosen.pfad, QStringLiteral("/d/Steuer.xlsx"),
                                                  QStringLiteral("Geschlecht,Name"));
        EXPECT_EQ(merged, QStringLiteral("/d/Steuer - Vorlage (2).docx"));
        // The object model matches member names without regard to case, as Word does.
        EXPECT_EQ(word.log.join(u'\n').toLower(), expected.join(u'\n').toLower()) << throughStart;
        // Sixteen arguments, values only at positions 1 and 14 (one more comma inside the order).
        EXPECT_EQ(word.log.value(5).count(u','), 15 + 1);
    }
    // Without a chosen template the start only shows the word processor.
    FakeWord word;
    Tword tword(nullptr, word.app);
    EXPECT_EQ(startMerge(tword, nullptr, QStringLiteral("/d/Steuer.xlsx"), QString()), QString());
    EXPECT_EQ(word.log.join(u'\n').toLower(), QStringLiteral("application.visible=true"));
}

TEST(ZeugnisTword, QueryTextAndItsOrder) {
    FakeWord word;
    Tword tword(nullptr, word.app);
    EXPECT_EQ(tword.sqlstr(), QStringLiteral("SELECT * FROM `Tabelle1$`"));
    tword.setsortierung(QStringLiteral("Geschlecht,Name"));
    EXPECT_EQ(tword.sqlstr(), QStringLiteral("SELECT * FROM `Tabelle1$` ORDER BY Geschlecht,Name"));
    tword.setsortierung(QStringLiteral("Name,Geschlecht"));
    EXPECT_EQ(tword.sqlstr(), QStringLiteral("SELECT * FROM `Tabelle1$` ORDER BY Name,Geschlecht"));
    tword.setsortierung(QString());
    EXPECT_EQ(tword.sqlstr(), QStringLiteral("SELECT * FROM `Tabelle1$`"));
}

TEST(ZeugnisTword, DoesNothingOnceDisconnected) {
    FakeWord word;
    Tword tword(nullptr, word.app);
    tword.disconnect();
    EXPECT_FALSE(tword.iswordassigned());
    EXPECT_TRUE(isOmitted(tword.open(QStringLiteral("/v.docx"))));
    tword.setvisible(true);
    EXPECT_FALSE(tword.getvisible());
    tword.verbindemitdatenquelle(QStringLiteral("/d.xlsx"));
    tword.zusammenfuehren(false);
    tword.close(QVariant());
    EXPECT_TRUE(word.log.isEmpty()) << word.log.join(u'\n').toStdString();
    tword.setsortierung(QStringLiteral("Name"));
    EXPECT_EQ(tword.sqlstr(), QStringLiteral("SELECT * FROM `Tabelle1$` ORDER BY Name"));
}

TEST(ZeugnisTword, VisibleTravelsToTheRealWordProcessor) {
    Tword tword;
    EXPECT_FALSE(tword.getvisible());
    tword.setvisible(true);
    EXPECT_TRUE(tword.getvisible());
}

class ZeugnisMerge : public ::testing::Test {
protected:
    void SetUp() override {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        platform::word::setOpenMergedDocuments(false);
        db = zeugnistest::demoClass(dir.file(QStringLiteral("demo.sqlite")));
        workbook = dir.file(QStringLiteral("Steuerdatei.xlsx"));
        writeWorkbook();
    }
    void writeWorkbook() {
        ReportValues v =
            defaultReportValues(QStringLiteral("Grundschule am Elbufer"), QStringLiteral("3a"),
                                QStringLiteral("Dresden"), QStringLiteral("Herr Dr. Michael Brandt"),
                                QStringLiteral("Frau Sabine Krause"), QDate(2026, 6, 26));
        v.klassenlehrerWeiblich = true;
        writeReportWorkbook(workbook, db->pupils(), &db->reportData(), db->subjects(),
                            testsupport::sourcePath(QStringLiteral("host/definitions")), v);
    }
    // The error text of a merge, or an empty text when it succeeded.
    QString mergeError(const QString& templ, const QString& book, const QString& order = {}) {
        try {
            mergeReports(templ, book, order);
        } catch (const platform::Error& e) {
            return e.message();
        }
        return {};
    }
    testsupport::TempDir dir;
    std::unique_ptr<host::ClassDatabase> db;
    QString workbook;
};

TEST_F(ZeugnisMerge, EveryBuiltTemplateGivesOneReportPerPupilWithoutRawFields) {
    QString secondHalfYear; // the merged document of "3. Klasse 2. HJ"
    for (const char* caption : {"1. Klasse", "2. Klasse", "3. Klasse 1. HJ", "3. Klasse 2. HJ",
                                "4. Klasse 1. HJ", "4. Klasse 2. HJ"}) {
        const QString templ = zeugnistest::templatePath(QString::fromUtf8(caption));
        ASSERT_TRUE(QFile::exists(templ)) << templ.toStdString();
        const QString merged = mergeReports(templ, workbook, QString());
        // The word processor's name for it: beside the workbook, named after workbook and template.
        EXPECT_EQ(QFileInfo(merged).absolutePath(), QFileInfo(workbook).absolutePath());
        EXPECT_TRUE(QFileInfo(merged).fileName().startsWith(
            QStringLiteral("Steuerdatei - %1").arg(QFileInfo(templ).completeBaseName())))
            << merged.toStdString();
        if (QString::fromUtf8(caption) == QStringLiteral("3. Klasse 2. HJ"))
            secondHalfYear = merged;
        EXPECT_EQ(zeugnistest::sectionCount(merged), 25) << caption;
        const QByteArray xml = zeugnistest::docxPart(merged, QStringLiteral("word/document.xml"));
        EXPECT_FALSE(xml.contains("MERGEFIELD")) << caption;
        EXPECT_FALSE(xml.contains(" IF ")) << caption;
        const QString text = zeugnistest::documentText(merged);
        EXPECT_FALSE(text.contains(QChar(0x00AB))) << caption; // «Feldname»
        EXPECT_TRUE(text.contains(QString::fromUtf8("Łukasz"))) << caption;
        EXPECT_TRUE(text.contains(QStringLiteral("Klassenlehrerin"))) << caption;
        EXPECT_EQ(text.count(QString::fromUtf8("Die Schülerin")), 12) << caption;
        EXPECT_EQ(text.count(QString::fromUtf8("Der Schüler ")), 13) << caption;
        // Classes 1 and 2 get a report in words, without a grade table.
        const bool graded = QByteArray(caption).startsWith("3") || QByteArray(caption).startsWith("4");
        for (const char* word : {"sehr gut", "befriedigend", "mangelhaft", "---"})
            EXPECT_EQ(text.contains(QString::fromUtf8(word)), graded) << caption << ' ' << word;
    }
    const QString full = zeugnistest::documentText(secondHalfYear);
    EXPECT_TRUE(full.contains(QStringLiteral("Jan wird in die Klassenstufe 4 versetzt.")));
    EXPECT_TRUE(full.contains(QStringLiteral("Leon wird nicht versetzt.")));
    // The footer is merged per pupil: every footer the document refers to names its pupil.
    const QString& merged = secondHalfYear;
    QString footers;
    for (const QString& part : zeugnistest::referencedParts(merged, QStringLiteral("footerReference")))
        footers += QString::fromUtf8(zeugnistest::docxPart(merged, part));
    // Two footers per pupil: one for the first page of the report, one for the pages after it.
    EXPECT_EQ(zeugnistest::referencedParts(merged, QStringLiteral("footerReference")).size(), 50);
    EXPECT_FALSE(footers.contains(QStringLiteral("MERGEFIELD"))) << footers.left(3000).toStdString();
    EXPECT_TRUE(footers.contains(QString::fromUtf8("Zoë"))) << footers.left(2000).toStdString();
    EXPECT_TRUE(footers.contains(QStringLiteral("Jana")));
}

// Every shipped template words all three genders: "Die Schülerin" for "W", "Der Schüler" for "M"
// and, for "D", the pupil's first name instead of a gendered noun; in Word's and in LibreOffice's
// format alike.
TEST_F(ZeugnisMerge, EveryTemplateWordsAllThreeGenders) {
    db->connection().execute(
        QStringLiteral("UPDATE \"Namen\" SET \"Geschlecht\" = 'D' WHERE \"Vorname\" IN ('Lena', 'Lukas')"));
    db->pupils().refresh();
    writeWorkbook();
    // The text of a merged document, paragraphs on lines of their own.
    auto textOf = [](const QString& merged) {
        if (merged.endsWith(QLatin1String(".docx")))
            return zeugnistest::documentText(merged);
        QString xml = QString::fromUtf8(zeugnistest::docxPart(merged, QStringLiteral("content.xml")));
        xml.replace(QStringLiteral("</text:p>"), QStringLiteral("\n"));
        static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
        return xml.remove(tags);
    };
    for (const char* caption : {"1. Klasse", "2. Klasse", "3. Klasse 1. HJ", "3. Klasse 2. HJ",
                                "4. Klasse 1. HJ", "4. Klasse 2. HJ"}) {
        for (const char* extension : {".docx", ".odt"}) {
            SCOPED_TRACE(std::string(caption) + extension);
            QString templ = zeugnistest::templatePath(QString::fromUtf8(caption));
            templ.replace(QStringLiteral(".docx"), QString::fromLatin1(extension));
            const QString text = textOf(mergeReports(templ, workbook, QString()));
            EXPECT_EQ(text.count(QString::fromUtf8("Die Schülerin")), 11);
            EXPECT_EQ(text.count(QString::fromUtf8("Der Schüler ")), 12);
            EXPECT_EQ(text.count(QStringLiteral("\nLena hat ")), 1) << text.left(2000).toStdString();
            EXPECT_EQ(text.count(QStringLiteral("\nLukas hat ")), 1);
        }
    }
}

TEST_F(ZeugnisMerge, SortOrderGenderThenNameWithGermanCollation) {
    const QString templ = zeugnistest::templatePath(QStringLiteral("3. Klasse 2. HJ"));
    const QString merged = mergeReports(templ, workbook, QStringLiteral("Geschlecht,Name"));
    const QString text = zeugnistest::documentText(merged);
    QStringList names;
    for (const QString& line : text.split(u'\n'))
        if (line.startsWith(QStringLiteral("Vorname und Name: ")))
            names << line.mid(18);
    ASSERT_EQ(names.size(), 25);
    EXPECT_EQ(names.first(), QStringLiteral("Paul Fischer"));
    EXPECT_EQ(names[13], QStringLiteral("Marie Bauer")); // the first of the girls
    EXPECT_EQ(names.last(), QStringLiteral("Mia Weber"));
    // German collation: "ä" and "ö" sort with their base letters (Schäfer, Schröder, Schulz).
    EXPECT_LT(names.indexOf(QString::fromUtf8("Hannah Schäfer")),
              names.indexOf(QString::fromUtf8("Clara Schröder")));
    EXPECT_LT(names.indexOf(QString::fromUtf8("Clara Schröder")),
              names.indexOf(QStringLiteral("Emma Schulz")));
}

TEST_F(ZeugnisMerge, BadInputsGiveMessagesThatNameTheCause) {
    const QString good = zeugnistest::templatePath(QStringLiteral("3. Klasse 2. HJ"));
    const QString notDocx = dir.file(QStringLiteral("Vorlage.docx"));
    {
        QFile f(notDocx);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Das ist kein Dokument.");
    }
    const QString missingField = dir.file(QStringLiteral("Feld.docx"));
    zeugnistest::writeTemplate(
        missingField, QStringLiteral("<w:p><w:fldSimple w:instr=\" MERGEFIELD Klassenfoto \"><w:r><w:t>"
                                     "«Klassenfoto»</w:t></w:r></w:fldSimple></w:p>"));
    const QString unbalanced = dir.file(QStringLiteral("Offen.docx"));
    zeugnistest::writeTemplate(unbalanced,
                               QStringLiteral("<w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>"
                                              "<w:r><w:instrText> MERGEFIELD Name </w:instrText></w:r>"
                                              "</w:p>"));
    QString nested = QStringLiteral("<w:r><w:instrText> MERGEFIELD Name </w:instrText></w:r>");
    for (int i = 0; i < 1000; ++i)
        nested = QStringLiteral(
                     "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText> IF </w:instrText>"
                     "</w:r>%1<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>")
                     .arg(nested);
    const QString deep = dir.file(QStringLiteral("Tief.docx"));
    zeugnistest::writeTemplate(deep, QStringLiteral("<w:p>%1</w:p>").arg(nested));

    platform::sheet::Workbook other = platform::sheet::Workbook::create();
    other.renameSheet(other.worksheet(1), QStringLiteral("Daten"));
    other.worksheet(1).setCellText(1, 1, QStringLiteral("Name"));
    const QString otherSheet = dir.file(QStringLiteral("Daten.xlsx"));
    other.saveAs(otherSheet);
    platform::sheet::Workbook blank = platform::sheet::Workbook::create();
    blank.worksheet(1).setCellText(2, 1, QStringLiteral("Meier"));
    const QString noHeadings = dir.file(QStringLiteral("Leer.xlsx"));
    blank.saveAs(noHeadings);

    struct Case {
        QString templ;
        QString book;
        QString order;
        QStringList mustContain;
    };
    const Case cases[] = {
        {notDocx, workbook, {}, {QStringLiteral("Vorlage.docx")}},
        {dir.file(QStringLiteral("fehlt.docx")), workbook, {}, {QStringLiteral("fehlt.docx")}},
        {QString(), workbook, {}, {QStringLiteral("kein")}},
        {missingField,
         workbook,
         {},
         {QStringLiteral("Klassenfoto"), QStringLiteral("Geschlecht_Klassenlehrer")}},
        {good, workbook, QStringLiteral("Geschlecht,Klassenfoto"), {QStringLiteral("Klassenfoto")}},
        {unbalanced, workbook, {}, {QStringLiteral("beschädigt")}},
        {deep, workbook, {}, {QStringLiteral("verschachtelt")}},
        {good, otherSheet, {}, {QStringLiteral("Tabelle1"), QStringLiteral("Daten")}},
        {good, noHeadings, {}, {QStringLiteral("Spaltenüberschriften")}},
    };
    for (const Case& c : cases) {
        const QString message = mergeError(c.templ, c.book, c.order);
        ASSERT_FALSE(message.isEmpty()) << c.templ.toStdString() << " / " << c.book.toStdString();
        for (const QString& part : c.mustContain)
            EXPECT_TRUE(message.contains(part)) << message.toStdString() << " lacks " << part.toStdString();
    }
    // Without marks, a template that prints them names the first subject it misses.
    EXPECT_TRUE(mergeError(missingField, workbook).contains(QStringLiteral("Vorhandene Spalten")));
}

TEST(ZeugnisTemplatePath, EmptyOrMissingTemplateIsNamed) {
    try {
        checkTemplatePath(QStringLiteral("3. Klasse 1. HJ"), QStringLiteral("  "));
        ADD_FAILURE();
    } catch (const platform::Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("3. Klasse 1. HJ")));
    }
    try {
        checkTemplatePath(QStringLiteral("2. Klasse"), QStringLiteral("/gibt/es/nicht.docx"));
        ADD_FAILURE();
    } catch (const platform::Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("nicht.docx")));
    }
}

} // namespace
