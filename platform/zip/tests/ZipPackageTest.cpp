#include "platform/zip/ZipPackage.h"

#include "platform/core/Error.h"
#include "platform/core/LibraryPath.h"
#include "testsupport/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QtEndian>
#include <functional>
#include <gtest/gtest.h>
#include <list>
#include <vector>
#include <zip.h>

using platform::zip::DocumentKind;
using platform::zip::ZipLimits;
using platform::zip::ZipPackage;

namespace {

struct Entry {
    QString name;
    QByteArray data;
    bool encrypted = false;
};

// Writes a deflated zip; encrypted entries get AES-256 (or the traditional scheme where
// libzip cannot write AES).
void writeZip(const QString& path, const std::vector<Entry>& entries) {
    int code = 0;
    zip_t* archive = zip_open(platform::utf8LibraryPath(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(archive, nullptr) << code;
    std::list<QByteArray> kept;
    for (const Entry& e : entries) {
        kept.push_back(e.data);
        zip_source_t* source =
            zip_source_buffer(archive, kept.back().constData(), zip_uint64_t(e.data.size()), 0);
        const zip_int64_t index =
            zip_file_add(archive, e.name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(index, 0) << zip_strerror(archive);
        zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 9);
        if (e.encrypted) {
            const zip_uint16_t method =
                zip_encryption_method_supported(ZIP_EM_AES_256, 1) ? ZIP_EM_AES_256 : ZIP_EM_TRAD_PKWARE;
            ASSERT_EQ(zip_file_set_encryption(archive, zip_uint64_t(index), method, "geheim"), 0)
                << zip_strerror(archive);
        }
    }
    ASSERT_EQ(zip_close(archive), 0) << zip_strerror(archive);
}

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Makes every local and central header of the archive declare `size` inflated bytes.
void declareSize(const QString& path, quint32 size) {
    QByteArray bytes = fileBytes(path);
    for (qsizetype at = 0; (at = bytes.indexOf("PK\x03\x04", at)) >= 0; at += 4)
        qToLittleEndian<quint32>(size, bytes.data() + at + 22);
    for (qsizetype at = 0; (at = bytes.indexOf("PK\x01\x02", at)) >= 0; at += 4)
        qToLittleEndian<quint32>(size, bytes.data() + at + 24);
    writeBytes(path, bytes);
}

constexpr qint64 kMiB = 1024 * 1024;

// Opens the package and reads every entry, as a reader of any of the formats would.
QString messageOf(const QString& path, const DocumentKind& kind, const ZipLimits& limits) {
    try {
        ZipPackage package(path, kind, limits);
        for (const QString& name : package.entries())
            package.read(name);
    } catch (const platform::Error& e) {
        return e.message();
    }
    return QStringLiteral("no error");
}

} // namespace

// Every hostile package ends with a German message that names what the file was opened as.
TEST(ZipPackage, HostilePackagesAreRefusedWithTheDocumentKindNamed) {
    testsupport::TempDir dir;
    const QString path = dir.file(QStringLiteral("paket.zip"));
    const QByteArray zeros(2 * kMiB, '\0');
    const QByteArray words = QByteArray("Zeile mit Text ").repeated(50'000); // about 0.7 MB
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* message;
        bool negated; // the message names the kind as "kein ..."
    };
    const std::vector<Case> cases = {
        {"encrypted",
         [&] {
             writeZip(path, {{QStringLiteral("content.xml"), words, true}});
         },
         "verschlüsselt", false},
        {"lying size",
         [&] {
             writeZip(path, {{QStringLiteral("content.xml"), zeros}});
             declareSize(path, 1000);
         },
         "entpackt größer als 1 MB", false},
        {"entry over the limit",
         [&] {
             writeZip(path, {{QStringLiteral("content.xml"), zeros}});
         },
         "entpackt größer als 1 MB", false},
        {"total over the budget",
         [&] {
             writeZip(path, {{QStringLiteral("a.xml"), words}, {QStringLiteral("b.xml"), words}});
         },
         "zusammen größer als 1 MB", false},
        {"not a zip", [&] { writeBytes(path, "Das ist nur Text.\n"); }, "kein lesbares ZIP-Archiv", true},
        {"truncated",
         [&] {
             writeZip(path, {{QStringLiteral("content.xml"), words}});
             const QByteArray whole = fileBytes(path);
             writeBytes(path, whole.left(whole.size() / 2));
         },
         "kein lesbares ZIP-Archiv", true},
        {"damaged data",
         [&] {
             writeZip(path, {{QStringLiteral("content.xml"), words}});
             QByteArray bytes = fileBytes(path);
             for (qsizetype i = 200; i < 400; ++i)
                 bytes[i] = char(~bytes[i]);
             writeBytes(path, bytes);
         },
         "beschädigt", false},
    };
    const std::vector<DocumentKind> kinds = {
        platform::zip::excelWorkbook(), platform::zip::openDocumentSpreadsheet(),
        platform::zip::wordDocument(), platform::zip::openDocumentText()};
    ZipLimits limits;
    limits.maxEntryBytes = kMiB;
    limits.maxTotalBytes = kMiB;
    for (const Case& c : cases) {
        c.make();
        for (const DocumentKind& kind : kinds) {
            const QString message = messageOf(path, kind, limits);
            EXPECT_TRUE(message.contains(QString::fromUtf8(c.message)))
                << c.name << ": " << message.toStdString();
            EXPECT_TRUE(message.contains(c.negated ? kind.notA : kind.name))
                << c.name << ": " << message.toStdString();
        }
    }
}

TEST(ZipPackage, ReadsWithinTheLimitsAndFindsNamesWithoutRegardToCase) {
    testsupport::TempDir dir;
    const QString path = dir.file(QStringLiteral("gut.docx"));
    writeZip(path, {{QStringLiteral("[Content_Types].xml"), "<Types/>"},
                    {QStringLiteral("word\\Document.xml"), "<w:document/>"}});
    ZipPackage package(path, platform::zip::wordDocument());
    const struct {
        const char* asked;
        const char* stored;
    } lookups[] = {
        {"[content_types].xml", "[Content_Types].xml"},
        {"/[Content_Types].xml", "[Content_Types].xml"},
        {"word/document.xml", "word\\Document.xml"},
        {"WORD\\DOCUMENT.XML", "word\\Document.xml"},
        {"word/styles.xml", ""},
    };
    for (const auto& l : lookups) {
        EXPECT_EQ(package.find(QString::fromUtf8(l.asked)), QString::fromUtf8(l.stored)) << l.asked;
        EXPECT_EQ(package.contains(QString::fromUtf8(l.asked)), *l.stored != '\0') << l.asked;
    }
    EXPECT_EQ(package.read(QStringLiteral("word/document.xml")), QByteArray("<w:document/>"));
    try {
        package.read(QStringLiteral("word/styles.xml"));
        ADD_FAILURE() << "a missing part was read";
    } catch (const platform::Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("„word/styles.xml“ fehlt")))
            << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("Word-Dokument"))) << e.message().toStdString();
    }
}

