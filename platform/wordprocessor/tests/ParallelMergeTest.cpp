// The merge shares the records of a class among threads. The merged document must not depend on
// how many: every part's bytes, their names and their order are those of a merge by one thread,
// and a failing record gives the error the one thread would have met first.
#include "platform/core/Error.h"
#include "platform/wordprocessor/MergeEngine.h"
#include "testsupport/TestSupport.h"

#include "DocxTestSupport.h"

#include <QDir>
#include <QLocale>
#include <gtest/gtest.h>
#include <stdexcept>
#include <testsupport/TestSupport.h>

using namespace platform::word;
using namespace wordtest;

namespace {

// A class of `pupils` with every column of the test report template, the values varied.
MergeTable classOf(int pupils) {
    const char* names[] = {"Meier", "Öztürk", "Nguyễn", "Weiß", "Kowalczyk"};
    const char* marks[] = {"sehr gut", "gut", "befriedigend", "ausreichend"};
    QStringList rows;
    for (int i = 0; i < pupils; ++i)
        rows << QStringLiteral("%1;Kind%2;%3;Grundschule Am Bach;3a;2025 / 2026;4;01.07.2026;03.09.2026;%4;"
                               "10.07.2026;Hamm;Frau Schulz;Anna Roth;W;%5;%6;%7;%8")
                    .arg(QString::fromUtf8(names[i % 5]))
                    .arg(i)
                    .arg(i % 2 ? QStringLiteral("M") : QStringLiteral("W"))
                    .arg(i % 3 ? QStringLiteral("9:00 - 12:45") : QString())
                    .arg(i % 7 ? QStringLiteral("X") : QString())
                    .arg(QString::fromUtf8(marks[i % 4]), QString::fromUtf8(marks[(i + 1) % 4]),
                         QString::fromUtf8(marks[(i + 2) % 4]));
    return table(QStringLiteral(
                     "Name;Vorname;Geschlecht;Schule;Klassenstufe;Schuljahr;Neue_Klasse;Konferenzbeschluss;"
                     "Wiederbeginn;Uhrzeit;Datum;Schulort;Schulleiter;Klassenlehrer;Geschlecht_Klassenlehrer;"
                     "Versetzt;Deutsch;Mathematik;Sachunterricht"),
                 rows);
}

// Every part of a package in the order it is stored, with its inflated bytes.
std::vector<std::pair<QString, QByteArray>> partsOf(const QString& docx) {
    std::vector<std::pair<QString, QByteArray>> parts;
    for (const QString& name : packageEntries(docx))
        parts.emplace_back(name, packageEntry(docx, name));
    return parts;
}

// A complex field whose instruction is `before`, a nested MERGEFIELD of `column`, then `after`.
QString fieldAround(const QString& before, const QString& column, const QString& after) {
    return QStringLiteral(R"(<w:r><w:fldChar w:fldCharType="begin"/></w:r>)"
                          R"(<w:r><w:instrText xml:space="preserve">%1</w:instrText></w:r>)")
               .arg(before.toHtmlEscaped()) +
           complexField(QStringLiteral(" MERGEFIELD %1 ").arg(column)) +
           QStringLiteral(R"(<w:r><w:instrText xml:space="preserve">%1</w:instrText></w:r>)"
                          R"(<w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:t>x</w:t></w:r>)"
                          R"(<w:r><w:fldChar w:fldCharType="end"/></w:r>)")
               .arg(after.toHtmlEscaped());
}

MergeLimits withThreads(int threads) {
    MergeLimits limits;
    limits.threads = threads;
    return limits;
}

class ParallelMerge : public ::testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    QString file(const QString& name) const { return dir.file(name); }
    testsupport::TempDir dir;
};

// The report template has per-record headers and footers, a footnote, bookmarks and a PAGEREF
// that follows the renamed bookmark of each copy: everything the finishing thread numbers.
TEST_F(ParallelMerge, TheDocumentIsTheSameForEveryNumberOfThreads) {
    const QString tpl = file(QStringLiteral("Zeugnis.dotx"));
    zipFolder(testsupport::sourcePath(QStringLiteral("platform/wordprocessor/tests/data/zeugnis-vorlage")),
              tpl);
    const MergeTable data = classOf(150);
    ASSERT_EQ(mergeDocument(tpl, data, file(QStringLiteral("eins.docx")), withThreads(1)).mergedRecords, 150);
    const auto expected = partsOf(file(QStringLiteral("eins.docx")));
    ASSERT_GT(expected.size(), 300u); // a header and a footer per report
    EXPECT_TRUE(allText(file(QStringLiteral("eins.docx"))).contains(QStringLiteral("für Kind149 KOWALCZYK")));
    int progressCalls = 0;
    for (int threads : {2, 3, 5}) {
        const QString out = file(QStringLiteral("mehr-%1.docx").arg(threads));
        int last = 0;
        const MergeResult result =
            mergeDocument(tpl, data, out, withThreads(threads), [&](int done, int total) {
                EXPECT_EQ(total, 150);
                EXPECT_GE(done, last);
                last = done;
                ++progressCalls;
            });
        EXPECT_EQ(result.mergedRecords, 150);
        EXPECT_EQ(last, 150);
        const auto parts = partsOf(out);
        ASSERT_EQ(parts.size(), expected.size()) << threads;
        for (size_t i = 0; i < parts.size(); ++i) {
            EXPECT_EQ(parts[i].first, expected[i].first) << threads;
            EXPECT_TRUE(parts[i].second == expected[i].second)
                << threads << " " << parts[i].first.toStdString();
        }
    }
    EXPECT_GT(progressCalls, 0);
}

