#include "report-cards/core/ReportWorkbook.h"
#include "addon-base/tavikfiles.h"
#include "host/core/ClassDatabase.h"
#include "platform/core/Error.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Connection.h"
#include "platform/data/Table.h"
#include "report-cards/core/ClassMarks.h"
#include "report-cards/core/ReportIndex.h"
#include "report-cards/tests/ZeugnisTestSupport.h"
#include "testsupport/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <gtest/gtest.h>

using namespace tavikzeugnis;
using platform::data::ClientDataSet;
using platform::data::FieldType;

namespace {

QString definitions() {
    return testsupport::sourcePath(QStringLiteral("host/definitions"));
}

ReportValues values() {
    ReportValues v = defaultReportValues(QStringLiteral("Grundschule am Elbufer"), QStringLiteral("3a"),
                                         QStringLiteral("Dresden"), QStringLiteral("Herr Dr. Michael Brandt"),
                                         QStringLiteral("Frau Sabine Krause"), QDate(2026, 6, 26));
    v.klassenlehrerWeiblich = true;
    return v;
}

const QStringList& row(const QList<QStringList>& rows, const QString& name, const QString& vorname) {
    for (const QStringList& r : rows)
        if (r.value(0) == name && r.value(1) == vorname)
            return r;
    static const QStringList none;
    ADD_FAILURE() << "no row for " << vorname.toStdString() << ' ' << name.toStdString();
    return none;
}

class ZeugnisWorkbook : public ::testing::Test {
protected:
    void SetUp() override {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        db = zeugnistest::demoClass(dir.file(QStringLiteral("demo.sqlite")));
    }
    testsupport::TempDir dir;
    std::unique_ptr<host::ClassDatabase> db;
};

TEST_F(ZeugnisWorkbook, LayoutAndEveryCellWithMarks) {
    const QString path = dir.file(QStringLiteral("Zeugnis.xlsx"));
    ReportValues v = values();
    v.datumAb = QStringLiteral("  .  .    "); // a cleared date field
    writeReportWorkbook(path, db->pupils(), &db->reportData(), db->subjects(), definitions(), v);
    const QList<QStringList> rows = zeugnistest::sheetRows(path);
    ASSERT_EQ(rows.size(), 26);
    const QStringList expectedHeadings = {"Name",
                                          "Vorname",
                                          "Geschlecht",
                                          "Geburtsdatum",
                                          "Wohnort",
                                          "Schule",
                                          "Klassenstufe",
                                          "Schuljahr",
                                          "Datum_ab",
                                          "Neue_Klasse",
                                          "Konferenzbeschluss",
                                          "Wiederbeginn",
                                          "Uhrzeit",
                                          "Datum",
                                          "Schulort",
                                          "Schulleiter",
                                          "Geschlecht_Schulleiter",
                                          "Klassenlehrer",
                                          "Geschlecht_Klassenlehrer",
                                          "Versetzt",
                                          "Deutsch",
                                          "Mathematik",
                                          "Sachunterricht",
                                          "Englisch",
                                          "Musik",
                                          "Kunst",
                                          "Sport",
                                          "Religion",
                                          "",
                                          "",
                                          ""};
    EXPECT_EQ(rows[0], expectedHeadings);

    // Jana's report row comes first in the report table: Jan still gets his own marks.
    const QStringList& jan = row(rows, "Meier", "Jan");
    EXPECT_EQ(jan.mid(0, 5), (QStringList{"Meier", "Jan", "M", "15.03.2016", "Dresden"}));
    EXPECT_EQ(jan.mid(5, 15),
              (QStringList{"Grundschule am Elbufer", "3a", "2025 / 2026", "", "4", "26.06.2026", "26.06.2026",
                           "9:00 - 12:45", "26.06.2026", "Dresden", "Herr Dr. Michael Brandt", "M",
                           "Frau Sabine Krause", "W", "X"}));
    EXPECT_EQ(jan.mid(20, 8),
              (QStringList{"gut", "sehr gut", "gut", "gut", "sehr gut", "gut", "sehr gut", "gut"}));
    EXPECT_EQ(jan.mid(28), (QStringList{"Freistaat Sachsen", "Grundschule", "4711"}));
    const QStringList& jana = row(rows, "Meier", "Jana");
    EXPECT_EQ(jana.mid(20, 2), (QStringList{"sehr gut", "gut"}));

    // A NULL mark is "---"; a pupil who is not promoted has an empty "Versetzt".
    EXPECT_EQ(row(rows, QString::fromUtf8("Müller"), "Lena")[23], "---");
    EXPECT_EQ(row(rows, "Koch", "Leon")[19], "");
    EXPECT_EQ(row(rows, "Koch", "Leon")[20], "mangelhaft");
    EXPECT_EQ(row(rows, QString::fromUtf8("Yılmaz"), QString::fromUtf8("Şükrü"))[27], "---");

    // The pupil missing from the report table: empty promotion and marks, extra columns in place.
    const QStringList& zoe = row(rows, "Lange", QString::fromUtf8("Zoë"));
    for (int c = 19; c < 28; ++c)
        EXPECT_EQ(zoe.value(c), "") << c;
    EXPECT_EQ(zoe.mid(28), (QStringList{"Freistaat Sachsen", "Grundschule", "4711"}));
}

TEST_F(ZeugnisWorkbook, WithoutMarksOrWithAClosedReportTableEveryPupilIsPromoted) {
    for (bool closedTable : {false, true}) {
        const QString path = dir.file(QStringLiteral("ohne.xlsx"));
        ReportValues v = values();
        ClientDataSet& report = db->reportData();
        if (closedTable)
            report.close();
        else
            v.mitNoten = false;
        writeReportWorkbook(path, db->pupils(), &report, db->subjects(), definitions(), v);
        const QList<QStringList> rows = zeugnistest::sheetRows(path);
        ASSERT_EQ(rows.size(), 26);
        ASSERT_EQ(rows[0].size(), 23);
        EXPECT_EQ(rows[0][19], "Versetzt");
        EXPECT_EQ(rows[0][20], "");
        for (int r = 1; r < rows.size(); ++r) {
            EXPECT_EQ(rows[r][19], "X");
            EXPECT_EQ(rows[r][20], "Freistaat Sachsen");
        }
    }
}

// The "Steuerdatei" is read by other programs too: under a German process locale its margins
// and column widths were written with a decimal comma ("0,7", "9,140625"), which openpyxl refuses.
TEST_F(ZeugnisWorkbook, NumbersInItsXmlAreInCFormUnderAGermanProcessLocale) {
    const testsupport::ProcessLocale german("de_DE.UTF-8");
    ASSERT_TRUE(german.active());
    const QString path = dir.file(QStringLiteral("Steuerdatei.xlsx"));
    writeReportWorkbook(path, db->pupils(), &db->reportData(), db->subjects(), definitions(), values());
    const QJsonObject found = QJsonDocument::fromJson(testsupport::xmlNumbersOf(path)).object();
    EXPECT_EQ(found["commaNumbers"].toArray(), QJsonArray());
    const QJsonArray sheets = found["sheets"].toArray();
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_EQ(sheets[0].toObject()["title"].toString(), QStringLiteral("Tabelle1"));
    EXPECT_EQ(sheets[0].toObject()["left"].toDouble(), 0.7);
    EXPECT_EQ(sheets[0].toObject()["widths"].toArray(), QJsonArray{9.140625}) << "every column as text";
}

TEST_F(ZeugnisWorkbook, EmptyClassGivesTheHeadingRowOnly) {
    db->connection().execute(QStringLiteral("DELETE FROM Namen"));
    db->pupils().refresh();
    const QString path = dir.file(QStringLiteral("leer.xlsx"));
    writeReportWorkbook(path, db->pupils(), &db->reportData(), QStringList(), definitions(), values());
    const QList<QStringList> rows = zeugnistest::sheetRows(path);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value(19), "Versetzt");
    EXPECT_EQ(rows[0].size(), 20); // marks on, no subjects, extra columns without heading
}

