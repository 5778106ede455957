// Small generated .odt templates that used to crash the merge, take minutes or gigabytes: each
// is merged with the result checked, or refused with the German message, within a bound that
// the merge sets itself.
#include "platform/core/Error.h"
#include "platform/wordprocessor/odt/OdtMerge.h"
#include "platform/wordprocessor/tests/DocxTestSupport.h"
#include "testsupport/TestSupport.h"

#include <QMap>
#include <gtest/gtest.h>

using namespace platform::word;

namespace {

const QByteArray kNamespaces = "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                               "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
                               "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
                               "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
                               "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
                               "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\"";

QByteArray field(const char* column, const QByteArray& inner = "x") {
    return "<text:database-display text:table-name=\"Tabelle1\" text:table-type=\"table\" "
           "text:column-name=\"" +
           QByteArray(column) + "\">" + inner + "</text:database-display>";
}

// `body` inside office:text; `masterPages` inside office:master-styles of styles.xml.
void writeTemplate(const QString& path, const QByteArray& body, const QByteArray& masterPages = {}) {
    QMap<QString, QByteArray> parts;
    parts.insert(QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.text");
    parts.insert(QStringLiteral("content.xml"),
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content " + kNamespaces +
                     " office:version=\"1.3\"><office:automatic-styles/><office:body><office:text>" + body +
                     "</office:text></office:body></office:document-content>");
    parts.insert(QStringLiteral("styles.xml"),
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-styles " + kNamespaces +
                     " office:version=\"1.3\"><office:styles/><office:master-styles>" + masterPages +
                     "</office:master-styles></office:document-styles>");
    wordtest::writePackage(path, parts);
}

MergeTable pupils(int count) {
    QStringList rows;
    for (int i = 0; i < count; ++i)
        rows << QStringLiteral("Name%1;Vorname%1").arg(i + 1);
    return wordtest::table(QStringLiteral("Name;Vorname"), rows);
}

std::string mergeMessage(const QString& templ, const MergeTable& data, const QString& out,
                         const MergeLimits& limits = {}, int* progressCalls = nullptr) {
    try {
        odt::mergeOdtDocument(templ, data, QStringLiteral("Tabelle1"), out, limits, [&](int, int) {
            if (progressCalls)
                ++*progressCalls;
        });
    } catch (const platform::Error& e) {
        return e.message().toStdString();
    }
    return {};
}

class OdtHostile : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    QString templ = dir.file(QStringLiteral("vorlage.odt"));
    QString merged = dir.file(QStringLiteral("ergebnis.odt"));
};

} // namespace

// The outer element is removed first; what lies inside it is never acted on afterwards.
TEST_F(OdtHostile, NestedHiddenParagraphsAndNestedFieldsAreRemovedOnce) {
    const QByteArray hide = "<text:hidden-paragraph text:condition=\"ooow:TRUE\" text:is-hidden=\"true\"/>";
    const QByteArray inner = "<text:p>innen" + hide + "</text:p>";
    const QByteArray body =
        "<text:p>Anfang " + field("Name") +
        "</text:p>"
        // a hidden paragraph in a frame in a hidden paragraph whose own field comes after it
        "<text:p><draw:frame><draw:text-box>" +
        inner + "</draw:text-box></draw:frame>aussen" + hide +
        "</text:p>"
        // a hidden paragraph in a hidden conditional section
        "<text:section text:name=\"S\" text:display=\"condition\" text:condition=\"ooow:TRUE\">" +
        inner +
        "</text:section>"
        // a field in a field: the outer one is replaced, the inner one goes with it
        "<text:p>Feld " +
        field("Vorname", "a" + field("Name") + "b") + " Ende</text:p>";
    writeTemplate(templ, body);
    ASSERT_EQ(mergeMessage(templ, pupils(3), merged), "");
    const QString text = QString::fromUtf8(wordtest::packageEntry(merged, QStringLiteral("content.xml")));
    EXPECT_FALSE(text.contains(QLatin1String("innen")));
    EXPECT_FALSE(text.contains(QLatin1String("aussen")));
    EXPECT_FALSE(text.contains(QLatin1String("database-display")));
    for (int i = 1; i <= 3; ++i) {
        EXPECT_TRUE(text.contains(QStringLiteral("Anfang Name%1").arg(i))) << i;
        EXPECT_TRUE(text.contains(QStringLiteral("Feld Vorname%1 Ende").arg(i))) << i;
    }
}

