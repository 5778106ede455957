#include "platform/wordprocessor/Automation.h"
#include "platform/core/Error.h"
#include "platform/spreadsheet/Workbook.h"
#include "platform/wordprocessor/WordApplication.h"

#include "DocxTestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <gtest/gtest.h>
#include <testsupport/TestSupport.h>

using namespace platform::word;
using namespace wordtest;

namespace {

DispatchPtr object(const QVariant& v) {
    DispatchPtr d = toDispatch(v);
    EXPECT_NE(d, nullptr);
    return d;
}

// The message of the error `action` throws; empty when it throws none.
template <class F> QString errorOf(F action) {
    try {
        action();
    } catch (const platform::Error& e) {
        return e.message();
    }
    return {};
}

class WordAutomation : public ::testing::Test {
protected:
    void SetUp() override {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        setOpenMergedDocuments(true);
        setDocumentOpener([this](const QString& path) { opened << path; });
        writeSimpleTemplate(templatePath(),
                            para(simpleField(QStringLiteral(" MERGEFIELD Name ")) + run(QStringLiteral(" ")) +
                                 simpleField(QStringLiteral(" MERGEFIELD vorname "))) +
                                para(simpleField(QStringLiteral(" IF \"x\" = \"x\" \"Ende\" \"\" "))));
        writeWorkbook(QStringLiteral("Tabelle1"),
                      {{QStringLiteral("Name"), QStringLiteral("Vorname"), QStringLiteral("Geschlecht")},
                       {QStringLiteral("Zimmer"), QStringLiteral("Ute"), QStringLiteral("W")},
                       {QStringLiteral("Özdemir"), QStringLiteral("Ali"), QStringLiteral("M")},
                       {QStringLiteral("Abel"), QStringLiteral("Jan"), QStringLiteral("M")},
                       {QStringLiteral("Ober"), QStringLiteral("Eva"), QStringLiteral("W")}});
    }
    void TearDown() override {
        setDocumentOpener({});
        setOpenMergedDocuments(true);
    }

    void writeWorkbook(const QString& sheetName, const QList<QStringList>& rows) {
        platform::sheet::Workbook book = platform::sheet::Workbook::create();
        platform::sheet::Worksheet& sheet = book.worksheet(1);
        if (sheetName != sheet.name())
            book.renameSheet(sheet, sheetName);
        sheet.setTextFormat(true);
        for (int r = 0; r < rows.size(); ++r)
            for (int c = 0; c < rows.at(r).size(); ++c)
                sheet.setCell(r + 1, c + 1, rows.at(r).at(c));
        book.saveAs(workbookPath());
    }

    QString templatePath() const { return dir.file(QStringLiteral("Zeugnis Klasse 1.docx")); }
    QString workbookPath() const { return dir.file(QStringLiteral("Steuerdatei.xlsx")); }

    // Exactly the calls of the report add-on's Word driver: visible, documents/open,
    // ActiveDocument/MailMerge/OpenDataSource with sixteen arguments (values at 1 and 14),
    // activedocument/mailmerge/execute, documents/item/close. Returns the application.
    DispatchPtr runDriver(const QString& order, bool visible = true) {
        DispatchPtr word = createObject(QStringLiteral("Word.Application"));
        word->put(QStringLiteral("visible"), visible ? -1 : 0);
        const QVariant adoc =
            object(word->call(QStringLiteral("documents")))->call(QStringLiteral("open"), {templatePath()});
        const QString sql = QStringLiteral("SELECT * FROM `Tabelle1$`%1")
                                .arg(order.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + order);
        QVariantList args;
        for (int i = 1; i <= 16; ++i)
            args << (i == 1 ? QVariant(workbookPath()) : i == 14 ? QVariant(sql) : omitted());
        DispatchPtr mailMerge =
            object(object(word->call(QStringLiteral("ActiveDocument")))->call(QStringLiteral("MailMerge")));
        mailMerge->call(QStringLiteral("OpenDataSource"), args);
        object(object(word->call(QStringLiteral("activedocument")))->call(QStringLiteral("mailmerge")))
            ->call(QStringLiteral("execute"), {false});
        object(object(word->call(QStringLiteral("documents")))->call(QStringLiteral("item"), {adoc}))
            ->call(QStringLiteral("close"), {0, omitted(), omitted()});
        return word;
    }

    QString mergedPath() const { return dir.file(QStringLiteral("Steuerdatei - Zeugnis Klasse 1.docx")); }