TEST_F(ZeugnisWorkbook, AFailureNeverTouchesTheOlderFile) {
    const QString path = dir.file(QStringLiteral("alt.xlsx"));
    writeReportWorkbook(path, db->pupils(), &db->reportData(), db->subjects(), definitions(), values());
    const QByteArray before = [&] {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();

    // A field that the pupil table lacks: the message names it and lists the fields.
    testsupport::TempDir defs;
    QFile out(defs.file(QStringLiteral("Zeugnisoutput.txt")));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("Name=Name\nKlassenfoto=Foto\n");
    out.close();
    QFile add(defs.file(QStringLiteral("Zeugnisoutputadd.txt")));
    ASSERT_TRUE(add.open(QIODevice::WriteOnly));
    add.close();
    try {
        writeReportWorkbook(path, db->pupils(), &db->reportData(), db->subjects(), defs.path(), values());
        ADD_FAILURE() << "no error";
    } catch (const platform::Error& e) {
        EXPECT_TRUE(e.message().contains(QString::fromUtf8("„Klassenfoto“"))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("Vorname"))) << e.message().toStdString();
    }
    // A missing definition file names the file.
    QFile::remove(defs.file(QStringLiteral("Zeugnisoutputadd.txt")));
    try {
        writeReportWorkbook(path, db->pupils(), &db->reportData(), db->subjects(), defs.path(), values());
        ADD_FAILURE() << "no error";
    } catch (const platform::Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("Zeugnisoutputadd.txt")))
            << e.message().toStdString();
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("alt")),
              QStringList{QStringLiteral("alt.xlsx")});
}

