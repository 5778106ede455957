#include "help-viewer/core/HelpIndex.h"
#include "help-viewer/core/HelpLayout.h"
#include "help-viewer/tests/HelpFixture.h"

#include <gtest/gtest.h>

using namespace lxhilfe;

namespace {

struct TopicCase {
    int topic;
    const char* expected;
};

TEST(HelpIndex, TopicLookupFollowsTheIndexRules) {
    const QStringList lines = readIndexLines(fixtureFile(QStringLiteral("hilfe.idx")));
    ASSERT_FALSE(lines.isEmpty());
    const TopicCase cases[] = {
        {1, "start.html"},
        {2, "seite2.html"},          // the first of two lines for 2 counts
        {3, "seite3.html"},          // "03=" does not match 3
        {12, "unter\\seite12.html"}, // used unchanged up to the end of the line
        {13, "unter/seite12.html"},
        {7, "fehlt.html"},
        {8, ""},  // an empty entry
        {9, ""},  // "ohne Gleichheitszeichen 9" has no "="
        {4, ""},  // only "-4=" exists
        {99, ""}, // no line at all
    };
    for (const auto& c : cases)
        EXPECT_EQ(topicValue(lines, c.topic), QString::fromUtf8(c.expected)) << "topic " << c.topic;
}

TEST(HelpIndex, ValueKeepsEverythingAfterTheFirstEqualsSign) {
    const QStringList lines{QStringLiteral("5=seite=mit gleich.html "), QStringLiteral("6 =x.html")};
    EXPECT_EQ(topicValue(lines, 5), QStringLiteral("seite=mit gleich.html "));
    EXPECT_EQ(topicValue(lines, 6), QString()); // "6 " is not "6"
}

struct EncodingCase {
    const char* name;
    QByteArray bytes;
    QStringList lines;
};

TEST(HelpIndex, ReadsEncodingsAndLineBreaks) {
    const QString umlaut = QStringLiteral("5=Übersicht.html");
    QByteArray utf16le("\xFF\xFE", 2);
    QByteArray utf16be("\xFE\xFF", 2);
    for (QChar c : umlaut + QStringLiteral("\r\n1=a.html")) {
        utf16le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        utf16be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    }
    const EncodingCase cases[] = {
        {"utf-8 with BOM",
         QByteArray("\xEF\xBB\xBF") + umlaut.toUtf8() + "\n1=a.html\n",
         {umlaut, "1=a.html"}},
        {"utf-16 LE", utf16le, {umlaut, "1=a.html"}},
        {"utf-16 BE", utf16be, {umlaut, "1=a.html"}},
        {"ansi",
         QByteArray("5=\xDC"
                    "bersicht.html\r1=a.html"),
         {umlaut, "1=a.html"}},
        {"mixed breaks and empty line", QByteArray("1=a\r\n\n2=b\r3=c"), {"1=a", "", "2=b", "3=c"}},
        {"empty file", QByteArray(), {}},
    };
    testsupport::TempDir dir;
    for (const auto& c : cases) {
        const QString path = dir.file(QStringLiteral("index.txt"));
        writeBytes(path, c.bytes);
        EXPECT_EQ(readIndexLines(path), c.lines) << c.name;
    }
}

TEST(HelpIndex, NonTextFilesGiveNoLines) {
    testsupport::TempDir dir;
    // Valid lines, but more than the bound allows: the file is not read at all.
    QByteArray huge;
    while (huge.size() <= kMaxIndexFileBytes)
        huge += "1=start.html\r\n";
    writeBytes(dir.file(QStringLiteral("huge.idx")), huge);
    QByteArray exact(kMaxIndexFileBytes - 14, 'x');
    exact.prepend("1=start.html\r\n");

    writeBytes(dir.file(QStringLiteral("exact.idx")), exact);
    QDir(dir.path()).mkdir(QStringLiteral("ordner.idx"));

    EXPECT_TRUE(readIndexLines(dir.file(QStringLiteral("huge.idx"))).isEmpty());
    EXPECT_TRUE(readIndexLines(fixtureFile(QStringLiteral("binaer.idx"))).isEmpty());
    EXPECT_TRUE(readIndexLines(dir.file(QStringLiteral("ordner.idx"))).isEmpty());
    EXPECT_TRUE(readIndexLines(dir.file(QStringLiteral("fehlt.idx"))).isEmpty());
    EXPECT_TRUE(readIndexLines(QStringLiteral("/dev/zero")).isEmpty());
    // A file of exactly the bound is still an index.
    EXPECT_EQ(topicValue(readIndexLines(dir.file(QStringLiteral("exact.idx"))), 1),
              QStringLiteral("start.html"));
}

TEST(HelpIndex, PathParts) {
    struct Case {
        const char* path;
        const char* name;
        const char* folder;
    };
    const Case cases[] = {
        {"/a/b/c.html", "c.html", "/a/b/"},
        {"C:\\Hilfe\\sub\\c.html", "c.html", "C:\\Hilfe\\sub\\"},
        {"c.html", "c.html", ""},
        {"ordner/", "", "ordner/"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fileNamePart(QString::fromUtf8(c.path)), QString::fromUtf8(c.name)) << c.path;
        EXPECT_EQ(folderPart(QString::fromUtf8(c.path)), QString::fromUtf8(c.folder)) << c.path;
    }
    // The folder comes back in the system's separators, so a page joined to it is one path in
    // one style.
    EXPECT_EQ(withTrailingSeparator(QStringLiteral("/hilfe")), nativePath(QStringLiteral("/hilfe/")));
    EXPECT_EQ(withTrailingSeparator(QStringLiteral("/hilfe/")), nativePath(QStringLiteral("/hilfe/")));
    EXPECT_EQ(withTrailingSeparator(QString()), nativePath(QStringLiteral("/")));
#ifdef Q_OS_WIN
    EXPECT_EQ(withTrailingSeparator(QStringLiteral("C:/Users/Jürgen/Hilfe")),
              QStringLiteral("C:\\Users\\Jürgen\\Hilfe\\"));
    EXPECT_EQ(withTrailingSeparator(QStringLiteral("C:\\Hilfe\\")), QStringLiteral("C:\\Hilfe\\"));
#endif
}

TEST(HelpIndex, TopicPageResolvesAgainstTheIndexFolder) {
    const QStringList lines{QStringLiteral("12=unter\\seite12.html"), QStringLiteral("1=start.html")};
    EXPECT_EQ(topicPagePath(QStringLiteral("/h/hilfe.idx"), lines, 12),
              nativePath(QStringLiteral("/h/unter/seite12.html")));
    EXPECT_EQ(topicPagePath(QStringLiteral("/h/hilfe.idx"), lines, 1),
              nativePath(QStringLiteral("/h/start.html")));
    EXPECT_EQ(topicPagePath(QStringLiteral("/h/hilfe.idx"), lines, 0), QString());
    EXPECT_EQ(topicPagePath(QStringLiteral("/h/hilfe.idx"), lines, -1), QString());
    EXPECT_EQ(topicPagePath(QStringLiteral("/h/hilfe.idx"), {}, 1), QString());
}

TEST(HelpLayout, StoredPlacementIsClampedToTheScreen) {
    struct Case {
        const char* name;
        WindowPlacement stored;
        WindowPlacement expected;
    };
    const QSize design(777, 215);
    const QSize screen(1920, 1080);
    const Case cases[] = {
        {"fits", {{100, 200}, {800, 300}}, {{100, 200}, {800, 300}}},
        {"too wide", {{0, 0}, {5000, 300}}, {{0, 0}, {1920, 300}}},
        {"too high", {{0, 0}, {800, 3000}}, {{0, 0}, {800, 1080}}},
        {"beyond right edge", {{1921, 50}, {800, 300}}, {{10, 50}, {800, 300}}},
        {"beyond bottom edge", {{50, 1081}, {800, 300}}, {{50, 10}, {800, 300}}},
        {"on the edges stays", {{1920, 1080}, {800, 300}}, {{1920, 1080}, {800, 300}}},
        {"left monitor stays", {{-1500, -200}, {800, 300}}, {{-1500, -200}, {800, 300}}},
        {"damaged size", {{5, 5}, {0, -4}}, {{5, 5}, {777, 215}}},
    };
    for (const auto& c : cases) {
        const WindowPlacement p = clampToScreen(c.stored, design, screen);
        EXPECT_EQ(p.position, c.expected.position) << c.name;
        EXPECT_EQ(p.size, c.expected.size) << c.name;
    }
}

TEST(HelpLayout, ButtonsAreCentredWithGapsOfTwenty) {
    const std::array<int, 4> widths{49, 49, 49, 49};
    // S = 196 + 60 = 256: 777 / 2 - 128 = 260.
    EXPECT_EQ(buttonLefts(777, widths), (std::array<int, 4>{260, 329, 398, 467}));
    EXPECT_EQ(buttonLefts(778, widths), (std::array<int, 4>{261, 330, 399, 468}));
    // Uneven widths: S = 10+20+30+41+60 = 161, 161 / 2 = 80.
    EXPECT_EQ(buttonLefts(200, {10, 20, 30, 41}), (std::array<int, 4>{20, 50, 90, 140}));
    // A window narrower than the row starts it left of the window.
    EXPECT_EQ(buttonLefts(100, widths), (std::array<int, 4>{-78, -9, 60, 129}));
}

} // namespace
