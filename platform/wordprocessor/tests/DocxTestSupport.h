#pragma once

#include "platform/wordprocessor/MergeTable.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <pugixml.hpp>

namespace wordtest {

// Zips a folder of package files (a template kept as reviewable XML in tests/data) into a .docx.
void zipFolder(const QString& folder, const QString& docx);
// Writes a .docx from part names and their contents.
void writePackage(const QString& docx, const QMap<QString, QByteArray>& parts);
// A minimal one-section template whose body holds `bodyXml` (paragraphs, tables) in front of
// the section properties; `headerXml` (the content of w:hdr) adds a header when not empty,
// `settingsXml` (the content of w:settings) a settings part.
void writeSimpleTemplate(const QString& docx, const QString& bodyXml, const QString& headerXml = {},
                         const QString& settingsXml = {});

QStringList packageEntries(const QString& docx);
QByteArray packageEntry(const QString& docx, const QString& name);
// Parses a part of a package; fails the test when it is not well-formed.
void parseEntry(pugi::xml_document& doc, const QString& docx, const QString& name);

// The text of each paragraph of a part (w:t, tabs as \t, breaks as \n), in document order.
QStringList paragraphTexts(const pugi::xml_node& root);
// All text of a part in one string, paragraphs separated by '|'.
QString allText(const QString& docx, const QString& part = QStringLiteral("word/document.xml"));
// Instruction texts of the fields that remain in a part.
QStringList remainingInstructions(const QString& docx,
                                  const QString& part = QStringLiteral("word/document.xml"));

// A table from a heading line and rows, cells separated by ';'.
platform::word::MergeTable table(const QString& headings, const QStringList& rows);

// A paragraph holding a simple run of text, and the forms of a MERGEFIELD.
QString para(const QString& innerRuns);
QString run(const QString& text, const QString& rPr = {});
QString simpleField(const QString& instruction, const QString& shownText = QStringLiteral("«x»"));
QString complexField(const QString& instruction, const QString& shownText = QStringLiteral("«x»"));

} // namespace wordtest

#include <ostream>
// Readable QString values in test failures.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '{'
        << l.join(QStringLiteral("\", \"")).prepend(QLatin1Char('"')).append(QLatin1Char('"')).toStdString()
        << '}';
}
