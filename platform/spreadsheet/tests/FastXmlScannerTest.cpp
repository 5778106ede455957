#include "platform/spreadsheet/FastXmlScanner.h"

#include <QStringList>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using platform::sheet::FastXmlError;
using platform::sheet::FastXmlScanner;

namespace {

// Records the events as one line of text: "<c r=A1>", "'text'", "</c>".
struct Recorder final : FastXmlScanner::Handler {
    QStringList events;
    void startElement(std::string_view name, const FastXmlScanner::Attributes& attributes) override {
        QString e = QStringLiteral("<") + QString::fromUtf8(name.data(), qsizetype(name.size()));
        for (const auto& a : attributes) {
            // The scanner hands over attribute values undecoded, so entities are resolved here:
            // a="x&gt;y" is recorded as a=x>y.
            QString value;
            FastXmlScanner::appendDecoded(value, a.raw);
            e += u' ' + QString::fromUtf8(a.name.data(), qsizetype(a.name.size())) + u'=' + value;
        }
        events << e + u'>';
    }
    void endElement(std::string_view name) override {
        events << QStringLiteral("</") + QString::fromUtf8(name.data(), qsizetype(name.size())) + u'>';
    }
    void text(std::string_view raw) override {
        QString t;
        FastXmlScanner::appendDecoded(t, raw);
        events << u'\'' + t + u'\'';
    }
    // Entities have no meaning inside CDATA, hence appendUtf8 instead of appendDecoded. The
    // brackets keep these events apart from quoted text.
    void cdata(std::string_view plain) override {
        QString t;
        FastXmlScanner::appendUtf8(t, plain);
        events << u'[' + t + u']';
    }
};

// Feeds the document in pieces of `chunk` bytes, so that every token is also split.
QStringList scan(const std::string& xml, size_t chunk) {
    Recorder recorder;
    FastXmlScanner scanner(recorder);
    // The last piece may be shorter. An empty document is never fed, so finish() alone has to
    // refuse it. `chunk` must be above zero or the loop would not advance.
    for (size_t at = 0; at < xml.size(); at += chunk)
        scanner.feed(xml.data() + at, std::min(chunk, xml.size() - at));
    scanner.finish();
    return recorder.events;
}

} // namespace

TEST(FastXmlScanner, ReportsElementsTextAndEntitiesWhateverTheChunks) {
    const std::string xml =
        "<?xml version=\"1.0\"?>\n<!-- c --><x:ws xmlns:x=\"u\"><row r='1'><c r=\"A1\" t=\"s\"/>"
        "<t>M\xC3\xBCller &amp; S&#246;hne &#x1F600; &lt;&gt;&quot;&apos;</t><t><![CDATA[<roh>]]></t>"
        "<c a=\"x&gt;y\" b=\"1 &amp; 2\"/></row></x:ws>\n";
    // Prefixes are dropped from names: x:ws arrives as ws and xmlns:x="u" as x=u. The declaration,
    // the comment and the line breaks outside the root give no event, and a self-closing element
    // gives a start and an end.
    const QStringList expected = {QStringLiteral("<ws x=u>"),
                                  QStringLiteral("<row r=1>"),
                                  QStringLiteral("<c r=A1 t=s>"),
                                  QStringLiteral("</c>"),
                                  QStringLiteral("<t>"),
                                  QString::fromUtf8("'Müller & Söhne 😀 <>\"''"),
                                  QStringLiteral("</t>"),
                                  QStringLiteral("<t>"),
                                  QStringLiteral("[<roh>]"),
                                  QStringLiteral("</t>"),
                                  QStringLiteral("<c a=x>y b=1 & 2>"),
                                  QStringLiteral("</c>"),
                                  QStringLiteral("</row>"),
                                  QStringLiteral("</ws>")};
    // Chunks of one byte cut through the two-byte ü, the entities and the CDATA delimiters; the
    // last size feeds the document in one piece as the reference case.
    for (size_t chunk : {size_t(1), size_t(3), size_t(7), xml.size()})
        EXPECT_EQ(scan(xml, chunk).join(u'|').toStdString(), expected.join(u'|').toStdString()) << chunk;
}

TEST(FastXmlScanner, RefusesMalformedDocuments) {
    const char* cases[] = {
        "<a><b></a></b>",                             // crossed tags
        "<a><b>",                                     // unclosed
        "<a>text",                                    // truncated text
        "<a x=\"1></a>",                              // unterminated attribute
        "<a x=1></a>",                                // unquoted attribute
        "<a x></a>",                                  // attribute without value
        "<a>&bogus;</a>",                             // unknown entity
        "<a>&amp</a>",                                // entity without ';'
        "<a>&#xZZ;</a>",                              // bad character reference
        "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>", // no document types
        "<a></a><b></b>",                             // two roots
        "text<a></a>",                                // text outside the root
        "",                                           // nothing at all
        "<a/ >",                                      // '/' inside a start tag
        "<a <b>></a>",                                // '<' inside a tag
        "<![CDATA[x]]><a></a>",                       // CDATA outside the root
        "<a></></a>",                                 // end tag without a name
        "<a></a x=\"1\">",                            // end tag with an attribute
        "<a>< b/></a>",                               // element without a name
        "<a/><b/>",                                   // a second root after a self-closing one
        "<a x=\"1\"y></a>",                           // attribute without a value after another
    };
    for (const char* xml : cases)
        for (size_t chunk : {size_t(1), size_t(4), std::strlen(xml) + 1})
            EXPECT_THROW(scan(xml, chunk), FastXmlError) << xml << " in chunks of " << chunk;
}

