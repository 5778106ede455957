// File locations and exchange names of the add-on base.
#include "addon-base/tavikfiles.h"
#include "addon-base/delfunc.h"
#include "addon-base/tavikeximconst.h"
#include "testsupport/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace tavik;

namespace {

// Clears the overrides when a test ends, whatever it set.
class Tavikfiles : public ::testing::Test {
protected:
    void TearDown() override {
        setdocumentsfolderoverride({});
        setappdatafolderoverride({});
        setdefpathoverride({});
    }
};

QStringList allPaths() {
    return {getdocpath(), getappdatapath(), getconfigpath(), getzeugnispath(), getapppath(), getdefpath()};
}

} // namespace

TEST_F(Tavikfiles, FoldersLieBelowTheUsersStandardFolders) {
    const QString sep = QDir::separator();
    const QString documents =
        QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
#ifdef Q_OS_WIN
    // The roaming application data, which the system also names in APPDATA.
    const QString data = qEnvironmentVariable("APPDATA");
    ASSERT_FALSE(data.isEmpty());
#else
    const QString data =
        QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
#endif
    const QString exe = QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
    EXPECT_EQ(getdocpath(), documents + sep + "Tavikorellan");
    EXPECT_EQ(getappdatapath(), data + sep + "ZADozu" + sep + "Tavikorellan");
    EXPECT_EQ(getconfigpath(), getappdatapath() + sep + "Config");
    EXPECT_EQ(getzeugnispath(), getappdatapath() + sep + "Zeugnisse");
    EXPECT_EQ(getapppath(), exe + sep);
    // The test tree has no "Definitions" beside its executables: the build tree's share folder.
    EXPECT_TRUE(QFileInfo::exists(getdefpath() + sep + "Exporttranslation.txt"))
        << getdefpath().toStdString();
}

TEST_F(Tavikfiles, DefinitionFolderFollowsTheLayoutOfTheProgramsFolder) {
    testsupport::TempDir tmp;
    struct Case {
        const char* name;
        QStringList folders; // made below tmp
        QString program;
        QString expected;
    };
    const Case cases[] = {
        {"beside the program", {"app/Definitions"}, "app", "app/Definitions"},
        {"installed tree",
         {"usr/bin", "usr/share/tavik/definitions"},
         "usr/bin",
         "usr/share/tavik/definitions"},
        {"beside wins",
         {"opt/bin/Definitions", "opt/share/tavik/definitions"},
         "opt/bin",
         "opt/bin/Definitions"},
        {"neither", {"leer/bin"}, "leer/bin", "leer/bin/Definitions"},
    };
    for (const Case& c : cases) {
        for (const QString& folder : c.folders)
            ASSERT_TRUE(QDir().mkpath(tmp.file(folder)));
        // (On Windows with its own separators.)
        EXPECT_EQ(QDir::fromNativeSeparators(definitionFolderFor(tmp.file(c.program))), tmp.file(c.expected))
            << c.name;
    }
}

TEST_F(Tavikfiles, NoPathHoldsTwoSeparatorsInARow) {
    struct Case {
        QString documents, appdata, defpath;
    };
    const Case cases[] = {
        {"/home/lehrer/Dokumente", "/home/lehrer/.local/share", {}},
        {"/home/lehrer/Dokumente/", "/home/lehrer/.local/share//", "/opt/tavik/Definitions/"},
        {"/", "/", {}},
    };
    for (const Case& c : cases) {
        setdocumentsfolderoverride(c.documents);
        setappdatafolderoverride(c.appdata);
        setdefpathoverride(c.defpath);
        for (const QString& path : allPaths()) {
            EXPECT_FALSE(path.contains("//")) << path.toStdString();
            EXPECT_FALSE(path.contains("\\\\")) << path.toStdString();
        }
        EXPECT_TRUE(getappdatapath().endsWith(QDir::toNativeSeparators("ZADozu/Tavikorellan")));
        EXPECT_TRUE(getconfigpath().startsWith(getappdatapath() + QDir::separator()));
        EXPECT_TRUE(getzeugnispath().startsWith(getappdatapath() + QDir::separator()));
        EXPECT_TRUE(getapppath().endsWith(QDir::separator()));
        EXPECT_FALSE(getdocpath().endsWith(QDir::separator()));
        EXPECT_FALSE(getdefpath().endsWith(QDir::separator()));
    }
    setdocumentsfolderoverride("/");
    EXPECT_EQ(QDir::fromNativeSeparators(getdocpath()), "/Tavikorellan");
}

TEST_F(Tavikfiles, OverridesPointTheFoldersElsewhereAndCreateNothing) {
    testsupport::TempDir tmp;
    setdocumentsfolderoverride(tmp.file("Dokumente"));
    setappdatafolderoverride(tmp.file("Daten"));
    setdefpathoverride(tmp.file("Definitionen"));
    // (every path in the system's separators)
    const auto expected = [&tmp](const char* name) { return QDir::toNativeSeparators(tmp.file(name)); };
    EXPECT_EQ(getdocpath(), expected("Dokumente/Tavikorellan"));
    EXPECT_EQ(getappdatapath(), expected("Daten/ZADozu/Tavikorellan"));
    EXPECT_EQ(getconfigpath(), expected("Daten/ZADozu/Tavikorellan/Config"));
    EXPECT_EQ(getzeugnispath(), expected("Daten/ZADozu/Tavikorellan/Zeugnisse"));
    EXPECT_EQ(getdefpath(), expected("Definitionen"));
    EXPECT_TRUE(QDir(tmp.path()).isEmpty()) << "no folder may be created";

    setdefpathoverride({});
    EXPECT_EQ(getdefpath(), definitionFolderFor(QCoreApplication::applicationDirPath()));
}

