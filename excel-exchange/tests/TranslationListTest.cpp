/*
 * Checks how a translation list of "field=heading" lines is decoded, split and looked up. The
 * tests either parse a string directly or write bytes to a file and load it, since the encoding
 * matters only on the way from a file. A failed lookup shows up as the field's own name coming
 * back, so the expected headings mostly differ from their fields.
 */
#include "excel-exchange/core/TranslationList.h"

#include "platform/core/Error.h"
#include "testsupport/TestSupport.h"

#include "excel-exchange/tests/Printers.h"
#include <QFile>

#include <gtest/gtest.h>

using tavikexcelimex::TranslationList;

namespace {

TEST(ExcelTranslationList, DecodesByByteOrderMarkAndFallsBackToWindows1252) {
    const QString text = QStringLiteral("Strasse=Straße");
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    QByteArray le("\xFF\xFE", 2), be("\xFE\xFF", 2);
    // Writes each UTF-16 unit by hand in both byte orders: ß is U+00DF, so it becomes DF 00 in the
    // first array and 00 DF in the second.
    for (QChar c : text) {
        le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    }
    // The last literal is split because a hex escape takes in every hex digit that follows, and
    // the "e" would become part of it. A single DF byte before an "e" is not valid UTF-8, which is
    // what leads to the Windows-1252 fallback.
    const Case cases[] = {
        {"utf-8 with bom", QByteArray("\xEF\xBB\xBF") + text.toUtf8()},
        {"utf-16 le", le},
        {"utf-16 be", be},
        {"utf-8 without bom", text.toUtf8()},
        {"windows-1252", QByteArray("Strasse=Stra\xDF"
                                    "e")},
    };
    testsupport::TempDir dir;
    for (const Case& c : cases) {
        const QString path = dir.file(QStringLiteral("Exporttranslation.txt"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
        // Closing flushes the bytes to disk before load opens the same path.
        f.close();
        // A byte order mark left in the text would stick to the first key. The lookup would then
        // miss and return "Strasse".
        EXPECT_EQ(TranslationList::load(path).translation(QStringLiteral("Strasse")),
                  QStringLiteral("Straße"))
            << c.what;
    }
}

TEST(ExcelTranslationList, LooksUpTheFirstLineIgnoringCaseAndSplitsAtTheFirstEquals) {
    // The lines end in CR LF, LF and a lone CR in turn, so all three must be accepted within one
    // text.
    const TranslationList list = TranslationList::fromText(
        QStringLiteral("Name=Nachname\r\nname=Zweite\nPLZ= Postleitzahl \rFormel=a=b\nOhneGleich\nLeer=\n"));
    struct Case {
        const char* field;
        QString heading;
    };
    const Case cases[] = {
        {"Name", "Nachname"},         // first line wins
        {"NAME", "Nachname"},         // case is ignored
        {"PLZ", " Postleitzahl "},    // nothing is trimmed
        {"Formel", "a=b"},            // split at the first "="
        {"OhneGleich", "OhneGleich"}, // a line without "=" names nothing
        {"Leer", ""},                 // an empty value gives an empty heading
        {"Fehlt", "Fehlt"},           // no line: the field's own name
    };
    for (const Case& c : cases)
        EXPECT_EQ(list.translation(QString::fromUtf8(c.field)), c.heading) << c.field;
    // translation returns the field's own name both for a missing line and for one without "=", so
    // only value can tell that there is no entry. An empty heading is an entry, and its key is
    // found in lower case too.
    EXPECT_FALSE(list.value(QStringLiteral("OhneGleich")).has_value());
    ASSERT_TRUE(list.value(QStringLiteral("leer")).has_value());
}

TEST(ExcelTranslationList, TheShippedFileTranslatesTheFieldsOfTheExport) {
    // Loads the real list from the source tree, so changing these entries there also means
    // changing this test.
    const TranslationList list = TranslationList::load(
        testsupport::sourcePath(QStringLiteral("host/definitions/Exporttranslation.txt")));
    EXPECT_EQ(list.translation(QStringLiteral("Nummer")),
              QStringLiteral("Nummer")); // not "\xEF\xBB\xBFNummer"
    EXPECT_EQ(list.translation(QStringLiteral("Strasse")), QStringLiteral("Straße"));
    EXPECT_EQ(list.translation(QStringLiteral("Fahrschueler")), QStringLiteral("Fahrschüler"));
}

TEST(ExcelTranslationList, AMissingOrOverlongFileIsAReadError) {
    testsupport::TempDir dir;
    {
        QFile f(dir.file(QStringLiteral("gross.txt")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // One byte over the limit is the smallest size that must be refused.
        f.write(QByteArray(TranslationList::kMaxBytes + 1, '='));
    }
    // The first file was never created in this directory, the second is the oversized one. Both
    // must give the same kind of error, with the file's name in it.
    for (const char* name : {"Exporttranslation.txt", "gross.txt"}) {
        try {
            TranslationList::load(dir.file(QString::fromUtf8(name)));
            // FAIL returns from the test and throws nothing, so the catch below can't swallow it.
            FAIL() << "no error for " << name;
        } catch (const platform::Error& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("Übersetzungsliste")))
                << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(name))) << e.message().toStdString();
        }
    }
}

} // namespace
