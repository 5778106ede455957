#include "platform/codepage/Codepage.h"

#include <QThread>
#include <gtest/gtest.h>
#include <ostream>

using namespace platform::codepage;

namespace {

struct EncodeCase {
    const char* name;
    QString text;
    QByteArray ansi;
    int ansiReplaced;
    QByteArray oem;
    int oemReplaced;
};

// Test names show the case's name, not the bytes of the struct.
void PrintTo(const EncodeCase& c, std::ostream* os) {
    *os << c.name;
}

class Encode : public ::testing::TestWithParam<EncodeCase> {};

} // namespace

TEST_P(Encode, GivesBytesAndReplacementCount) {
    const EncodeCase& c = GetParam();
    int replaced = -1;
    EXPECT_EQ(toAnsi(c.text, &replaced), c.ansi);
    EXPECT_EQ(replaced, c.ansiReplaced);
    replaced = -1;
    EXPECT_EQ(toOem(c.text, &replaced), c.oem);
    EXPECT_EQ(replaced, c.oemReplaced);
}

INSTANTIATE_TEST_SUITE_P(
    Codepage, Encode,
    ::testing::Values(EncodeCase{"empty", QString(), QByteArray(), 0, QByteArray(), 0},
                      EncodeCase{"ascii", QStringLiteral("Name;Vorname\r\n"), "Name;Vorname\r\n", 0,
                                 "Name;Vorname\r\n", 0},
                      EncodeCase{"umlauts", QStringLiteral("äöüßÄÖÜ"), "\xE4\xF6\xFC\xDF\xC4\xD6\xDC", 0,
                                 "\x84\x94\x81\xE1\x8E\x99\x9A", 0},
                      // The euro sign exists in Windows-1252 but not in code page 850.
                      EncodeCase{"euro", QStringLiteral("5 €"), "5 \x80", 0, "5 ?", 1},
                      EncodeCase{"polish and turkish", QStringLiteral("Łukasz Şükrü"), "?ukasz ?\xFCkr\xFC",
                                 2, "?ukasz ?\x81kr\x81", 2},
                      // A character outside the BMP is one character, however many UTF-16 units it takes.
                      EncodeCase{"astral", QString::fromUcs4(U"a\U0001F600b", 3), "a?b", 1, "a?b", 1},
                      EncodeCase{"lone surrogate", QString(QChar(0xD800)) + 'x', "?x", 1, "?x", 1},
                      EncodeCase{"embedded nul", QString(QChar(0)) + QStringLiteral("ä"),
                                 QByteArray("\0\xE4", 2), 0, QByteArray("\0\x84", 2), 0}),
    [](const ::testing::TestParamInfo<EncodeCase>& param) {
        std::string n = param.param.name;
        for (char& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });

TEST(Codepage, ReplacedCountIsOptional) {
    EXPECT_EQ(toAnsi(QStringLiteral("Ł")), "?");
    EXPECT_EQ(toOem(QStringLiteral("Ł")), "?");
}

TEST(Codepage, DecodesKnownBytes) {
    EXPECT_EQ(fromAnsi("\xE4\xF6\xFC\xDF\x80"), QStringLiteral("äöüß€"));
    EXPECT_EQ(fromOem("\x84\x94\x81\xE1\x8E\x99\x9A"), QStringLiteral("äöüßÄÖÜ"));
    // Box-drawing characters of the DOS code page.
    EXPECT_EQ(fromOem("\xC9\xCD\xBB"), QStringLiteral("╔═╗"));
}

TEST(Codepage, UndefinedAnsiBytesDecodeToTheirC1ControlAndBack) {
    const QByteArray undefined("\x81\x8D\x8F\x90\x9D");
    const QString decoded = fromAnsi(undefined);
    ASSERT_EQ(decoded.size(), 5);
    EXPECT_EQ(decoded.at(0).unicode(), 0x81);
    EXPECT_EQ(decoded.at(1).unicode(), 0x8D);
    EXPECT_EQ(decoded.at(2).unicode(), 0x8F);
    EXPECT_EQ(decoded.at(3).unicode(), 0x90);
    EXPECT_EQ(decoded.at(4).unicode(), 0x9D);
    int replaced = -1;
    EXPECT_EQ(toAnsi(decoded, &replaced), undefined);
    EXPECT_EQ(replaced, 0);
    // Other C1 controls have no place in Windows-1252 (their bytes hold printable characters).
    EXPECT_EQ(toAnsi(QString(QChar(0x80)), &replaced), "?");
    EXPECT_EQ(replaced, 1);
}

TEST(Codepage, EveryByteSurvivesARoundTrip) {
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    int replaced = -1;
    EXPECT_EQ(toAnsi(fromAnsi(all), &replaced), all);
    EXPECT_EQ(replaced, 0);
    EXPECT_EQ(toOem(fromOem(all), &replaced), all);
    EXPECT_EQ(replaced, 0);
}

TEST(Codepage, TextRoundTripsThroughBothCodePages) {
    const QString text = QStringLiteral("Größe: 12,5 € – „Zeugnis“ für Jürgen");
    EXPECT_EQ(fromAnsi(toAnsi(text)), text);
    const QString dosText = QStringLiteral("Größe: 12,5 - Zeugnis für Jürgen");
    EXPECT_EQ(fromOem(toOem(dosText)), dosText);
}

TEST(Codepage, WorksFromSeveralThreads) {
    QList<QThread*> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t) {
        threads.append(QThread::create([&failures] {
            for (int i = 0; i < 2000; ++i) {
                if (toOem(QStringLiteral("Müller")) != "M\x81ller" || fromAnsi("M\xFCller") != "Müller")
                    ++failures;
            }
        }));
        threads.last()->start();
    }
    for (QThread* t : threads) {
        t->wait();
        delete t;
    }
    EXPECT_EQ(failures.load(), 0);
}