TEST_F(ZeugnisWorkbook, AnExistingFileIsReplaced) {
    const QString path = dir.file(QStringLiteral("neu.xlsx"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("kein Excel");
    }
    writeReportWorkbook(path, db->pupils(), &db->reportData(), db->subjects(), definitions(), values());
    EXPECT_EQ(zeugnistest::sheetRows(path).size(), 26);
}

TEST(ZeugnisDefinitionList, SplitsAtTheFirstEqualsSignAndReadsEveryEncoding) {
    const DefinitionList list = DefinitionList::fromText(QStringLiteral("a=b=c\r\n\r\nohne\nOrt=Wohnort"));
    ASSERT_EQ(list.count(), 3);
    EXPECT_EQ(list.entries()[0].name, "a");
    EXPECT_EQ(list.entries()[0].value, "b=c");
    EXPECT_EQ(list.entries()[1].name, "ohne");
    EXPECT_EQ(list.entries()[2].value, "Wohnort");
    const struct {
        QByteArray bytes;
        QString name;
    } encodings[] = {
        {"\xEF\xBB\xBFSch\xC3\xBCler", QString::fromUtf8("Schüler")},
        {QByteArray("\xFF\xFES\0\xFC\0", 6), QString::fromUtf8("Sü")},
        {"Sch\xFCler", QString::fromUtf8("Schüler")}, // Windows-1252
    };
    testsupport::TempDir dir;
    const QString path = dir.file(DefinitionList::outputFileName());
    for (const auto& c : encodings) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
        f.close();
        const DefinitionList read = DefinitionList::load(path);
        ASSERT_EQ(read.count(), 1);
        EXPECT_EQ(read.entries()[0].name, c.name);
    }
}

