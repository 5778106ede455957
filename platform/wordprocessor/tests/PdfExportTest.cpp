#include "platform/wordprocessor/PdfExport.h"
#include "platform/core/Error.h"
#include "platform/wordprocessor/DocumentTitle.h"
#include "platform/wordprocessor/tests/DocxTestSupport.h"
#include "testsupport/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <pugixml.hpp>

using namespace platform::word;
using namespace wordtest;

namespace {

void makeFile(const QString& path) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

} // namespace

// The title goes into the document itself, twice in a row: the package read is closed before the
// rewritten one replaces it (Windows replaces no open file).
TEST(DocumentTitle, IsWrittenIntoTheDocumentAndReplacedBySecondTitle) {
    testsupport::TempDir dir;
    const QString docx = dir.file(QStringLiteral("Zeugnisse 3a.docx"));
    writeSimpleTemplate(docx, para(run(QStringLiteral("Zeugnis"))));
    setDocumentTitle(docx, QStringLiteral("Zeugnisse Klasse 3a – Vorlage"));
    setDocumentTitle(docx, QStringLiteral("Zeugnisse Klasse 3b – Vorlage"));
    pugi::xml_document core;
    parseEntry(core, docx, QStringLiteral("docProps/core.xml"));
    EXPECT_STREQ(core.document_element().child_value("dc:title"), "Zeugnisse Klasse 3b – Vorlage");
    EXPECT_EQ(allText(docx), QStringLiteral("Zeugnis"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(docx).fileName()})
        << "no temporary file is left";
}

// LibreOffice is taken from the search path; on Windows, where its setup leaves the path alone,
// also from its program folder below the programs folders. None anywhere: the German message.
TEST(PdfExportProgram, SofficeFromThePathOrOnWindowsFromLibreOfficesProgramFolder) {
    testsupport::TempDir dir;
    const QString documents = dir.file(QStringLiteral("Dokument.odt"));
    makeFile(documents);
    const testsupport::EnvironmentValue path("PATH", dir.file(QStringLiteral("leer")));
#ifdef Q_OS_WIN
    const testsupport::EnvironmentValue programs64("ProgramW6432", dir.file(QStringLiteral("Programme")));
    const testsupport::EnvironmentValue programs("ProgramFiles", dir.file(QStringLiteral("Programme")));
    const testsupport::EnvironmentValue programs32("ProgramFiles(x86)",
                                                   dir.file(QStringLiteral("Programme (x86)")));
#endif
    EXPECT_EQ(libreOfficeProgram(), QString());
    QString message;
    try {
        exportPdf(documents);
    } catch (const platform::Error& e) {
        message = e.message();
    }
    EXPECT_TRUE(message.startsWith(QStringLiteral("LibreOffice ist nicht installiert")))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("Dokument.odt“ ist gespeichert"))) << message.toStdString();

#ifdef Q_OS_WIN
    const QString older = dir.file(QStringLiteral("Programme (x86)/LibreOffice/program/soffice.exe"));
    makeFile(older);
    EXPECT_EQ(QDir::fromNativeSeparators(libreOfficeProgram()), older);
    const QString newer = dir.file(QStringLiteral("Programme/LibreOffice/program/soffice.exe"));
    makeFile(newer);
    EXPECT_EQ(QDir::fromNativeSeparators(libreOfficeProgram()), newer) << "the 64-bit one first";
    const QString onPath = dir.file(QStringLiteral("leer/soffice.exe"));
#else
    const QString onPath = dir.file(QStringLiteral("leer/soffice"));
#endif
    makeFile(onPath);
    EXPECT_EQ(QDir::fromNativeSeparators(libreOfficeProgram()), onPath) << "the search path first";
}