TEST(ZipPackage, AMissingFileIsNamedAsMissing) {
    testsupport::TempDir dir;
    try {
        ZipPackage package(dir.file(QStringLiteral("fehlt.xlsx")), platform::zip::excelWorkbook());
        ADD_FAILURE() << "a missing file was opened";
    } catch (const platform::Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("wurde nicht gefunden")))
            << e.message().toStdString();
    }
}

// A teacher's files lie below C:\Users\Jürgen on Windows, and names may hold letters that the
// ANSI code page lacks ("Łukasz"): libzip gets the UTF-8 name and opens the file through the
// wide API. The package is written under a plain name and moved with Qt, so only the reader
// meets the name.
TEST(ZipPackage, OpensPackagesBelowFoldersWithUmlautsAndLettersOutsideTheCodePage) {
    testsupport::TempDir dir;
    for (const QString& folder : {QStringLiteral("Jürgen"), QStringLiteral("Łukasz Şükrü")}) {
        SCOPED_TRACE(folder.toStdString());
        ASSERT_TRUE(QDir(dir.path()).mkpath(folder));
        const QString plain = dir.file(QStringLiteral("plain.docx"));
        writeZip(plain, {{QStringLiteral("[Content_Types].xml"), "<Types/>"},
                         {QStringLiteral("word/document.xml"), "<w:document>Müller</w:document>"}});
        const QString target = dir.file(folder + QStringLiteral("/Zeugnis für Zoë.docx"));
        ASSERT_TRUE(QFile::rename(plain, target));
        ZipPackage package(target, platform::zip::wordDocument());
        EXPECT_EQ(package.read(QStringLiteral("word/document.xml")),
                  QStringLiteral("<w:document>Müller</w:document>").toUtf8());
        try {
            ZipPackage missing(dir.file(folder + QStringLiteral("/fehlt.docx")),
                               platform::zip::wordDocument());
            ADD_FAILURE() << "a missing file was opened";
        } catch (const platform::Error& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("wurde nicht gefunden")))
                << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(folder)) << e.message().toStdString();
        }
    }
}