// The report row of a pupil alone in its class: exact names first, a prefix only when it is
// unique.
TEST(ZeugnisReportIndex, ExactNameFirstAndAPrefixOnlyWhenItIsUnique) {
    ClientDataSet report;
    report.addFieldDef(QStringLiteral("NAME"), FieldType::String, 40);
    report.addFieldDef(QStringLiteral("VORNAME"), FieldType::String, 40);
    report.addFieldDef(QStringLiteral("Versetzt"), FieldType::Boolean);
    report.addFieldDef(QStringLiteral("Deutsch"), FieldType::Float);
    report.createDataSet();
    report.appendRecord({"Meier", "Jana", true, 1.0});
    report.appendRecord({"Meier", "Jan", false, 4.0});
    report.appendRecord({"Schulz", "Emma-Luise", true, 2.0});
    report.appendRecord({"Wolf", "Noah", true, QVariant()});
    report.appendRecord({"Wolf", "Noel", true, 3.0});
    report.appendRecord({"Krause", "Anna", true, 5.0});
    report.appendRecord({"Krause", "Anna", true, 6.0});
    report.appendRecord({"Kunz", "", true, 2.0});
    const ReportIndex index =
        ReportIndex::build(report, {QStringLiteral("Deutsch"), QStringLiteral("Kunst")});

    struct Case {
        const char* name;
        const char* vorname;
        double deutsch; // -1: no report row
    };
    const Case cases[] = {
        {"Meier", "Jan", 4.0},   {"Meier", "Jana", 1.0}, {"Schulz", "Emma", 2.0}, // unique prefix
        {"Wolf", "No", -1},      {"Wolf", "", -1},       {"Meier", "", -1},       // ambiguous
        {"Krause", "Anna", 5.0}, {"meier", "Jan", -1},   {"Lange", "Zoë", -1},
        {"Wolf", "Noah", 0.0},                 // NULL mark
        {"Kunz", "", 2.0},       {"", "", -1}, // an empty part matches only exactly
    };
    for (const Case& c : cases) {
        const QList<int> found = index.assign({{QString::fromUtf8(c.name), QString::fromUtf8(c.vorname)}});
        ASSERT_EQ(found.size(), 1);
        if (c.deutsch < 0) {
            EXPECT_EQ(found[0], -1) << c.name << ' ' << c.vorname;
        } else {
            ASSERT_GE(found[0], 0) << c.name << ' ' << c.vorname;
            EXPECT_EQ(index.rows()[found[0]].marks.value(0), c.deutsch) << c.name << ' ' << c.vorname;
            EXPECT_EQ(index.rows()[found[0]].marks.value(1), 0.0); // a subject without a field
        }
    }
}

// A report row serves at most one pupil of the class, whatever the order of the pupils.
TEST(ZeugnisReportIndex, ARowThatTwoPupilsCouldTakeGoesToNeither) {
    auto row = [](const char* name, const char* vorname) {
        return ReportIndex::Row{QString::fromUtf8(name), QString::fromUtf8(vorname), true, {}};
    };
    const ReportIndex index = ReportIndex::fromRows(
        {row("Meier", "Jana"), row("Wolf", "Noah"), row("Meier", "Janek"), row("Meier", "Jan")});
    using P = ReportIndex::Pupil;
    // "Jan" and "Ja" both begin "Janek": neither gets it; "Jana" keeps her own row, "Jan" his.
    EXPECT_EQ(index.assign({P{"Meier", "Jan"}, P{"Meier", "Ja"}, P{"Meier", "Jana"}}),
              (QList<int>{3, -1, 0}));
    EXPECT_EQ(index.assign({P{"Meier", "Jana"}, P{"Meier", "Ja"}, P{"Meier", "Jan"}}),
              (QList<int>{0, -1, 3}));
    // A row that only one pupil's prefix reaches is that pupil's; a taken row is nobody else's.
    EXPECT_EQ(index.assign({P{"Wolf", "No"}, P{"Meier", "Jana"}}), (QList<int>{1, 0}));
    EXPECT_EQ(index.assign({P{"Wolf", "No"}, P{"Wolf", "Noah"}}), (QList<int>{-1, 1}));
}