    testsupport::TempDir dir;
    QStringList opened;
};

TEST(OmittedArgument, IsAValueOfItsOwn) {
    EXPECT_TRUE(isOmitted(omitted()));
    for (const QVariant& v : {QVariant(), QVariant(QString()), QVariant(0), QVariant(false), QVariant(-1)})
        EXPECT_FALSE(isOmitted(v)) << v.typeName();
    EXPECT_EQ(argument({omitted(), 5}, 0, QStringLiteral("vorgabe")).toString(), QStringLiteral("vorgabe"));
    EXPECT_EQ(argument({omitted(), 5}, 1).toInt(), 5);
    EXPECT_FALSE(argument({}, 3).isValid());
}

TEST_F(WordAutomation, DriverSequenceMergesSortedDataIntoANewDocument) {
    DispatchPtr word = runDriver(QStringLiteral("Geschlecht,Name"));
    ASSERT_TRUE(QFileInfo::exists(mergedPath()));
    EXPECT_EQ(mergedDocumentPath(workbookPath(), templatePath()), mergedPath());
    EXPECT_EQ(allText(mergedPath()),
              QStringLiteral("Abel Jan|Ende|Özdemir Ali|Ende|Ober Eva|Ende|Zimmer Ute|Ende"));
    // The visible word processor shows the result; the template was closed, the result stays open.
    EXPECT_EQ(opened, QStringList{mergedPath()});
    DispatchPtr documents = object(word->call(QStringLiteral("Documents")));
    EXPECT_EQ(documents->call(QStringLiteral("Count")).toInt(), 1);
    EXPECT_EQ(
        object(word->call(QStringLiteral("ActiveDocument")))->call(QStringLiteral("FullName")).toString(),
        mergedPath());
    EXPECT_TRUE(word->call(QStringLiteral("VISIBLE")).toBool());
    word->call(QStringLiteral("Quit"));
    EXPECT_EQ(documents->call(QStringLiteral("count")).toInt(), 0);
}

TEST_F(WordAutomation, WorkbookOrderWithoutSortAndNoOpeningWhenSwitchedOffOrInvisible) {
    setOpenMergedDocuments(false);
    runDriver(QString());
    EXPECT_EQ(allText(mergedPath()),
              QStringLiteral("Zimmer Ute|Ende|Özdemir Ali|Ende|Abel Jan|Ende|Ober Eva|Ende"));
    setOpenMergedDocuments(true);
    const DispatchPtr word = runDriver(QStringLiteral("Name"), false);
    EXPECT_TRUE(opened.isEmpty());
    // The second merge never replaces the first document (it may have been edited): it takes
    // the next free name, which the active document and mergedDocumentPath name.
    const QString second = dir.file(QStringLiteral("Steuerdatei - Zeugnis Klasse 1 (2).docx"));
    EXPECT_EQ(allText(mergedPath()),
              QStringLiteral("Zimmer Ute|Ende|Özdemir Ali|Ende|Abel Jan|Ende|Ober Eva|Ende"));
    EXPECT_EQ(allText(second),
              QStringLiteral("Abel Jan|Ende|Ober Eva|Ende|Özdemir Ali|Ende|Zimmer Ute|Ende"));
    EXPECT_EQ(
        object(word->call(QStringLiteral("ActiveDocument")))->call(QStringLiteral("FullName")).toString(),
        second);
    EXPECT_EQ(mergedDocumentPath(workbookPath(), templatePath()), second);
}

TEST_F(WordAutomation, AMergeSkipsNamesTakenByOtherFilesAndGivesItsNameBackOnFailure) {
    setOpenMergedDocuments(false);
    // A file someone else made under the second name, and a link that points nowhere under
    // the third: both are names in use, neither is followed or replaced.
    for (const QString& taken :
         {mergedPath(), dir.file(QStringLiteral("Steuerdatei - Zeugnis Klasse 1 (2).docx"))}) {
        QFile f(taken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("edited by the teacher");
    }
    const QString dangling = dir.file(QStringLiteral("Steuerdatei - Zeugnis Klasse 1 (3).docx"));
    ASSERT_TRUE(QFile::link(dir.file(QStringLiteral("nirgends.docx")), dangling));
    const DispatchPtr word = runDriver(QString());
    const QString fourth = dir.file(QStringLiteral("Steuerdatei - Zeugnis Klasse 1 (4).docx"));
    EXPECT_EQ(
        object(word->call(QStringLiteral("ActiveDocument")))->call(QStringLiteral("FullName")).toString(),
        fourth);
    EXPECT_EQ(packageEntry(mergedPath(), QStringLiteral("word/document.xml")), QByteArray());
    QFile first(mergedPath());
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), QByteArray("edited by the teacher"));
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("nirgends.docx"))));
    EXPECT_TRUE(allText(fourth).startsWith(QStringLiteral("Zimmer Ute")));

    // A merge that fails leaves no empty file under the name it had taken.
    writeWorkbook(QStringLiteral("Tabelle1"), {{QStringLiteral("Name")}, {QStringLiteral("A")}});
    EXPECT_FALSE(errorOf([&] { runDriver(QString()); }).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("Steuerdatei - Zeugnis Klasse 1 (5).docx"))));
}