TEST(Codepage, RecognisesUtf8) {
    struct Case {
        QByteArray bytes;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"plain ascii", true},
        {"\xC3\xA4\xE2\x82\xAC", true}, // ä €
        {"\xF0\x9F\x98\x80", true},     // U+1F600
        {"M\xFCller", false},           // Windows-1252 ü
        {"\xC3", false},                // cut-off sequence
        {"\xC0\xAF", false},            // overlong '/'
        {"\xE0\x80\xAF", false},        // overlong, three bytes
        {"\xED\xA0\x80", false},        // surrogate
        {"\xF4\x90\x80\x80", false},    // above U+10FFFF
        {"\x80", false},                // stray continuation byte
        {"\xEF\xBB\xBF"
         "Name=Name",
         true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isValidUtf8(c.bytes), c.valid) << c.bytes.toHex().constData();
}

TEST(Codepage, RecognisesUtf8Bom) {
    EXPECT_TRUE(hasUtf8Bom("\xEF\xBB\xBFName"));
    EXPECT_TRUE(hasUtf8Bom("\xEF\xBB\xBF"));
    EXPECT_FALSE(hasUtf8Bom("\xEF\xBB"));
    EXPECT_FALSE(hasUtf8Bom("Name\xEF\xBB\xBF"));
    EXPECT_FALSE(hasUtf8Bom(""));
}

TEST(CodepageDecodeText, ByteOrderMarkThenUtf8ThenAnsi) {
    const struct {
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"\xEF\xBB\xBFgr\xC3\xBCn", QStringLiteral("grün")},        // UTF-8 with mark
        {QByteArray("\xFF\xFEg\0\xFC\0", 6), QStringLiteral("gü")}, // UTF-16 LE
        {QByteArray("\xFE\xFF\0g\0\xFC", 6), QStringLiteral("gü")}, // UTF-16 BE
        {"gr\xC3\xBCn", QStringLiteral("grün")},                    // UTF-8 without mark
        {"gr\xFCn \x80", QStringLiteral("grün €")},                 // ANSI
        {"", QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::codepage::decodeText(c.bytes), c.text) << c.bytes.toHex().toStdString();
}
