#pragma once

#include "platform/wordprocessor/WordXml.h"

#include <QString>
#include <gtest/gtest.h>
#include <pugixml.hpp>

// Parts of a document held in memory, for the tests of the merge engine's units.
namespace wordxmltest {

// Parses a w:document whose body holds `bodyXml`; returns the body.
inline pugi::xml_node parseBody(pugi::xml_document& doc, const QString& bodyXml) {
    const QByteArray xml =
        QStringLiteral(
            R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
            R"(<w:body>%1</w:body></w:document>)")
            .arg(bodyXml)
            .toUtf8();
    platform::word::docx::parsePart(doc, xml, QStringLiteral("word/document.xml"),
                                    QStringLiteral("test.docx"));
    return doc.document_element().child("w:body");
}

// Pieces of a complex field.
inline QString begin() {
    return QStringLiteral(R"(<w:r><w:fldChar w:fldCharType="begin"/></w:r>)");
}
inline QString instr(const QString& text, const QString& rPr = {}) {
    return QStringLiteral(R"(<w:r>%1<w:instrText xml:space="preserve">%2</w:instrText></w:r>)")
        .arg(rPr.isEmpty() ? QString() : QStringLiteral("<w:rPr>%1</w:rPr>").arg(rPr), text.toHtmlEscaped());
}
inline QString separate() {
    return QStringLiteral(R"(<w:r><w:fldChar w:fldCharType="separate"/></w:r>)");
}
inline QString end() {
    return QStringLiteral(R"(<w:r><w:fldChar w:fldCharType="end"/></w:r>)");
}
// A complex field without a result whose instruction is `parts` (text and nested fields).
inline QString field(const QString& parts) {
    return begin() + parts + end();
}

} // namespace wordxmltest