TEST_F(WordAutomation, UnknownMembersAndBadCallsAreNamed) {
    DispatchPtr word = createObject(QStringLiteral("word.application"));
    EXPECT_TRUE(
        errorOf([&] { word->call(QStringLiteral("Dokumente")); }).contains(QStringLiteral("„Dokumente“")));
    EXPECT_TRUE(
        errorOf([&] { word->put(QStringLiteral("Documents"), 1); }).contains(QStringLiteral("„Documents“")));
    EXPECT_FALSE(errorOf([&] { word->call(QStringLiteral("ActiveDocument")); }).isEmpty());
    EXPECT_TRUE(errorOf([&] {
                    createObject(QStringLiteral("Excel.Application"));
                }).contains(QStringLiteral("Excel.Application")));
    DispatchPtr documents = object(word->call(QStringLiteral("documents")));
    const QString missing = dir.file(QStringLiteral("fehlt.docx"));
    EXPECT_TRUE(errorOf([&] {
                    documents->call(QStringLiteral("open"), {missing});
                }).contains(QStringLiteral("fehlt.docx")));
    EXPECT_FALSE(errorOf([&] { documents->call(QStringLiteral("open"), {QString()}); }).isEmpty());
    EXPECT_FALSE(errorOf([&] { documents->call(QStringLiteral("item"), {1}); }).isEmpty());
    DispatchPtr doc = object(documents->call(QStringLiteral("open"), {templatePath()}));
    DispatchPtr mm = object(doc->call(QStringLiteral("mailmerge")));
    EXPECT_TRUE(errorOf([&] {
                    mm->call(QStringLiteral("Execute"), {false});
                }).contains(QStringLiteral("Datenquelle")));
    EXPECT_TRUE(errorOf([&] {
                    mm->put(QStringLiteral("Destination"), 1);
                }).contains(QStringLiteral("neues Dokument")));
    mm->put(QStringLiteral("destination"), 0);
    EXPECT_EQ(mm->call(QStringLiteral("Destination")).toInt(), 0);
    EXPECT_EQ(object(documents->call(QStringLiteral("Item"), {1})), doc);
    EXPECT_EQ(object(documents->call(QStringLiteral("Item"), {QStringLiteral("zeugnis klasse 1.docx")})),
              doc);
}

TEST_F(WordAutomation, DataSourceErrorsNameWhatIsWrong) {
    struct Case {
        QString sheet;
        QList<QStringList> rows;
        QString order;
        QString expected;
    } cases[] = {
        {QStringLiteral("Daten"),
         {{QStringLiteral("Name")}, {QStringLiteral("A")}},
         QString(),
         QStringLiteral("„Tabelle1“")},
        {QStringLiteral("Tabelle1"),
         {{QString(), QString()}, {QStringLiteral("A"), QStringLiteral("B")}},
         QString(),
         QStringLiteral("keine Spaltenüberschriften")},
        {QStringLiteral("Tabelle1"),
         {{QStringLiteral("Name"), QStringLiteral("Vorname")}, {QStringLiteral("A"), QStringLiteral("B")}},
         QStringLiteral("Geschlecht,Name"),
         QStringLiteral("„Geschlecht“")},
        {QStringLiteral("Tabelle1"),
         {{QStringLiteral("Name"), QStringLiteral("Nachname")}, {QStringLiteral("A"), QStringLiteral("B")}},
         QString(),
         QStringLiteral("„vorname“ gibt es in der Datenquelle nicht. Vorhandene Spalten: Name, Nachname")},
    };
    for (const Case& c : cases) {
        writeWorkbook(c.sheet, c.rows);
        const QString message = errorOf([&] { runDriver(c.order); });
        EXPECT_TRUE(message.contains(c.expected))
            << message.toStdString() << " / " << c.expected.toStdString();
        EXPECT_FALSE(QFileInfo::exists(mergedPath()));
    }
}

} // namespace