TEST_F(Tavikfiles, FoldersBelowAUserNameWithUmlautsAreMadeAndWritten) {
    testsupport::TempDir tmp;
    const QString user = tmp.file("Users/Jürgen");
    setdocumentsfolderoverride(user + "/Documents");
    setappdatafolderoverride(user + "/AppData/Roaming");
    for (const QString& folder : {getdocpath(), getconfigpath(), getzeugnispath()}) {
        SCOPED_TRACE(folder.toStdString());
        createdirectory(folder);
        QFile file(QDir(folder).filePath("Schüler.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Grüße");
    }
    // The names on the disk carry the umlauts, not a code page's replacement.
    EXPECT_EQ(QDir(tmp.file("Users")).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"Jürgen"});
    EXPECT_TRUE(QFileInfo(user + "/Documents/Tavikorellan/Schüler.txt").isFile());
    EXPECT_TRUE(QFileInfo(user + "/AppData/Roaming/ZADozu/Tavikorellan/Config/Schüler.txt").isFile());
    EXPECT_TRUE(QFileInfo(user + "/AppData/Roaming/ZADozu/Tavikorellan/Zeugnisse/Schüler.txt").isFile());
}

TEST(Tavikeximconst, NamesOfTheExchangedData) {
    struct Case {
        QString constant;
        const char* value;
    };
    const Case cases[] = {
        {CeximSchule, "Schule"},
        {CeximKlassenstufe, "Klassenstufe"},
        {Ceximschuljahr, "Schuljahr"},
        {Ceximdatumab, "Datum_ab"},
        {Ceximneueklasse, "Neue_Klasse"},
        {CeximKonferenzbeschluss, "Konferenzbeschluss"},
        {Ceximwiederbeginn, "Wiederbeginn"},
        {Ceximdatum, "Datum"},
        {Ceximschulort, "Schulort"},
        {CeximSchulleiter, "Schulleiter"},
        {CeximKlassenlehrer, "Klassenlehrer"},
        {CeximUhrzeit, "Uhrzeit"},
        {Ceximversetzt, "Versetzt"},
        {czeugnisvorlage, "Zeugnisvorlage"},
        {ceximgschulleiter, "Geschlecht_Schulleiter"},
        {ceximgklassenlehrer, "Geschlecht_Klassenlehrer"},
        {QString(QChar(ceximmaennlich)), "M"},
        {QString(QChar(ceximweiblich)), "W"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.constant, QLatin1StringView(c.value));
    // Usable where a QString is compared or built.
    EXPECT_TRUE(QStringLiteral("Versetzt") == Ceximversetzt);
    EXPECT_EQ(czeugnisvorlage + QString::number(3), "Zeugnisvorlage3");
}

TEST(Xlsxfilename, ContentAndExtensionAgree) {
    struct Case {
        const char* name;
        const char* saved;
    };
    const Case cases[] = {
        {"Klasse.xlsx", "Klasse.xlsx"},
        {"Klasse.XLSX", "Klasse.XLSX"},
        {"Klasse", "Klasse.xlsx"},
        {"Klasse.xls", "Klasse.xlsx"},
        {"Klasse.XLS", "Klasse.xlsx"},
        {"Klasse.xlsm", "Klasse.xlsx"},
        {"Klasse.ods", "Klasse.xlsx"},
        {"Klasse.csv", "Klasse.xlsx"},
        {"Klasse.", "Klasse.xlsx"},
        {"Liste 24.09.2024", "Liste 24.09.2024.xlsx"},
        {"Klasse 3a.docx", "Klasse 3a.docx.xlsx"},
        {"  /home/lehrerin/Klasse 3a.xls \n", "/home/lehrerin/Klasse 3a.xlsx"},
        {"/home/lehrerin/Schuljahr 2024.25/Klasse", "/home/lehrerin/Schuljahr 2024.25/Klasse.xlsx"},
        {"/home/lehrerin/", ""},
        {"   ", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(xlsxfilename(QString::fromUtf8(c.name)), QString::fromUtf8(c.saved)) << c.name;
}

TEST(XlsxTarget, ABareNameGoesIntoTheDialogsFolderAPathStaysWhereItIs) {
    const struct {
        const char* typed;
        const char* folder;
        const char* target;
    } cases[] = {
        {"Klasse", "/home/l/Dokumente", "/home/l/Dokumente/Klasse.xlsx"},
        {"Klasse.xls", "/home/l/Dokumente", "/home/l/Dokumente/Klasse.xlsx"},
        {"/tmp/Liste 24.09.2024", "/home/l/Dokumente", "/tmp/Liste 24.09.2024.xlsx"},
        {"Klasse", "", "Klasse.xlsx"},
        {"", "/home/l/Dokumente", ""},
        {"/tmp/", "/home/l/Dokumente", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tavik::xlsxtarget(QString::fromUtf8(c.typed), QString::fromUtf8(c.folder)),
                  QDir::toNativeSeparators(QString::fromUtf8(c.target)))
            << c.typed;
}