// pugixml destroys a removed subtree recursively; 200,000 nested spans (a few KB packed) would
// overflow the stack when a record's copy or a hidden paragraph is removed.
TEST_F(OdtHostile, DeeplyNestedSpansAreCopiedAndRemovedWithoutRecursion) {
    constexpr int kDepth = 200000;
    QByteArray spans;
    spans.reserve(kDepth * 30);
    for (int i = 0; i < kDepth; ++i)
        spans += "<text:span>";
    spans += field("Name");
    for (int i = 0; i < kDepth; ++i)
        spans += "</text:span>";
    const QByteArray body = "<text:p>" + spans + "</text:p>" + "<text:p>weg" +
                            "<text:hidden-paragraph text:condition=\"ooow:TRUE\"/>" + spans +
                            "</text:p><text:p>Ende</text:p>";
    writeTemplate(templ, body);
    ASSERT_EQ(mergeMessage(templ, pupils(2), merged), "");
    const QByteArray text = wordtest::packageEntry(merged, QStringLiteral("content.xml"));
    EXPECT_TRUE(text.contains("Name1")) << text.size();
    EXPECT_TRUE(text.contains("Name2"));
    EXPECT_FALSE(text.contains("weg"));
    EXPECT_EQ(text.count("Ende"), 2);
}

// Each record's copy of a page style looks the page styles up by name, not through the list.
TEST_F(OdtHostile, ManyPageStylesWithFieldsAreCopiedPerRecord) {
    constexpr int kPages = 10000;
    QByteArray pages;
    for (int i = 1; i <= kPages; ++i) {
        const QByteArray name = "S" + QByteArray::number(i);
        pages += "<style:master-page style:name=\"" + name + "\" style:next-style-name=\"S" +
                 QByteArray::number(i % kPages + 1) + "\"><style:header><text:p>" + field("Name") +
                 "</text:p></style:header></style:master-page>";
    }
    writeTemplate(templ, "<text:p>Text " + field("Vorname") + "</text:p>", pages);
    ASSERT_EQ(mergeMessage(templ, pupils(2), merged), "");
    const QByteArray styles = wordtest::packageEntry(merged, QStringLiteral("styles.xml"));
    EXPECT_EQ(styles.count("<style:master-page "), 3 * kPages);
    EXPECT_TRUE(styles.contains("style:name=\"S77_2\" style:next-style-name=\"S78_2\""));
    EXPECT_TRUE(styles.contains("<text:p>Name2</text:p>"));
    EXPECT_FALSE(styles.contains("database-display"));
}

// What every record copies is counted before the first copy: a header of a million elements
// (its copies once stayed in memory until the end) and white space between the tags (which
// the merge keeps) are refused before anything is merged.
TEST_F(OdtHostile, LargeHeadersAndWhiteSpaceAreRefusedBeforeTheFirstCopy) {
    const QByteArray header = "<style:master-page style:name=\"Standard\"><style:header><text:p>" +
                              field("Name") + QByteArray("<text:s/>").repeated(1'000'000) +
                              "</text:p></style:header></style:master-page>";
    writeTemplate(templ, "<text:p>Text</text:p>", header);
    int progressCalls = 0;
    std::string message = mergeMessage(templ, pupils(200), merged, {}, &progressCalls);
    EXPECT_NE(message.find("Das Seriendruck-Ergebnis würde größer als 1 GB"), std::string::npos) << message;
    EXPECT_EQ(progressCalls, 0);
    // A few records fit, streamed into styles.xml one copy at a time.
    ASSERT_EQ(mergeMessage(templ, pupils(3), merged), "");
    EXPECT_EQ(wordtest::packageEntry(merged, QStringLiteral("styles.xml")).count("<text:s/>"), 4'000'000);

    const QByteArray blanks(20 * 1024 * 1024, ' ');
    writeTemplate(templ, "<text:p>Text " + field("Name") + blanks + "<text:span>Ende</text:span></text:p>");
    MergeLimits limits;
    limits.maxOutputBytes = 64 * 1024 * 1024;
    progressCalls = 0;
    message = mergeMessage(templ, pupils(4), merged, limits, &progressCalls);
    EXPECT_NE(message.find("größer als 64 MB"), std::string::npos) << message;
    EXPECT_EQ(progressCalls, 0);
    ASSERT_EQ(mergeMessage(templ, pupils(2), merged, limits), "");
    const qint64 written = wordtest::packageEntry(merged, QStringLiteral("content.xml")).size();
    EXPECT_GT(written, 2 * blanks.size());
    EXPECT_LT(written, 2 * blanks.size() + 4096);
}