// NEXT and SKIPIF decide which records a copy merges as it goes: such a template is merged one
// record after the other, whatever number of threads is asked for.
TEST_F(ParallelMerge, FieldsThatMoveOnOrSkipKeepTheirRecords) {
    const QString tpl = file(QStringLiteral("paare.docx"));
    writeSimpleTemplate(
        tpl,
        para(fieldAround(QStringLiteral(" SKIPIF "), QStringLiteral("Name"), QStringLiteral(" = \"A4\" ")) +
             complexField(QStringLiteral(" MERGEFIELD Name ")) + run(QStringLiteral(" und ")) +
             complexField(QStringLiteral(" NEXT ")) + complexField(QStringLiteral(" MERGEFIELD Name "))));
    QStringList rows;
    for (int i = 0; i < 100; ++i)
        rows << QStringLiteral("%1%2").arg(i % 2 ? QLatin1Char('B') : QLatin1Char('A')).arg(i);
    const MergeTable data = table(QStringLiteral("Name"), rows);
    const MergeResult one = mergeDocument(tpl, data, file(QStringLiteral("eins.docx")), withThreads(1));
    const MergeResult three = mergeDocument(tpl, data, file(QStringLiteral("drei.docx")), withThreads(3));
    EXPECT_EQ(three.mergedRecords, one.mergedRecords);
    const QString text = allText(file(QStringLiteral("drei.docx")));
    EXPECT_EQ(text, allText(file(QStringLiteral("eins.docx"))));
    EXPECT_TRUE(text.startsWith(QStringLiteral("A0 und B1|A2 und B3|B5 und A6|"))) << text.toStdString();
    EXPECT_EQ(partsOf(file(QStringLiteral("drei.docx"))), partsOf(file(QStringLiteral("eins.docx"))));
}

// Records 40, 41 and 70 hold an operator the IF cannot use: every number of threads reports record
// 40's field, as one thread meets it first, and no document is left behind.
TEST_F(ParallelMerge, TheEarliestFailingRecordIsReportedAndNothingIsWritten) {
    const QString tpl = file(QStringLiteral("vergleich.docx"));
    const QString nestedIf = fieldAround(QStringLiteral(" IF 1 "), QStringLiteral("Op"),
                                         QStringLiteral(" 1 \"gleich\" \"anders\" "));
    writeSimpleTemplate(tpl, para(nestedIf));
    QStringList rows;
    for (int i = 0; i < 100; ++i)
        rows << (i == 40 ? QStringLiteral("zuerst")
                         : (i == 41 || i == 70 ? QStringLiteral("danach") : QStringLiteral("=")));
    const MergeTable data = table(QStringLiteral("Op"), rows);
    for (int threads : {1, 2, 3, 4}) {
        for (int attempt = 0; attempt < 20; ++attempt) {
            const QString out = file(QStringLiteral("aus-%1.docx").arg(threads));
            try {
                mergeDocument(tpl, data, out, withThreads(threads));
                ADD_FAILURE() << threads << " threads: the merge did not fail";
            } catch (const platform::Error& e) {
                EXPECT_TRUE(e.message().contains(QStringLiteral("zuerst"))) << e.message().toStdString();
                EXPECT_FALSE(e.message().contains(QStringLiteral("danach"))) << e.message().toStdString();
            }
            EXPECT_FALSE(QFileInfo::exists(out));
        }
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("vergleich.docx")});
}

// A progress report that throws (the caller gives up) ends the merge with its error on every
// number of threads: the helper threads stop and are joined while what they use still exists,
// and no document is left behind.
TEST_F(ParallelMerge, AProgressReportThatThrowsStopsEveryThread) {
    const QString tpl = file(QStringLiteral("abbruch.docx"));
    writeSimpleTemplate(tpl, para(complexField(QStringLiteral(" MERGEFIELD Name "))));
    QStringList rows;
    for (int i = 0; i < 200; ++i)
        rows << QStringLiteral("Kind%1").arg(i);
    const MergeTable data = table(QStringLiteral("Name"), rows);
    for (int threads : {1, 2, 4}) {
        const QString out = file(QStringLiteral("abbruch-%1.docx").arg(threads));
        int calls = 0;
        EXPECT_THROW(mergeDocument(tpl, data, out, withThreads(threads),
                                   [&](int, int) {
                                       if (++calls == 5)
                                           throw std::runtime_error("abgebrochen");
                                   }),
                     std::runtime_error)
            << threads;
        EXPECT_EQ(calls, 5) << threads;
        EXPECT_FALSE(QFileInfo::exists(out)) << threads;
    }
}

} // namespace

namespace {

// The merged package is written into the file that SafeFileWriter holds open and syncs, so the
// document that replaces another keeps that file's permissions (a package renamed over the
// held file would keep the writer's private mode instead, and its bytes would go unsynced).
TEST_F(ParallelMerge, AReplacedDocumentKeepsItsPermissions) {
    TAVIK_SKIP_ON_WINDOWS("Windows files have no POSIX permission bits; the read-only attribute is tested "
                          "with the safe writer");
    const QString tpl = file(QStringLiteral("vorlage.docx"));
    writeSimpleTemplate(tpl, para(complexField(QStringLiteral(" MERGEFIELD Name "))));
    const QString out = file(QStringLiteral("Zeugnisse.docx"));
    {
        QFile old(out);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("alt");
    }
    const QFileDevice::Permissions shared =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    ASSERT_TRUE(QFile::setPermissions(out, shared));
    mergeDocument(tpl, table(QStringLiteral("Name"), {QStringLiteral("Jana")}), out);
    // Owner, group and others (the "user" flags repeat the owner's for the owner).
    EXPECT_EQ(QFileInfo(out).permissions() & 0xF0FF, shared & 0xF0FF);
    EXPECT_EQ(allText(out), QStringLiteral("Jana"));
}

} // namespace
