#pragma once

#include "platform/core/LibraryPath.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <functional>
#include <gtest/gtest.h>
#include <utility>
#include <vector>
#include <zip.h>

// Small zip containers written by the tests: hand-made workbooks and hostile inputs that are
// generated at run time instead of being committed.
namespace ziptest {

using Entries = std::vector<std::pair<QString, QByteArray>>;

// Writes `entries` as a deflated zip (names stored exactly as given, backslashes included).
inline void writeZip(const QString& path, const Entries& entries) {
    int code = 0;
    zip_t* archive = zip_open(platform::utf8LibraryPath(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(archive, nullptr) << "zip_open " << code;
    for (const auto& [name, data] : entries) {
        zip_source_t* source = zip_source_buffer(archive, data.constData(), zip_uint64_t(data.size()), 0);
        ASSERT_NE(source, nullptr);
        const zip_int64_t index = zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(index, 0) << zip_strerror(archive);
        zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 9);
    }
    ASSERT_EQ(zip_close(archive), 0) << zip_strerror(archive);
}

// Encrypts every entry of an existing zip with a password (AES-256 where libzip can write it).
inline void encryptEntries(const QString& path) {
    int code = 0;
    zip_t* archive = zip_open(platform::utf8LibraryPath(path).constData(), 0, &code);
    ASSERT_NE(archive, nullptr) << "zip_open " << code;
    const zip_uint16_t method =
        zip_encryption_method_supported(ZIP_EM_AES_256, 1) ? ZIP_EM_AES_256 : ZIP_EM_TRAD_PKWARE;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i)
        ASSERT_EQ(zip_file_set_encryption(archive, zip_uint64_t(i), method, "geheim"), 0)
            << zip_strerror(archive);
    ASSERT_EQ(zip_close(archive), 0) << zip_strerror(archive);
}

inline const char* const kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

inline QByteArray worksheetXml(const QByteArray& rows) {
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"") + kMainNs +
           "\"><sheetData>" + rows + "</sheetData></worksheet>";
}

inline QByteArray sharedStringsXml(const QByteArray& items) {
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst xmlns=\"") + kMainNs + "\">" + items +
           "</sst>";
}

// The parts of an .xlsx: `sheets` sheet entries in workbook.xml, sheet i (1-based) on
// relationship rId<i> with target `sheetTarget(i)`, shared strings and styles when given.
struct Xlsx {
    int sheets = 1;
    std::function<QString(int)> sheetTarget = [](int i) {
        return QStringLiteral("worksheets/sheet%1.xml").arg(i);
    };
    QByteArray sheetAttributes; // extra attributes of every <sheet> element
    QByteArray workbookExtra;   // elements after <sheets>
    QByteArray sharedStrings;   // empty: none
    QByteArray styles;          // empty: none

    Entries entries(const std::vector<QByteArray>& sheetParts) const {
        const QByteArray rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
        QByteArray list, rels;
        for (int i = 1; i <= sheets; ++i) {
            list += "<sheet name=\"Blatt" + QByteArray::number(i) + "\" sheetId=\"" + QByteArray::number(i) +
                    "\" r:id=\"rId" + QByteArray::number(i) + "\" " + sheetAttributes + "/>";
            rels += "<Relationship Id=\"rId" + QByteArray::number(i) + "\" Type=\"" + rel +
                    "/worksheet\" Target=\"" + sheetTarget(i).toUtf8() + "\"/>";
        }
        if (!sharedStrings.isEmpty())
            rels +=
                "<Relationship Id=\"rS\" Type=\"" + rel + "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
        if (!styles.isEmpty())
            rels += "<Relationship Id=\"rT\" Type=\"" + rel + "/styles\" Target=\"styles.xml\"/>";
        const QByteArray relsNs = "http://schemas.openxmlformats.org/package/2006/relationships";
        Entries out = {
            {QStringLiteral("_rels/.rels"),
             "<?xml version=\"1.0\"?><Relationships xmlns=\"" + relsNs +
                 "\"><Relationship Id=\"rId1\" Type=\"" + rel +
                 "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
            {QStringLiteral("xl/workbook.xml"), QByteArray("<?xml version=\"1.0\"?><workbook xmlns=\"") +
                                                    kMainNs + "\" xmlns:r=\"" + rel + "\"><sheets>" + list +
                                                    "</sheets>" + workbookExtra + "</workbook>"},
            {QStringLiteral("xl/_rels/workbook.xml.rels"),
             "<?xml version=\"1.0\"?><Relationships xmlns=\"" + relsNs + "\">" + rels + "</Relationships>"},
        };
        if (!sharedStrings.isEmpty())
            out.emplace_back(QStringLiteral("xl/sharedStrings.xml"), sharedStrings);
        if (!styles.isEmpty())
            out.emplace_back(QStringLiteral("xl/styles.xml"), styles);
        for (size_t i = 0; i < sheetParts.size(); ++i)
            out.emplace_back(QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1), sheetParts[i]);
        return out;
    }
};

// The parts of an .ods around a content.xml body (the tables) and optional settings.
inline Entries odsEntries(const QByteArray& automaticStyles, const QByteArray& tables,
                          const QByteArray& settings = {}) {
    const QByteArray ns = "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                          "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
                          "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
                          "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
                          "xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\" "
                          "xmlns:config=\"urn:oasis:names:tc:opendocument:xmlns:config:1.0\"";
    Entries out = {
        {QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.spreadsheet"},
        {QStringLiteral("content.xml"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content " + ns +
             "><office:automatic-styles>" + automaticStyles +
             "</office:automatic-styles><office:body><office:spreadsheet>" + tables +
             "</office:spreadsheet></office:body></office:document-content>"},
    };
    if (!settings.isEmpty())
        out.emplace_back(QStringLiteral("settings.xml"),
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-settings " + ns +
                             "><office:settings>" + settings +
                             "</office:settings></office:document-settings>");
    return out;
}

} // namespace ziptest