// Whole tags are read in one pass, tags cut by a chunk the general way: both give the same
// elements and attributes for every way of writing a tag.
TEST(FastXmlScanner, TagsReadWholeOrInPiecesGiveTheSameEvents) {
    const char* documents[] = {
        "<a><c r=\"A1\" t=\"s\"><v>1</v></c></a>",
        "<a><c r='A1't=\"s\"/><c  r = \"B1\"  /><c\tr\n=\r'C1'\t></c></a>",
        "<x:a xmlns:x=\"u\"><x:c x:r=\"A&amp;1\" t=\"a>b\" u='\"' v=\"'<\"/></x:a>",
        "<a><b/><b /><b\n/><b></b ><b\n></b\t\n></a>",
        "<a><t xml:space=\"preserve\"> M\xC3\xBCller </t></a>",
    };
    for (const char* xml : documents) {
        const QStringList whole = scan(xml, std::strlen(xml));
        EXPECT_FALSE(whole.isEmpty());
        for (size_t chunk : {size_t(1), size_t(2), size_t(3), size_t(7)})
            EXPECT_EQ(scan(xml, chunk), whole) << xml << " in chunks of " << chunk;
    }
    EXPECT_EQ(scan("<a><c r='A1't=\"s\"/></a>", 100).join(u'|'),
              QStringLiteral("<a>|<c r=A1 t=s>|</c>|</a>"));
}

// Well-formed UTF-8 is decoded in one pass of its own; every byte sequence must give what
// QString::fromUtf8 gives (malformed, overlong and surrogate sequences, noncharacters, a
// byte-order mark, line ends), into a QString and into a std::u16string alike.
TEST(FastXmlScanner, Utf8IsDecodedAsQtDecodesIt) {
    std::vector<std::string> cases = {
        "plain ASCII",
        "M\xC3\xBCller Stra\xC3\x9F"
        "e \xE2\x82\xAC \xF0\x9F\x98\x80",
        "\xC3",                      // cut two-byte sequence
        "\xE2\x82",                  // cut three-byte sequence
        "\xC0\xAF \xE0\x80\xAF",     // overlong
        "\xED\xA0\x80",              // a surrogate
        "\xF4\x90\x80\x80",          // beyond U+10FFFF
        "\xEF\xBF\xBE \xEF\xB7\x90", // noncharacters U+FFFE, U+FDD0
        "\xEF\xBB\xBFmit BOM",       // byte-order mark
        "\x80\xBF lose Folgebytes",
        "\xF8\x88\x80\x80\x80", // five-byte form
        "a\r\nb\rc",
        "\xC3\xA4\r\n\xC3\xB6",
    };
    // And random byte strings, most of them malformed somewhere.
    unsigned state = 12345;
    for (int i = 0; i < 2000; ++i) {
        std::string bytes;
        const int length = int(state % 12);
        for (int k = 0; k < length; ++k) {
            state = state * 1103515245 + 12345;
            const unsigned pick = (state >> 16) % 8;
            bytes += pick < 3 ? char('a' + pick) : char(0x80 | ((state >> 8) & 0x7F));
        }
        state = state * 1103515245 + 12345;
        cases.push_back(bytes);
    }
    for (const std::string& bytes : cases) {
        QString expected = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
        expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
        QString viaQString = QStringLiteral("vor ");
        FastXmlScanner::appendUtf8(viaQString, bytes);
        std::u16string viaStd = u"vor ";
        FastXmlScanner::appendUtf8(viaStd, bytes);
        EXPECT_EQ(viaQString, QStringLiteral("vor ") + expected) << testing::PrintToString(bytes);
        EXPECT_EQ(QStringView(viaStd), viaQString) << testing::PrintToString(bytes);
    }
}

TEST(FastXmlScanner, SkipsAByteOrderMarkAndNormalisesLineEnds) {
    const std::string xml = "\xEF\xBB\xBF<?xml version=\"1.0\"?><a>x\r\ny\rz&#13;w<![CDATA[1\r\n2]]></a>";
    // CR LF and a lone CR become LF, in CDATA as well, but the CR written as &#13; survives
    // because it is a character reference and no line end.
    const QStringList expected = {QStringLiteral("<a>"), QStringLiteral("'x\ny\nz\rw'"),
                                  QStringLiteral("[1\n2]"), QStringLiteral("</a>")};
    // One-byte chunks split the byte order mark and part CR from LF, so the scanner has to carry
    // both over to the next call.
    for (size_t chunk : {size_t(1), size_t(2), size_t(5), xml.size()})
        EXPECT_EQ(scan(xml, chunk).join(u'|').toStdString(), expected.join(u'|').toStdString()) << chunk;
}

