// The text operations of delfunc in their three string kinds.
#include "addon-base/delfunc.h"
#include "platform/codepage/Codepage.h"
#include "platform/core/Error.h"

#include <gtest/gtest.h>

using namespace tavik;

namespace {

// Table texts are written once as QString and converted here for the 8-bit calls, inputs and
// expected results alike, so one row serves the three kinds.
QByteArray ansi(const QString& s) {
    return platform::codepage::toAnsi(s);
}
// Keeps the UTF-16 code units of the QString one for one, so numbers and positions in a table hold
// for the wide kind as they stand.
std::u16string wide(const QString& s) {
    return s.toStdU16String();
}

// The quotes keep empty and blank texts visible in a failure trace.
QString show(const QString& s) {
    return '"' + s + '"';
}

} // namespace

// ---- Fields, native kind: every character of the separator text cuts on its own ----------

TEST(DelfuncFields, NativeKindCutsAtEverySeparatorCharacter) {
    // nummer counts fields from 1. count is the result of countstr for the whole text and does not
    // depend on nummer, so it repeats across rows with the same text.
    struct Case {
        QString inp, zeichen;
        int nummer;
        QString field;
        int count;
    };
    // A number outside 1 to count gives an empty text, which a caller can't tell from an empty
    // field without asking countstr. In "a,b;c" with ",;" the cuts fall at indexes 1 and 3,
    // leaving a, b and c. An empty separator text never cuts, so "abc" is one field, while an
    // empty or blank text has none at all.
    const Case cases[] = {
        {"a;;c", ";", 1, "a", 3},
        {"a;;c", ";", 2, "", 3},
        {"a;;c", ";", 3, "c", 3},
        {"a;;c", ";", 4, "", 3}, // one above the field count
        {"a;;c", ";", 0, "", 3}, // no field asked for
        {";a;", ";", 1, "", 3},
        {";a;", ";", 3, "", 3},
        {" a ; b ", ";", 2, " b ", 2},   // fields come back untrimmed
        {"a,b;c", ",;", 2, "b", 3},      // each character separates
        {"a<>b", "<>", 2, "", 3},        // so a two-character separator encloses an empty field
        {"\"x;y\";z", ";", 2, "y\"", 3}, // no quoting
        {"abc", "", 1, "abc", 1},
        {"", ";", 1, "", 0},
        {"   ", ";", 1, "", 0}, // blank: no fields
        {"\t\r\n", ";", 1, "", 0},
        {" ; ", ";", 1, " ", 2}, // not blank: the separator is a character above 32
        {"Müller;Jürgen", ";", 2, "Jürgen", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(show(c.inp).toStdString() + " " + show(c.zeichen).toStdString() + " " +
                     std::to_string(c.nummer));
        EXPECT_EQ(parsestr(c.inp, c.zeichen, c.nummer), c.field);
        EXPECT_EQ(countstr(c.inp, c.zeichen), c.count);
    }
}

// ---- Fields, 8-bit and wide kinds: sequential search for the whole separator text -------

TEST(DelfuncFields, AnsiAndWideKindsSearchTheWholeSeparatorSequentially) {
    // Same layout as the table of the native kind, but the expectations differ for separators of
    // several characters and for numbers outside the field count.
    struct Case {
        QString inp, zeichen;
        int nummer;
        QString field;
        int count;
    };
    // Trace of "x<>y<>z" with "<>": the first occurrence is at index 1, so field 1 is "x" and the
    // rest is ">y<>z". There the next occurrence is at index 2, giving ">y" and the rest ">z",
    // which is field 3. In "aaa" with "aa" the rests are "aa" and then "a", hence two empty fields
    // before the last one. Number 0 also runs through to the last field, but a blank text still
    // gives an empty result and a count of 0.
    const Case cases[] = {
        {"a;;c", ";", 1, "a", 3},      {"a;;c", ";", 2, "", 3},        {"a;;c", ";", 3, "c", 3},
        {"a;;c", ";", 4, "c", 3}, // above the field count: the last field
        {"a;;c", ";", 0, "c", 3},      {";a;", ";", 3, "", 3},         {"x<>y<>z", "<>", 1, "x", 3},
        {"x<>y<>z", "<>", 2, ">y", 3}, // the rest starts one after the occurrence's start
        {"x<>y<>z", "<>", 3, ">z", 3}, {"a,b;c", ",;", 1, "a,b;c", 1}, // the whole text is the separator, not
                                                                       // its characters
        {"aaa", "aa", 1, "", 3},                                       // overlapping occurrences count
        {"aaa", "aa", 2, "", 3},       {"aaa", "aa", 3, "a", 3},       {"abc", "", 1, "abc", 1},
        {"", ";", 1, "", 0},           {"   ", ";", 2, "", 0},         {"Müller;Jürgen", ";", 2, "Jürgen", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(show(c.inp).toStdString() + " " + show(c.zeichen).toStdString() + " " +
                     std::to_string(c.nummer));
        // Separator and expected field are converted as well, because the search works on the
        // characters of the kind it is called with.
        EXPECT_EQ(parsestr(ansi(c.inp), ansi(c.zeichen), c.nummer), ansi(c.field));
        EXPECT_EQ(countstr(ansi(c.inp), ansi(c.zeichen)), c.count);
        EXPECT_EQ(parsestr(wide(c.inp), wide(c.zeichen), c.nummer), wide(c.field));
        EXPECT_EQ(countstr(wide(c.inp), wide(c.zeichen)), c.count);
    }
}

// With a separator of one character, going on one after the start of the occurrence is the same as
// going on behind it, so both ways of cutting meet. The comparison stays within 1 to n, since
// beyond that the native kind gives an empty text and the others the last field.
TEST(DelfuncFields, KindsAgreeOnEveryExistingField) {
    // Five semicolons make six fields: the third is empty, and so is the one after the closing
    // semicolon.
    const QString line = QStringLiteral("Meier;Jana;;01067;Dresden;");
    const int n = countstr(line, QStringLiteral(";"));
    // Stops the test on a wrong count, because n bounds the loop below.
    ASSERT_EQ(n, 6);
    ASSERT_EQ(countstr(ansi(line), QByteArray(";")), n);
    // Field numbers start at 1, so the upper bound is included.
    for (int i = 1; i <= n; ++i) {
        const QString field = parsestr(line, QStringLiteral(";"), i);
        EXPECT_EQ(parsestr(ansi(line), QByteArray(";"), i), ansi(field)) << i;
        EXPECT_EQ(parsestr(wide(line), std::u16string(u";"), i), wide(field)) << i;
    }
}

// ---- Simple operations -----------------------------------------------------------------

TEST(DelfuncText, TrimAndBlankTreatCodesUpTo32AsWhitespace) {
    // left, right and both are the results of ltrim, rtrim and alltrim; blank is the result of
    // empty. Rows that are blank have three empty results, which ties empty to alltrim.
    struct Case {
        QString inp, left, right, both;
        bool blank;
    };
    // Built from single characters because a string literal would end at the zero character. The
    // trimming must therefore go by the stored length of the text and not stop at a terminator.
    const QString controls = QString(QChar(0)) + QChar(1) + QChar(31) + QChar(32);
    // Only the ends are cut: the blank inside "ab c" survives each of the three operations. The
    // limit is the character code, so 31 and 32 go, while the no-break space with code 160 stays.
    const Case cases[] = {
        {"  ab c\t\r\n", "ab c\t\r\n", "  ab c", "ab c", false},
        {controls + "x" + controls, "x" + controls, controls + "x", "x", false},
        {QString(QChar(0xA0)) + "x", QString(QChar(0xA0)) + "x", QString(QChar(0xA0)) + "x",
         QString(QChar(0xA0)) + "x", false}, // a no-break space is not whitespace here
        {"", "", "", "", true},
        {controls, "", "", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inp.toStdString());
        EXPECT_EQ(ltrim(c.inp), c.left);
        EXPECT_EQ(rtrim(c.inp), c.right);
        EXPECT_EQ(alltrim(c.inp), c.both);
        EXPECT_EQ(empty(c.inp), c.blank);
        EXPECT_EQ(ltrim(ansi(c.inp)), ansi(c.left));
        EXPECT_EQ(rtrim(ansi(c.inp)), ansi(c.right));
        EXPECT_EQ(alltrim(ansi(c.inp)), ansi(c.both));
        EXPECT_EQ(empty(ansi(c.inp)), c.blank);
        EXPECT_EQ(ltrim(wide(c.inp)), wide(c.left));
        EXPECT_EQ(rtrim(wide(c.inp)), wide(c.right));
        EXPECT_EQ(alltrim(wide(c.inp)), wide(c.both));
        EXPECT_EQ(empty(wide(c.inp)), c.blank);
    }
}

TEST(DelfuncText, LeftRightAndMidCutAtTheEndOfTheText) {
    struct Case {
        QString str;
        // One pair of numbers drives three functions, so the same a is a length for LeftStr and
        // RightStr and a starting position for LXMidStr.
        int a, b; // Size for LeftStr/RightStr is a; LXMidStr takes From a, Size b
        QString left, right, mid;
    };
    // From counts from 1: in "Zeugnis" position 3 is "u", so From 3 with Size 2 gives "ug". A size
    // that reaches too far is cut at the end, as From 6 with Size 10 leaves just "is". Sizes above
    // the length of 7 return the whole text and are no error.
    const Case cases[] = {
        {"Zeugnis", 3, 2, "Zeu", "nis", "ug"},
        {"Zeugnis", 6, 10, "Zeugni", "eugnis", "is"},
        {"Zeugnis", 7, 1, "Zeugnis", "Zeugnis", "s"},
        {"Zeugnis", 20, 1, "Zeugnis", "Zeugnis", ""}, // From past the end
        {"Zeugnis", 0, 0, "", "", ""},
        {"Zeugnis", 1, 3, "Z", "s", "Zeu"},
        {"", 2, 2, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.str.toStdString() + " " + std::to_string(c.a) + " " + std::to_string(c.b));
        EXPECT_EQ(LeftStr(c.str, c.a), c.left);
        EXPECT_EQ(RightStr(c.str, c.a), c.right);
        EXPECT_EQ(LXMidStr(c.str, c.a, c.b), c.mid);
        EXPECT_EQ(LeftStr(ansi(c.str), c.a), ansi(c.left));
        EXPECT_EQ(RightStr(ansi(c.str), c.a), ansi(c.right));
        EXPECT_EQ(LXMidStr(ansi(c.str), c.a, c.b), ansi(c.mid));
        EXPECT_EQ(LeftStr(wide(c.str), c.a), wide(c.left));
        EXPECT_EQ(RightStr(wide(c.str), c.a), wide(c.right));
        EXPECT_EQ(LXMidStr(wide(c.str), c.a, c.b), wide(c.mid));
    }
}

TEST(DelfuncText, IfthenstrAndIsinstring) {
    // The true branch is checked with the native kind, the false branch with the other two. Both
    // alternatives are ready-made values, so they are built whichever one is chosen.
    EXPECT_EQ(ifthenstr(true, QStringLiteral("ja"), QStringLiteral("nein")), "ja");
    EXPECT_EQ(ifthenstr(false, QByteArray("ja"), QByteArray("nein")), "nein");
    EXPECT_EQ(ifthenstr(false, std::u16string(u"ja"), std::u16string(u"nein")), u"nein");

    struct Case {
        QString what, astring;
        bool found;
    };
    // An empty search text is never found, not even in an empty text. QString::contains and
    // std::u16string::find would both report a match there, so replacing isinstring by either of
    // them changes the result.
    const Case cases[] = {
        {"schul", "Grundschule", true},
        {"Schul", "Grundschule", false}, // case counts
        {"", "Grundschule", false},
        {"", "", false},
        {"Grundschule!", "Grundschule", false},
        {"ü", "Jürgen", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what.toStdString() + " in " + c.astring.toStdString());
        EXPECT_EQ(isinstring(c.what, c.astring), c.found);
        EXPECT_EQ(isinstring(ansi(c.what), ansi(c.astring)), c.found);
        EXPECT_EQ(isinstring(wide(c.what), wide(c.astring)), c.found);
    }
}

// ---- CaseStr -----------------------------------------------------------------------------

TEST(DelfuncCaseStr, SearchesFromTheLastEntryAndIgnoresAsciiCaseOnly) {
    // index counts from 0 and is -1 when no entry matches. sensitive is handed on as the third
    // argument of CaseStr.
    struct Case {
        QString value;
        QStringList args;
        bool sensitive;
        int index;
    };
    // For "b" in a, b, B the search begins at index 2. Ignoring case, "B" matches at once and
    // gives 2; with case it fails and index 1 is the answer. Entries are compared as a whole, so
    // "ab" matches neither "abc" nor "a". "Jürgen" matches "JüRGEN" because the ü is the same on
    // both sides and only plain letters differ.
    const Case cases[] = {
        {"b", {"a", "b", "B"}, false, 2},
        {"b", {"a", "b", "B"}, true, 1},
        {"b", {"b", "x", "b"}, true, 2}, // the highest duplicate wins
        {"Name", {"NAME", "Vorname"}, false, 0},
        {"Name", {"NAME", "Vorname"}, true, -1},
        {"x", {}, false, -1},
        {"", {"a", ""}, true, 1},
        {"ä", {"Ä"}, false, -1}, // only A to Z fold
        {"Jürgen", {"JüRGEN"}, false, 0},
        {"ab", {"abc", "a"}, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toStdString() + " in " + c.args.join('|').toStdString());
        EXPECT_EQ(CaseStr(c.value, c.args, c.sensitive), c.index);
        // Each kind takes its own list type, so the entries are converted in their order to keep
        // the indexes comparable. An empty argument list leaves both lists empty and must still
        // give -1.
        QList<QByteArray> ansiArgs;
        std::vector<std::u16string> wideArgs;
        for (const QString& a : c.args) {
            ansiArgs.append(ansi(a));
            wideArgs.push_back(wide(a));
        }
        EXPECT_EQ(CaseStr(ansi(c.value), ansiArgs, c.sensitive), c.index);
        EXPECT_EQ(CaseStr(wide(c.value), wideArgs, c.sensitive), c.index);
    }
}

// ---- extractnumbers ----------------------------------------------------------------------

TEST(DelfuncExtractnumbers, JoinsRunsOfDigitsCommasAndPointsBySemicolons) {
    struct Case {
        QString input, numbers;
    };
    // However many characters lie between two runs, they become one semicolon: " - " in the first
    // row does the same as "/" in the second. Text before the first run or after the last one
    // leaves no semicolon. Commas and points are not checked for sense, so a result can hold runs
    // without any digit, such as "," or ".", and a caller that converts the parts to numbers has
    // to expect them.
    const Case cases[] = {
        {"Tel 0511 - 12,5", "0511;12,5"},
        {"0511/12,5", "0511;12,5"},
        {"Klasse 3a", "3"},
        {"ab 12", "12"}, // ends in a digit: no trailing ";"
        {"12 ", "12"},
        {"1a2b3", "1;2;3"},
        {"Nr. 5", ".;5"}, // a lone point is a run
        {"a, b", ","},
        {"1.234,50 EUR", "1.234,50"},
        {"keine Ziffern", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        EXPECT_EQ(extractnumbers(c.input), c.numbers);
        EXPECT_EQ(extractnumbers(ansi(c.input)), ansi(c.numbers));
        EXPECT_EQ(extractnumbers(wide(c.input)), wide(c.numbers));
    }
}

// ---- Findword ----------------------------------------------------------------------------

TEST(DelfuncFindword, LooksOnlyAtTheCharacterAfterTheFirstOccurrence) {
    // position counts from 1. The value for a failed search depends on whole: 0 without it, -1
    // with it.
    struct Case {
        QString text, word;
        bool whole;
        int position;
    };
    // Trace of "Klassen, Klasse" with whole: the first occurrence is at 1, the character behind it
    // is "n", and the answer is -1 although position 10 would fit, because there is no second
    // search. In these rows the end of the text, a comma, a colon, an equals sign, a line feed and
    // a carriage return are accepted behind the word. An empty word counts as not found. Plain
    // letters match regardless of case even without whole.
    const Case cases[] = {
        {"Grundschule", "schule", true, 6}, // the character before is never examined
        {"Grundschule", "schule", false, 6},
        {"Klassen, Klasse", "Klasse", true, -1}, // the first occurrence is followed by "n"
        {"Klassen, Klasse", "Klasse", false, 1},
        {"Klasse, Klassen", "klasse", true, 1},
        {"Ort: Bonn", "ort", true, 1},
        {"Name=Wert", "NAME", true, 1},
        {"a b\nc", "b", true, 3},
        {"a b\rc", "b", true, 3},
        {"Ende.", "ende", true, -1}, // "." is no delimiter
        {"Ende;", "ende", true, -1},
        {"Ende\tx", "ende", true, -1},
        {"Ende!", "ende", true, -1},
        {"abc", "x", false, 0},
        {"abc", "x", true, -1},
        {"abc", "", false, 0},
        {"abc", "", true, -1},
        {"", "a", false, 0},
        {"xbc", "BC", false, 2},
        {"Straße", "STRASSE", false, 0}, // one character stays one character
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " / " + c.word.toStdString() + (c.whole ? " whole" : ""));
        EXPECT_EQ(Findword(c.text, c.word, c.whole), c.position);
        EXPECT_EQ(Findword(ansi(c.text), ansi(c.word), c.whole), c.position);
        EXPECT_EQ(Findword(wide(c.text), wide(c.word), c.whole), c.position);
    }
}

// In the native kind ö and Ö stay different characters, so a word matches only if its umlauts are
// written in the same case as in the text.
TEST(DelfuncFindword, OnlyTheAnsiAndWideKindsUpperCaseUmlauts) {
    struct Case {
        QString text, word;
        int native, other;
    };
    // ß has no single upper-case partner here: it matches itself in "GRÖßE" but never "SS". The
    // last row matters for the wide kind: ü (0xFC) and Ü (0xDC) are 32 apart, but ÿ is 0xFF and Ÿ
    // is 0x178, so subtracting 32 would turn ÿ into ß.
    const Case cases[] = {
        {"Größe", "GRÖSSE", 0, 0},    {"Größe", "GRÖßE", 0, 1},
        {"Schüler", "SCHÜLER", 0, 1}, {"SCHÜLER", "schüler", 0, 1},
        {"die Übung", "übung", 0, 5}, {"ÿ", "Ÿ", 0, 1}, // both exist in the ANSI code page
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " / " + c.word.toStdString());
        EXPECT_EQ(Findword(c.text, c.word, false), c.native);
        EXPECT_EQ(Findword(ansi(c.text), ansi(c.word), false), c.other);
        EXPECT_EQ(Findword(wide(c.text), wide(c.word), false), c.other);
    }
}

// ---- Numbers -----------------------------------------------------------------------------

TEST(DelfuncNumbers, LxstrtointGivesTheDefaultForAnythingButADecimalInteger) {
    struct Case {
        QString text;
        int value;
    };
    // The default -99 is no valid result in this table, so a refused text can't be mistaken for a
    // converted one. Blanks around the number are accepted, blanks inside it are not. The lowest
    // int is written as a difference because 2147483648 does not fit an int before the minus sign
    // applies. One above the highest int gives the default and does not wrap round.
    const Case cases[] = {
        {"42", 42},
        {" 42 ", 42},
        {"-7", -7},
        {"+3", 3},
        {"0", 0},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", -99},
        {"abc", -99},
        {"", -99},
        {"   ", -99},
        {"12abc", -99},
        {"1,5", -99},
        {"1.5", -99},
        {"0x1F", -99},
        {"1 2", -99},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lxstrtoint(c.text, -99), c.value) << c.text.toStdString();
}

TEST(DelfuncNumbers, LxstrtofloatUsesTheLocaleDecimalSeparator) {
    struct Case {
        QString text;
        double value;
    };
    // The default locale belongs to the whole process, so it is set explicitly and not taken from
    // the machine.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // A refused text gives 0.0, the same as a real zero. The point is refused even as a group
    // separator, so "1.234,5" is not read as 1234.5.
    const Case german[] = {
        {"12,5", 12.5},   {" 3,25 ", 3.25}, {"-0,5", -0.5}, {"7", 7.0},   {"1,5e3", 1500.0}, {"12.5", 0.0},
        {"1.234,5", 0.0}, {"abc", 0.0},     {"", 0.0},      {"inf", 0.0}, {"nan", 0.0},      {"1,2,3", 0.0},
    };
    for (const Case& c : german)
        EXPECT_DOUBLE_EQ(lxstrtofloat(c.text), c.value) << c.text.toStdString();

    // The same two texts now swap roles: "12.5" converts and "12,5" is refused, not read as 125
    // with a group separator.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_DOUBLE_EQ(lxstrtofloat(QStringLiteral("12.5")), 12.5);
    EXPECT_DOUBLE_EQ(lxstrtofloat(QStringLiteral("12,5")), 0.0);
    // Leaves German as the default for tests that run later in this process.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

// ---- datetosqlstring ---------------------------------------------------------------------

TEST(DelfuncDatetosqlstring, FormatsTheJetDateLiteralWhateverTheLocale) {
    // German writes dates with points and the day first, so any influence of the locale on the
    // literal would show.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    struct Case {
        QDate date;
        QByteArray literal;
    };
    // Month first, then day, each filled to two digits, and the year to four: 2 January of year 5
    // becomes 01/02/0005.
    const Case cases[] = {
        {QDate(2024, 3, 15), "#03/15/2024#"},
        {QDate(2016, 12, 1), "#12/01/2016#"},
        {QDate(1899, 12, 30), "#12/30/1899#"},
        {QDate(5, 1, 2), "#01/02/0005#"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(datetosqlstring(c.date), c.literal);
        // The time is dropped: one minute before midnight still gives the same day.
        EXPECT_EQ(datetosqlstring(QDateTime(c.date, QTime(23, 59))), c.literal);
    }
    // The locale's own short form is untouched.
    EXPECT_EQ(QLocale().toString(QDate(2024, 3, 15), QStringLiteral("dd.MM.yyyy")), "15.03.2024");
}

TEST(DelfuncDatetosqlstring, RefusesAnInvalidDate) {
    // Default-constructed values are invalid. They raise an error, so no malformed literal can
    // reach an SQL text.
    EXPECT_THROW(datetosqlstring(QDate()), platform::Error);
    EXPECT_THROW(datetosqlstring(QDateTime()), platform::Error);
}