// The demo class with report rows taken away or pupils added: each pupil gets only a row of
// their own, and the pupils without one are named.
TEST_F(ZeugnisWorkbook, EachReportRowServesOnePupil) {
    const QString ungenuegend = QString::fromUtf8("ungenügend");
    const QString zoe = QString::fromUtf8("Zoë Lange");
    struct Case {
        const char* what;
        QStringList sql;
        QList<std::pair<int, QString>> deutsch; // workbook row (1 = first pupil) -> word
        QStringList missing;
    };
    const Case cases[] = {
        {"Jan ohne Zeile",
         {"DELETE FROM Zeugnis WHERE NAME = 'Meier' AND VORNAME = 'Jan'",
          "UPDATE Zeugnis SET Deutsch = 6 WHERE NAME = 'Meier' AND VORNAME = 'Jana'"},
         {{1, ""}, {2, ungenuegend}},
         {"Jan Meier", zoe}},
        {"Jana ohne Zeile",
         {"DELETE FROM Zeugnis WHERE NAME = 'Meier' AND VORNAME = 'Jana'"},
         {{1, "gut"}, {2, ""}},
         {"Jana Meier", zoe}},
        {"beide ohne Zeile",
         {"DELETE FROM Zeugnis WHERE NAME = 'Meier'"},
         {{1, ""}, {2, ""}},
         {"Jan Meier", "Jana Meier", zoe}},
        {"leerer Vorname",
         {"INSERT INTO Namen (Name, Vorname, Geschlecht) VALUES ('Meier', '', 'M')"},
         {{1, "gut"}, {2, "sehr gut"}, {26, ""}},
         {zoe, "Meier"}},
        {"leerer Vorname mit eigener Zeile",
         {"INSERT INTO Namen (Name, Vorname, Geschlecht) VALUES ('Meier', '', 'M')",
          "INSERT INTO Zeugnis (NAME, VORNAME, Versetzt, Deutsch) VALUES ('Meier', '', 1, 3)"},
         {{1, "gut"}, {2, "sehr gut"}, {26, "befriedigend"}},
         {zoe}},
        {"zwei gleiche Namen, zwei Zeilen",
         {"INSERT INTO Namen (Name, Vorname, Geschlecht) VALUES ('Meier', 'Jan', 'M')",
          "INSERT INTO Zeugnis (NAME, VORNAME, Versetzt, Deutsch) VALUES ('Meier', 'Jan', 0, 5)"},
         {{1, "gut"}, {2, "sehr gut"}, {26, "mangelhaft"}},
         {zoe}},
        {"zwei gleiche Namen, eine Zeile",
         {"INSERT INTO Namen (Name, Vorname, Geschlecht) VALUES ('Meier', 'Jan', 'M')"},
         {{1, "gut"}, {26, ""}},
         {zoe, "Jan Meier"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        auto klasse = zeugnistest::demoClass(dir.file(QStringLiteral("fall%1.sqlite").arg(++n)));
        for (const QString& sql : c.sql)
            klasse->connection().execute(sql);
        klasse->pupils().refresh();
        const ClassMarks marks = ClassMarks::read(klasse->pupils(), klasse->reportData(), klasse->subjects());
        EXPECT_EQ(marks.pupilsWithoutMarks(), c.missing) << c.what;
        const QString path = dir.file(QStringLiteral("fall%1.xlsx").arg(n));
        writeReportWorkbook(path, klasse->pupils(), &marks, klasse->subjects(), definitions(), values());
        const QList<QStringList> rows = zeugnistest::sheetRows(path);
        ASSERT_EQ(rows.size(), 26 + (c.sql.first().startsWith("INSERT INTO Namen") ? 1 : 0)) << c.what;
        for (const auto& [r, word] : c.deutsch) {
            EXPECT_EQ(rows[r].value(20), word) << c.what << " row " << r;
            if (word.isEmpty()) {
                EXPECT_EQ(rows[r].value(19), "") << c.what << " row " << r; // no promotion either
            }
        }
    }
}

// The help page of the templates names every column a template can use, as the workbook's
// column layout gives them with the shipped definition files.
TEST(ZeugnisHelp, TheTemplatePageListsEveryHeadingOfTheWorkbook) {
    QFile page(testsupport::sourcePath(QStringLiteral("help-viewer/pages/zeugnis_vorlage.html")));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(page.readAll());
    const DefinitionList output =
        DefinitionList::load(QDir(definitions()).filePath(DefinitionList::outputFileName()));
    const DefinitionList add =
        DefinitionList::load(QDir(definitions()).filePath(DefinitionList::addFileName()));
    const ReportLayout layout = reportLayout(output, {}, true, add.count());
    int named = 0;
    for (const QString& heading : layout.headings) {
        if (heading.isEmpty())
            continue;
        ++named;
        EXPECT_TRUE(html.contains(QStringLiteral("<code>%1</code>").arg(heading))) << heading.toStdString();
    }
    EXPECT_EQ(named, output.count() + 15);
}

} // namespace