// A long text arrives in pieces that split no character, entity or CR LF; joined they are the
// text, whatever the chunks.
TEST(FastXmlScanner, LongTextArrivesInWholePieces) {
    // The unit is 20 bytes long and holds what must not be split: a two-byte and a four-byte
    // character, an entity and a CR LF.
    std::string unit = "M\xC3\xBCller &amp; \xF0\x9F\x98\x80\r\n";
    std::string body;
    while (body.size() < 3 * FastXmlScanner::kTextPieceBytes)
        body += unit;
    const std::string xml = "<a>" + body + "</a>";
    QString expected;
    FastXmlScanner::appendDecoded(expected, body);
    // Makes sure the reference itself has its line ends normalised; otherwise the comparison below
    // could agree on the wrong text.
    EXPECT_FALSE(expected.contains(u'\r'));
    // With "<a>" in front, cuts at multiples of 1000 fall at byte 17 of the unit, inside the
    // emoji. The other two sizes are no multiple of 20, so their cuts move through the unit.
    for (size_t chunk : {size_t(1000), size_t(4097), size_t(65536)}) {
        const QStringList events = scan(xml, chunk);
        ASSERT_GE(events.size(), 4) << chunk; // more than one piece
        QString joined;
        // Leaves out the first and last event, the tags, and strips the quotes Recorder puts
        // around each piece. Each piece was decoded by itself, so a split entity would show up as
        // an error or a difference.
        for (const QString& e : events.mid(1, events.size() - 2))
            joined += e.mid(1, e.size() - 2);
        EXPECT_EQ(joined, expected) << chunk;
    }
}

TEST(FastXmlScanner, RefusesEndlessMarkupAndDeepNesting) {
    // One byte over the limit before any delimiters are added.
    const std::string filler(FastXmlScanner::kMaxMarkupBytes + 1, 'a');
    const std::string cases[] = {
        "<a x=\"" + filler + "\"/>",
        "<!--" + filler + "-->",
        "<?p " + filler + "?>",
        "<a><![CDATA[" + filler + "]]></a>",
    };
    for (const std::string& xml : cases) {
        try {
            scan(xml, 256 * 1024);
            // Reached only if nothing was thrown. The first eight characters name the case without
            // printing megabytes.
            ADD_FAILURE() << xml.substr(0, 8);
        } catch (const FastXmlError& e) {
            // The wording tells the size limit from other syntax errors. The figure is fixed text
            // here, so it has to follow a change of kMaxMarkupBytes.
            EXPECT_NE(std::string(e.what()).find("longer than 8 MB"), std::string::npos) << e.what();
        }
    }
    std::string deep;
    // The `<=` opens one element more than kMaxDepth.
    for (size_t i = 0; i <= FastXmlScanner::kMaxDepth; ++i)
        deep += "<d>";
    EXPECT_THROW(scan(deep, 4096), FastXmlError);
    // Just below both limits is fine.
    const std::string fits = "<a x=\"" + std::string(FastXmlScanner::kMaxMarkupBytes - 16, 'a') + "\"/>";
    EXPECT_EQ(scan(fits, 256 * 1024).size(), 2);
}

// Markup and text that span thousands of chunks are scanned once: fed in 64-byte chunks, a
// scanner that started again at every chunk would need hours for these few megabytes.
TEST(FastXmlScanner, UnfinishedItemsAreNotScannedAgainForEveryChunk) {
    // In 64-byte chunks each of the four long items spans 65536 calls of feed().
    const std::string value(4 * 1024 * 1024, 'v');
    const std::string xml =
        "<a><b x=\"" + value + "\" y='1'/><!--" + value + "--><?p " + value + "?><t>" + value + "</t></a>";
    const QStringList events = scan(xml, 64);
    ASSERT_GE(events.size(), 6);
    EXPECT_EQ(events[0], "<a>");
    EXPECT_EQ(events[1].size(), qsizetype(value.size()) + 10); // "<b x=" value " y=1>"
    EXPECT_TRUE(events[1].endsWith(QStringLiteral(" y=1>")));
    qsizetype text = 0;
    // The four events before the text are <a>, <b>, </b> and <t>, the two after it </t> and </a>;
    // what lies between is text, less two quotes per piece.
    for (const QString& e : events.mid(4, events.size() - 6))
        text += e.size() - 2;
    EXPECT_EQ(text, qsizetype(value.size()));
    EXPECT_EQ(events.back(), "</a>");
}
